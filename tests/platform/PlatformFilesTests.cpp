/*
 * Tests platform::canCreateFilesIn and platform::createPrivateFolder, holding their answers
 * against what the kernel itself allows. Each case gets a fresh folder from the fixture, with
 * TMPDIR naming a subfolder whose name has spaces and non-ASCII text, so the parent of each new
 * private folder can be checked. The read-only cases run inside a death-test child, so that the
 * lost rights or the read-only mount stay there; the child reports through its exit code.
 * folderaccess decides whether a new folder is private to this user.
 */
#include "platform/Platform.h"
#include "tests/support/FolderAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>

namespace
{
// The literals in this file are UTF-8 bytes; CharPointer_UTF8 makes juce::String read them as
// UTF-8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Whether the kernel lets this process create a file in the folder, asked
// with a real file: the independent answer that the platform's must match.
bool fileCanBeCreatedIn (const juce::File& folder)
{
    const auto probe = folder.getChildFile ("probe").getFullPathName();
    // O_EXCL makes the open fail when "probe" already exists, so a leftover file counts as "cannot
    // create".
    const auto handle = ::open (probe.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (handle < 0)
        return false;
    ::close (handle);
    ::unlink (probe.toRawUTF8());
    // The probe is unlinked first, so the folder is left as it was found.
    return true;
}

// A folder of the test's own, and TMPDIR pointing into it while the case runs.
class PlatformFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; the next line turns it into a directory.
        folder = juce::File::createTempFile ("platform-files");
        ASSERT_TRUE (folder.createDirectory());
        temporary = folder.getChildFile (utf8 ("temp ü ファイル"));
        ASSERT_TRUE (temporary.createDirectory());
        // Set only after the subfolder exists, so TMPDIR never names a missing folder while the
        // case runs.
        tmpdir.emplace (temporary);
    }

    void TearDown() override
    {
        // Ends the TMPDIR scope before the folder it names is deleted.
        tmpdir.reset();
        folder.deleteRecursively();
    }

    juce::File folder, temporary;
    std::optional<folderaccess::ScopedTmpdir> tmpdir;
};
} // namespace

TEST_F (PlatformFiles, OnlyAnExistingFolderTakesFiles)
{
    const auto file = folder.getChildFile ("a file");
    ASSERT_TRUE (file.replaceWithText ("x"));

    EXPECT_TRUE (platform::canCreateFilesIn (folder));
    EXPECT_TRUE (platform::canCreateFilesIn (temporary));
    EXPECT_FALSE (platform::canCreateFilesIn (folder.getChildFile ("missing")));
    EXPECT_FALSE (platform::canCreateFilesIn (file));
    // The two children are "a file" and the temporary subfolder; a third would be a probe left
    // behind by the checks.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "the check left nothing";
}

TEST_F (PlatformFiles, ReadOnlyFolderTakesNoFiles)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> makeReadOnly;
    };
    const Case cases[] = {
        { "folder mode 0555, ordinary user", folderaccess::dropWriteAccessAsOrdinaryUser },
        { "read-only mount, root", folderaccess::mountReadOnly },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto readOnly = folder.getChildFile (c.name);
        ASSERT_TRUE (readOnly.createDirectory());
        // Mode 0755 lets users other than the owner reach the folder inside, which the
        // ordinary-user case needs.
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

        // 1: could not make it read-only; 2: the kernel still takes files;
        // 3: the platform says it takes files.
        const auto checkInChild = [&]
        {
            if (! c.makeReadOnly (readOnly))
                std::_Exit (1);
            if (fileCanBeCreatedIn (readOnly))
                std::_Exit (2);
            std::_Exit (platform::canCreateFilesIn (readOnly) ? 3 : 0);
        };
        // The child process makes the folder read-only, so the parent keeps its rights and its
        // mounts.
        EXPECT_EXIT (checkInChild(), testing::ExitedWithCode (0), "");
        // The parent is unchanged, so the same folder still takes files here; the child's false
        // came from its own lost rights.
        EXPECT_TRUE (platform::canCreateFilesIn (readOnly)) << "root, outside the child, still writes there";
    }
}

// Two calls with the same prefix, including a non-ASCII one, must each give a distinct, empty,
// private folder under TMPDIR, named with the prefix and a dash.
TEST_F (PlatformFiles, PrivateFolderIsNewEmptyAndOnlyTheUsers)
{
    for (const auto* prefix : { "ZRV417KLV_UPDATE", "Mixer Tool 2", "ファームウェア" })
    {
        SCOPED_TRACE (prefix);
        const auto first = platform::createPrivateFolder (utf8 (prefix));
        const auto second = platform::createPrivateFolder (utf8 (prefix));

        for (const auto& made : { first, second })
        {
            ASSERT_TRUE (made.isDirectory());
            EXPECT_EQ (made.getParentDirectory(), temporary);
            EXPECT_TRUE (made.getFileName().startsWith (utf8 (prefix) + "-")) << made.getFileName();
            EXPECT_TRUE (folderaccess::isPrivateToThisUser (made));
            EXPECT_EQ (made.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        }

        EXPECT_NE (first, second);
        first.deleteRecursively();
        second.deleteRecursively();
    }
}

TEST_F (PlatformFiles, PrivateFolderKeepsItsModeUnderAnyUmask)
{
    // With a mask of 0, nothing is removed from the mode asked for at creation, so the folder must
    // end up private by a mode the platform sets itself. The old mask is restored before any
    // assertion could return.
    const auto previous = ::umask (0);
    const auto made = platform::createPrivateFolder ("open-umask");
    ::umask (previous);

    EXPECT_TRUE (folderaccess::isPrivateToThisUser (made));
    made.deleteRecursively();
}

TEST_F (PlatformFiles, TemporaryFolderComesFromAnAbsoluteTmpdirOnly)
{
    struct Case
    {
        const char* tmpdir; // nullptr: unset
        const char* expectedParent;
    };
    // Unset, empty and relative TMPDIR values are all ignored, and /tmp is used instead.
    const Case cases[] = { { nullptr, "/tmp" }, { "", "/tmp" }, { "relative/folder", "/tmp" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tmpdir != nullptr ? c.tmpdir : "(unset)");
        // The conditional is used only for its effect: it sets or removes the variable.
        c.tmpdir != nullptr ? ::setenv ("TMPDIR", c.tmpdir, 1) : ::unsetenv ("TMPDIR");
        const auto made = platform::createPrivateFolder ("platform-files-test");
        EXPECT_EQ (made.getParentDirectory(), juce::File (c.expectedParent));
        EXPECT_TRUE (folderaccess::isPrivateToThisUser (made));
        made.deleteRecursively();
    }
}

// As most programs do, a TMPDIR where no folder can be made gives way to the
// system's temporary folder.
TEST_F (PlatformFiles, TemporaryFolderFallsBackWhereTmpdirTakesNoFolder)
{
    const auto notAFolder = folder.getChildFile ("a file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // One folder that does not exist, and one path beneath a regular file, where no folder can
    // ever be made.
    for (const auto& tmpdir : { folder.getChildFile ("missing"), notAFolder.getChildFile ("below") })
    {
        SCOPED_TRACE (tmpdir.getFullPathName());
        folderaccess::ScopedTmpdir::set (tmpdir.getFullPathName().toRawUTF8());
        const auto made = platform::createPrivateFolder ("platform-files-test");
        EXPECT_EQ (made.getParentDirectory(), juce::File ("/tmp"));
        EXPECT_TRUE (folderaccess::isPrivateToThisUser (made));
        made.deleteRecursively();
    }
}
