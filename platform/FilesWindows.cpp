#include "platform/Files.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace platform
{
namespace
{
juce::String randomSuffix() { return juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()); }

// The text form of the security identifier of the user this process runs as.
juce::String currentUserSid()
{
    HANDLE token = nullptr;
    if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};

    juce::String sid;
    DWORD size = 0;
    GetTokenInformation (token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user (size);
    LPWSTR text = nullptr;

    if (size > 0 && GetTokenInformation (token, TokenUser, user.data(), size, &size)
        && ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (user.data())->User.Sid, &text))
    {
        sid = juce::String (text);
        LocalFree (text);
    }

    CloseHandle (token);
    return sid;
}

// A security descriptor that lets the current user do anything and nobody
// else anything: a protected access list (nothing inherited from the parent
// folder) with one entry, passed on to everything created inside.
class UserOnlyDescriptor
{
public:
    UserOnlyDescriptor()
    {
        if (const auto sid = currentUserSid(); sid.isNotEmpty())
            ConvertStringSecurityDescriptorToSecurityDescriptorW (("D:P(A;OICI;FA;;;" + sid + ")").toWideCharPointer(),
                                                                  SDDL_REVISION_1, &descriptor, nullptr);
    }

    ~UserOnlyDescriptor()
    {
        if (descriptor != nullptr)
            LocalFree (descriptor);
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (UserOnlyDescriptor)
};
} // namespace

bool canCreateFilesIn (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // Windows has no question that covers access lists, read-only media and
    // shares alike: a file that deletes itself on closing answers it.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto probe = folder.getChildFile ("~probe-" + randomSuffix() + ".tmp");
        const auto handle = CreateFileW (probe.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                         nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            CloseHandle (handle);
            return true;
        }

        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }

    return false;
}

juce::File createPrivateFolder (const juce::String& namePrefix)
{
    const UserOnlyDescriptor userOnly;
    if (userOnly.descriptor == nullptr)
        return {};

    wchar_t temporary[MAX_PATH + 1] = {};
    const auto length = GetTempPathW (MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH)
        return {};

    const auto base = juce::File (juce::String (temporary));
    SECURITY_ATTRIBUTES attributes { sizeof (attributes), userOnly.descriptor, FALSE };

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto folder = base.getChildFile (namePrefix + "-" + randomSuffix());

        if (CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), &attributes))
            return folder;

        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }

    return {};
}

} // namespace platform
