#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "tests/firmware/ArchiveEntries.h"
#include "tests/support/FolderAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// A program folder and a temporary folder of the test's own (TMPDIR points
// there while the case runs), both removed with everything in them.
class RunFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("update-files");
        ASSERT_TRUE (folder.createDirectory());
        programFolder = folder.getChildFile (utf8 ("Mixer Tools ü"));
        temporary = folder.getChildFile (utf8 ("temp ファイル"));
        ASSERT_TRUE (programFolder.createDirectory());
        ASSERT_TRUE (temporary.createDirectory());
        tmpdir.emplace (temporary);
    }

    void TearDown() override
    {
        tmpdir.reset();
        folder.deleteRecursively();
    }

    int entriesIn (const juce::File& dir) const
    {
        return dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*");
    }

    // The update file lies alone in a folder of its own, in the temporary
    // folder, that only this user can open.
    void expectInPrivateFolder (const UpdateFiles& files) const
    {
        const auto privateFolder = files.getUpdateFile().getParentDirectory();
        EXPECT_EQ (privateFolder.getParentDirectory(), temporary);
        EXPECT_TRUE (folderaccess::isPrivateToThisUser (privateFolder));
    }

    static void writeArchive (const juce::File& archive, const std::string& entryName, size_t size)
    {
        testarchive::Options options;
        options.entries = { makeEntry (entryName, size) };
        ASSERT_TRUE (
            testarchive::writeFile (archive.getFullPathName().toStdString(), testarchive::writeArchive (options)));
    }

    juce::File folder, programFolder, temporary;
    std::optional<folderaccess::ScopedTmpdir> tmpdir;
};

struct NameCase
{
    const char* executable;
    const char* archive;
    const char* updateFile;
};

const NameCase nameCases[] = {
    { "ZRV417KLV_UPDATE", "ZRV417KLV_UPDATE.atc", "ZRV417KLV_UPDATE.upd" },
    { "ZRV417KLV_UPDATE.exe", "ZRV417KLV_UPDATE.atc", "ZRV417KLV_UPDATE.upd" },
    { "Mixer Tool 2.exe", "Mixer Tool 2.atc", "Mixer Tool 2.upd" },
    { "ファームウェア更新", "ファームウェア更新.atc", "ファームウェア更新.upd" },
};
} // namespace

TEST_F (RunFolders, UsualStartKeepsBothFilesBesideTheExecutable)
{
    for (const auto& c : nameCases)
    {
        SCOPED_TRACE (c.executable);
        const UpdateFiles files (programFolder.getChildFile (utf8 (c.executable)));
        EXPECT_EQ (files.getArchive(), programFolder.getChildFile (utf8 (c.archive)));
        EXPECT_EQ (files.getUpdateFile(), programFolder.getChildFile (utf8 (c.updateFile)));
        EXPECT_EQ (entriesIn (temporary), 0) << "no private folder for the usual start";
    }
}

TEST_F (RunFolders, GivenArchiveIsReadWhereItIsAndUnlockedIntoAPrivateFolder)
{
    const auto elsewhere = folder.getChildFile (utf8 ("Downloads ダウンロード"));
    ASSERT_TRUE (elsewhere.createDirectory());

    for (const auto& c : nameCases)
    {
        SCOPED_TRACE (c.executable);
        const auto given = elsewhere.getChildFile (utf8 ("new firmware é 2.atc"));
        writeArchive (given, utf8 (c.updateFile).toStdString(), 40000);

        juce::File privateFolder;
        {
            const UpdateFiles files (programFolder.getChildFile (utf8 (c.executable)), given);
            EXPECT_EQ (files.getArchive(), given);
            EXPECT_EQ (files.getUpdateFile().getFileName(), utf8 (c.updateFile));
            expectInPrivateFolder (files);

            EXPECT_EQ (checkUpdateFile (files), ArchiveError::none);
            EXPECT_EQ (files.getUpdateFile().getSize(), 40000);
            EXPECT_EQ (entriesIn (programFolder), 0) << "the program's folder stays untouched";
            privateFolder = files.getUpdateFile().getParentDirectory();
        }
        EXPECT_FALSE (privateFolder.exists()) << "the end of the run's files removes the private folder";
        EXPECT_EQ (entriesIn (temporary), 0);
    }
}

TEST_F (RunFolders, ReadOnlyProgramFolderUnlocksTheArchiveBesideItIntoAPrivateFolder)
{
    const auto executable = programFolder.getChildFile ("Tool");
    writeArchive (programFolder.getChildFile ("Tool.atc"), "Tool.upd", 30000);

    // 1: no read-only mount; 2: wrong files; 3: the unlock failed;
    // 4: something left behind.
    const auto runInChild = [&]
    {
        if (! folderaccess::mountReadOnly (programFolder))
            std::_Exit (1);
        {
            const UpdateFiles files (executable);
            if (files.getArchive() != programFolder.getChildFile ("Tool.atc")
                || files.getUpdateFile().getParentDirectory().getParentDirectory() != temporary
                || ! folderaccess::isPrivateToThisUser (files.getUpdateFile().getParentDirectory()))
                std::_Exit (2);
            if (checkUpdateFile (files) != ArchiveError::none || files.getUpdateFile().getSize() != 30000)
                std::_Exit (3);
            files.remove();
        }
        std::_Exit (entriesIn (temporary) == 0 ? 0 : 4);
    };
    EXPECT_EXIT (runInChild(), testing::ExitedWithCode (0), "");
}

TEST_F (RunFolders, RemoveTakesTheUpdateFileAndThePrivateFolderOnly)
{
    const auto given = folder.getChildFile ("given.atc");
    ASSERT_TRUE (given.replaceWithText ("archive"));

    for (const bool archiveGiven : { false, true })
    {
        SCOPED_TRACE (archiveGiven ? "archive given" : "usual start");
        const UpdateFiles files (programFolder.getChildFile ("Tool"), archiveGiven ? given : juce::File());
        ASSERT_TRUE (files.getArchive().replaceWithText ("archive"));
        ASSERT_TRUE (files.getUpdateFile().replaceWithText ("ZRV417KLV"));

        files.remove();
        EXPECT_FALSE (files.getUpdateFile().exists());
        EXPECT_TRUE (files.getArchive().existsAsFile());
        EXPECT_EQ (entriesIn (temporary), 0);

        files.remove();
        EXPECT_FALSE (files.getUpdateFile().exists()) << "a second removal finds nothing and does nothing";
    }
}

// A TMPDIR that names no folder (removed, or set for another machine) does
// not stop a run: the private folder goes into the system's own.
TEST_F (RunFolders, MissingTmpdirFallsBackToTheSystemsTemporaryFolder)
{
    const auto given = folder.getChildFile ("given.atc");
    writeArchive (given, "Tool.upd", 1000);
    folderaccess::ScopedTmpdir::set (folder.getChildFile ("missing").getFullPathName().toRawUTF8());

    juce::File privateFolder;
    {
        const UpdateFiles files (programFolder.getChildFile ("Tool"), given);
        privateFolder = files.getUpdateFile().getParentDirectory();
        EXPECT_EQ (privateFolder.getParentDirectory(), juce::File ("/tmp"));
        EXPECT_TRUE (folderaccess::isPrivateToThisUser (privateFolder));
        EXPECT_EQ (checkUpdateFile (files), ArchiveError::none);
        EXPECT_EQ (entriesIn (programFolder), 0);
    }
    EXPECT_FALSE (privateFolder.exists());
}

// With no temporary folder that takes a new folder at all, nothing can be
// unlocked, and nothing goes beside the program instead.
TEST_F (RunFolders, WithoutAPrivateFolderNoUpdateFileCanBeWritten)
{
    const auto given = folder.getChildFile ("given.atc");
    writeArchive (given, "Tool.upd", 1000);
    folderaccess::ScopedTmpdir::set (folder.getChildFile ("missing").getFullPathName().toRawUTF8());

    // 1: no read-only mount; 2: an update file after all; 3: not refused as
    // unstorable; 4: something beside the program.
    const auto runInChild = [&]
    {
        if (! folderaccess::mountReadOnly (juce::File ("/tmp")))
            std::_Exit (1);

        const UpdateFiles files (programFolder.getChildFile ("Tool"), given);
        if (files.getUpdateFile() != juce::File())
            std::_Exit (2);
        if (checkUpdateFile (files) != ArchiveError::cannotStore)
            std::_Exit (3);
        std::_Exit (entriesIn (programFolder) == 0 ? 0 : 4);
    };
    EXPECT_EXIT (runInChild(), testing::ExitedWithCode (0), "");
}

TEST_F (RunFolders, OneReadableFileArgumentIsTheArchive)
{
    const auto archive = programFolder.getChildFile (utf8 ("new firmware é.atc"));
    ASSERT_TRUE (archive.replaceWithText ("archive"));
    const auto named = archive.getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        juce::File expected;
    };
    const Case cases[] = {
        { {}, {} },
        { { named }, archive },
        { { utf8 ("new firmware é.atc") }, archive }, // relative to the working folder
        { { utf8 ("Mixer Tools ü/new firmware é.atc") }, {} }, // not there from the working folder
        { { named, named }, {} },
        { { "" }, {} },
        { { programFolder.getChildFile ("missing.atc").getFullPathName() }, {} },
        { { programFolder.getFullPathName() }, {} }, // a folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString ("|"));
        EXPECT_EQ (UpdateFiles::archiveFromArguments (c.arguments, programFolder), c.expected);
    }
}

TEST_F (RunFolders, UnreadableFileArgumentIsNoArchive)
{
    const auto archive = programFolder.getChildFile ("secret.atc");
    ASSERT_TRUE (archive.replaceWithText ("archive"));
    ASSERT_EQ (::chmod (archive.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (::chmod (programFolder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    const auto askAsOrdinaryUser = [&]
    {
        if (::setgid (folderaccess::nobody) != 0 || ::setuid (folderaccess::nobody) != 0)
            std::_Exit (1);
        std::_Exit (UpdateFiles::archiveFromArguments ({ archive.getFullPathName() }, programFolder) == juce::File() ? 0 : 2);
    };
    EXPECT_EXIT (askAsOrdinaryUser(), testing::ExitedWithCode (0), "");
    EXPECT_EQ (UpdateFiles::archiveFromArguments ({ archive.getFullPathName() }, programFolder), archive)
        << "root reads it";
}
