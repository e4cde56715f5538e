#include "platform/UserFiles.h"

#include <windows.h>
#include <shlobj.h>

namespace platform
{
namespace
{
juce::String systemReason (DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto reason = text != nullptr ? juce::String (text).trim() : "error " + juce::String ((int) error);
    LocalFree (text);
    return reason;
}

std::wstring wide (const juce::File& file) { return file.getFullPathName().toWideCharPointer(); }
} // namespace

juce::File userStateFolder()
{
    // The variable first: it is what the user and the tests can point
    // elsewhere, as the environment does for every other program.
    wchar_t configured[MAX_PATH + 1] {};
    const auto length = GetEnvironmentVariableW (L"LOCALAPPDATA", configured, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH && juce::File::isAbsolutePath (juce::String (configured)))
        return juce::File (juce::String (configured));

    wchar_t* known = nullptr;
    juce::File folder;
    if (SHGetKnownFolderPath (FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK)
        folder = juce::File (juce::String (known));
    CoTaskMemFree (known);
    return folder;
}

juce::String stateFolderName (const juce::String& programName) { return programName; }

bool createUserOnlyFolder (const juce::File& folder)
{
    // A new folder under the user's local application data inherits its
    // access list, which opens it to the user (and the system) alone.
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent != folder && ! createUserOnlyFolder (parent))
        return false;

    return CreateDirectoryW (wide (folder).c_str(), nullptr) != 0 || folder.isDirectory();
}

bool appendToUserOnlyFile (const juce::File& file, const void* data, size_t size, juce::String& error)
{
    // Opened for appending alone, every write goes whole to the end of the
    // file, after what another process appended before it.
    const auto handle = CreateFileW (wide (file).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        error = systemReason (GetLastError());
        return false;
    }

    DWORD written = 0;
    const auto wrote = WriteFile (handle, data, (DWORD) size, &written, nullptr) != 0 && written == (DWORD) size;
    const auto writeError = GetLastError();
    const auto flushed = wrote && FlushFileBuffers (handle) != 0;
    const auto flushError = GetLastError();
    CloseHandle (handle);

    if (! wrote)
        error = written > 0 ? juce::String (partialWriteReason) : systemReason (writeError);
    else if (! flushed)
        error = systemReason (flushError);

    return flushed;
}

FileLock::FileLock (const juce::File& lockFile)
{
    const auto opened = CreateFileW (wide (lockFile).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return;

    handle = reinterpret_cast<intptr_t> (opened);
    OVERLAPPED whole {};
    held = LockFileEx (opened, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

FileLock::~FileLock()
{
    if (handle == -1)
        return;

    const auto opened = reinterpret_cast<HANDLE> (handle);
    if (held)
    {
        OVERLAPPED whole {};
        UnlockFileEx (opened, 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle (opened);
}
} // namespace platform
