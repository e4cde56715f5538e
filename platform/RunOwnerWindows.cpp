#include "platform/RunOwner.h"
#include "platform/Ipv4.h"

#include <windows.h>

namespace platform
{
namespace
{
uint64_t creationTimeOf (HANDLE process)
{
    FILETIME created {}, exited {}, kernel {}, user {};

    if (! GetProcessTimes (process, &created, &exited, &kernel, &user))
        return 0;

    return ((uint64_t) created.dwHighDateTime << 32) | created.dwLowDateTime;
}
} // namespace

juce::String currentProcessIdentity()
{
    return juce::String ((juce::int64) GetCurrentProcessId()) + " "
           + juce::String ((juce::int64) creationTimeOf (GetCurrentProcess()));
}

bool isProcessRunning (const juce::String& identity)
{
    juce::StringArray parts;
    parts.addTokens (identity.trim(), " ", "");

    if (parts.size() != 2 || ! isDigitsOnly (parts[0]) || parts[0].length() > 9)
        return true;

    const auto process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) parts[0].getLargeIntValue());

    // No process has the id at all; one that this user may not open runs.
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER;

    DWORD exitCode = 0;
    const auto stillActive = GetExitCodeProcess (process, &exitCode) && exitCode == STILL_ACTIVE;
    const auto created = creationTimeOf (process);
    CloseHandle (process);

    if (! stillActive)
        return false;

    return created == 0 || juce::String ((juce::int64) created) == parts[1];
}

juce::Array<juce::File> privateFolderBases()
{
    wchar_t temporary[MAX_PATH + 1] = {};
    const auto length = GetTempPathW (MAX_PATH + 1, temporary);

    if (length == 0 || length > MAX_PATH)
        return {};

    return { juce::File (juce::String (temporary)) };
}

bool isOwnFolder (const juce::File& folder)
{
    // The temporary folder is the user's own here (under the profile), and
    // a reparse point is a link that is never followed.
    const auto attributes = GetFileAttributesW (folder.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
           && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool isOwnFile (const juce::File& file)
{
    // Which user made a file beside the program is not asked here: its
    // record names the computer and the process that made it.
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
           && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
} // namespace platform
