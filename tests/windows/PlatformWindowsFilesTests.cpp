// The files side of the Windows platform layer: the check for a folder that
// takes new files, and the private folder with its access list, read back
// through the security functions of the system.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <vector>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::File temporaryFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    GetTempPathW (MAX_PATH + 1, path);
    return juce::File (juce::String (path));
}

std::vector<BYTE> currentUser()
{
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        DWORD size = 0;
        GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        user.resize (size);
        if (size == 0 || ! GetTokenInformation (token, TokenUser, user.data(), size, &size))
            user.clear();
        CloseHandle (token);
    }
    return user;
}

// Nobody but the current user is granted anything on the folder; the system
// itself (S-1-5-18) may be listed too, as Wine, which keeps no access lists
// of its own, derives one from the folder's Unix mode and lists it. A folder
// that took over its parent's list would grant others (Administrators, or
// Everyone under Wine) as well.
void expectOnlyTheUserGranted (const juce::File& folder)
{
    const auto user = currentUser();
    ASSERT_FALSE (user.empty());
    const auto userSid = reinterpret_cast<const TOKEN_USER*> (user.data())->User.Sid;

    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ (GetNamedSecurityInfoW (folder.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr, &descriptor),
               (DWORD) ERROR_SUCCESS);
    ASSERT_NE (list, nullptr) << "no list at all would let everybody in";

    BYTE systemSid[SECURITY_MAX_SID_SIZE] = {};
    DWORD systemSidSize = sizeof (systemSid);
    ASSERT_TRUE (CreateWellKnownSid (WinLocalSystemSid, nullptr, systemSid, &systemSidSize));

    bool userGrantedAll = false;
    for (WORD index = 0; index < list->AceCount; ++index)
    {
        void* entry = nullptr;
        ASSERT_TRUE (GetAce (list, index, &entry));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*> (entry);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;

        auto* sid = const_cast<DWORD*> (&allowed->SidStart);
        if (EqualSid (sid, userSid))
            userGrantedAll = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
        else
            EXPECT_TRUE (EqualSid (sid, systemSid)) << "entry " << index << " grants another account";
    }

    EXPECT_TRUE (userGrantedAll);
    LocalFree (descriptor);
}
} // namespace

TEST (WindowsFiles, OnlyAnExistingFolderTakesFiles)
{
    const auto folder = temporaryFolder().getNonexistentChildFile ("windows-files", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("a file.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (platform::canCreateFilesIn (folder));
    EXPECT_FALSE (platform::canCreateFilesIn (folder.getChildFile ("missing")));
    EXPECT_FALSE (platform::canCreateFilesIn (file));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "the check left nothing";
    folder.deleteRecursively();
}

TEST (WindowsFiles, PrivateFolderIsNewEmptyAndOnlyTheUsers)
{
    for (const auto* prefix : { "ZRV417KLV_UPDATE", "Mixer Tool 2", "ファームウェア" })
    {
        SCOPED_TRACE (prefix);
        const auto first = platform::createPrivateFolder (utf8 (prefix));
        const auto second = platform::createPrivateFolder (utf8 (prefix));

        for (const auto& made : { first, second })
        {
            ASSERT_TRUE (made.isDirectory());
            EXPECT_EQ (made.getParentDirectory(), temporaryFolder());
            EXPECT_TRUE (made.getFileName().startsWith (utf8 (prefix) + "-")) << made.getFileName();
            EXPECT_EQ (made.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            expectOnlyTheUserGranted (made);
        }

        const auto inside = first.getChildFile (utf8 ("ZRV417KLV_UPDATE.upd"));
        ASSERT_TRUE (inside.replaceWithText ("ZRV417KLV"));

        EXPECT_NE (first, second);
        EXPECT_TRUE (first.deleteRecursively());
        EXPECT_TRUE (second.deleteRecursively());
    }
}
