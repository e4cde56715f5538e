#include "platform/RunOwner.h"
#include "platform/Ipv4.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// The start time of a process in clock ticks since boot (the 22nd field of
// its stat line, counted after the command name, which may hold spaces and
// parentheses); empty when the process is not there.
juce::String startTimeOf (const juce::String& pid)
{
    const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false);

    if (afterName.isEmpty())
        return {};

    // Fields 3 onwards follow the name; the start time is the 20th of them.
    juce::StringArray fields;
    fields.addTokens (afterName, " ", "");
    fields.removeEmptyStrings();
    return fields.size() > 19 ? fields[19] : juce::String();
}
} // namespace

juce::String currentProcessIdentity()
{
    const auto pid = juce::String ((int) getpid());
    return pid + " " + startTimeOf (pid);
}

bool isProcessRunning (const juce::String& identity)
{
    juce::StringArray parts;
    parts.addTokens (identity.trim(), " ", "");

    if (parts.size() != 2 || ! isDigitsOnly (parts[0]) || parts[0].length() > 9 || parts[0].getIntValue() <= 0)
        return true;

    const auto pid = parts[0].getIntValue();

    if (kill (pid, 0) != 0 && errno == ESRCH)
        return false;

    // Another process under the id once its first owner has gone.
    const auto started = startTimeOf (parts[0]);
    return started.isEmpty() || started == parts[1];
}

juce::Array<juce::File> privateFolderBases()
{
    juce::Array<juce::File> bases;
    const auto configured = juce::String::fromUTF8 (std::getenv ("TMPDIR"));

    if (juce::File::isAbsolutePath (configured) && juce::File (configured).isDirectory())
        bases.add (juce::File (configured));

    bases.addIfNotAlreadyThere (juce::File ("/tmp"));
    return bases;
}

bool isOwnFolder (const juce::File& folder)
{
    struct stat status {};
    return lstat (folder.getFullPathName().toRawUTF8(), &status) == 0 && S_ISDIR (status.st_mode)
           && status.st_uid == geteuid();
}

bool isOwnFile (const juce::File& file)
{
    struct stat status {};
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode)
           && status.st_uid == geteuid();
}
} // namespace platform
