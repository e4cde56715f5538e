#pragma once

// Folder access for tests that run as root, whom a folder's mode alone never
// stops. The two ways to make a folder refuse new files change the calling
// process for good: call them in a child, such as a death test's.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folderaccess
{
constexpr uid_t nobody = 65534;

// Takes the folder's write permission away and drops to the ordinary user
// "nobody", for whom the folder's mode then counts.
inline bool dropWriteAccessAsOrdinaryUser (const juce::File& folder)
{
    return ::chmod (folder.getFullPathName().toRawUTF8(), 0555) == 0 && ::setgid (nobody) == 0
           && ::setuid (nobody) == 0;
}

// Mounts the folder over itself read-only, in a mount namespace of this
// process's own: the folder's mode still allows writing, the medium does not.
inline bool mountReadOnly (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    return ::unshare (CLONE_NEWNS) == 0 && ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount (path, path, nullptr, MS_BIND, nullptr) == 0
           && ::mount (nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The folder's own mode and owner, as the kernel reports them.
inline bool isPrivateToThisUser (const juce::File& folder)
{
    struct stat info {};
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && (info.st_mode & 07777) == 0700 && info.st_uid == ::getuid();
}
// Points TMPDIR at the given folder for as long as it lives, then puts back
// what was there.
class ScopedTmpdir
{
public:
    explicit ScopedTmpdir (const juce::File& folder)
    {
        if (const auto* value = std::getenv ("TMPDIR"))
            saved = value;
        set (folder.getFullPathName().toRawUTF8());
    }

    ~ScopedTmpdir() { saved ? set (saved->c_str()) : (void) ::unsetenv ("TMPDIR"); }

    static void set (const char* value) { ::setenv ("TMPDIR", value, 1); }

private:
    std::optional<std::string> saved;
};
} // namespace folderaccess
