/*
 * Keeps the user's state files on POSIX systems. Folders are made with mode 0700 and files with
 * 0600, both still narrowed by the process umask. Appends are one write followed by fsync. A lock
 * is held with flock on a descriptor that FileLock keeps open until it is destroyed.
 */
#include "platform/UserFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr mode_t userOnlyFile = S_IRUSR | S_IWUSR;
constexpr mode_t userOnlyFolder = S_IRWXU;

juce::String systemReason (int error) { return juce::String::fromUTF8 (std::strerror (error)); }
} // namespace

juce::File userStateFolder()
{
    // A relative or empty value falls through to the home folder.
    const auto configured = juce::String::fromUTF8 (std::getenv ("XDG_STATE_HOME"));

    if (juce::File::isAbsolutePath (configured))
        return juce::File (configured);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
}

juce::String stateFolderName (const juce::String& programName)
{
    return programName.toLowerCase().replaceCharacter ('_', '-');
}

bool createUserOnlyFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    // Parents are made first, from the root down, and the root is its own parent, which ends the
    // recursion.
    if (parent != folder && ! createUserOnlyFolder (parent))
        return false;

    // A failure because another process created the folder meanwhile still counts as success,
    // since the folder is then a directory.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), userOnlyFolder) == 0 || folder.isDirectory();
}

bool appendToUserOnlyFile (const juce::File& file, const void* data, size_t size, juce::String& error)
{
    const auto handle = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                                userOnlyFile);
    if (handle < 0)
    {
        error = systemReason (errno);
        return false;
    }

    // One write: with O_APPEND the system places it whole at the end, after
    // whatever another process appended before it.
    const auto written = ::write (handle, data, size);
    // errno is saved straight away because fsync and close may overwrite it.
    const auto writeError = errno;
    const auto flushed = written == (ssize_t) size && ::fsync (handle) == 0;
    const auto flushError = errno;
    ::close (handle);

    if (written != (ssize_t) size)
        error = written < 0 ? systemReason (writeError) : juce::String (partialWriteReason);
    else if (! flushed)
        error = systemReason (flushError);

    return flushed;
}

FileLock::FileLock (const juce::File& lockFile)
{
    const auto opened = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, userOnlyFile);
    if (opened < 0)
        return;

    handle = opened;

    // flock blocks until another holder releases the lock, and a signal that interrupts the wait
    // retries it rather than giving up.
    int locked = -1;
    do
        locked = ::flock (opened, LOCK_EX);
    while (locked != 0 && errno == EINTR);

    held = locked == 0;
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (handle >= 0)
        ::close ((int) handle);
}
} // namespace platform
