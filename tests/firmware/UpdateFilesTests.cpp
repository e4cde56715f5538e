/*
 * Tests where a run keeps its archive and its unlocked update file, and what it removes
 * afterwards. A run started without an archive keeps both beside the executable. An archive named
 * on the command line is read where it lies and unlocked into a folder of the run's own inside the
 * temporary folder, and ending the run removes that folder. Further cases cover how the single
 * command-line argument is resolved and judged, how a start clears what ended runs left behind,
 * and how an UnlockedImage writes and removes its owner record. Each case runs in its own program
 * and temporary folders from RunFolders.
 */
#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "firmware/UnlockedImage.h"
#include "tests/firmware/ArchiveEntries.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/FolderAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Builds the string from UTF-8 bytes, so the non-ASCII folder and file names below keep their
// characters.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// A program folder and a temporary folder of the test's own (TMPDIR points
// there while the case runs), both removed with everything in them.
class RunFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name in the system temporary folder, so the
        // directory is created on the next line.
        folder = juce::File::createTempFile ("update-files");
        ASSERT_TRUE (folder.createDirectory());
        // Non-ASCII and spaced names make every path below go through the UTF-8 and quoting
        // handling.
        programFolder = folder.getChildFile (utf8 ("Mixer Tools ü"));
        temporary = folder.getChildFile (utf8 ("temp ファイル"));
        ASSERT_TRUE (programFolder.createDirectory());
        ASSERT_TRUE (temporary.createDirectory());
        // Set last, so TMPDIR only ever points at a folder that exists.
        tmpdir.emplace (temporary);
    }

    void TearDown() override
    {
        // Reset before the delete, so TMPDIR no longer names the folder while it is removed.
        tmpdir.reset();
        folder.deleteRecursively();
    }

    int entriesIn (const juce::File& dir) const
    {
        // Hidden entries are not counted, so a zero here means no visible leftovers.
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

    // Writes an archive whose only entry has the given name and byte size. A failed ASSERT_TRUE
    // returns only from this helper, and the calling test goes on.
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

// The archive and update file take the executable's name with its extension replaced. A trailing
// ".exe" is dropped, so "ZRV417KLV_UPDATE" and "ZRV417KLV_UPDATE.exe" both give
// "ZRV417KLV_UPDATE.atc". Spaces, digits and Japanese names stay unchanged.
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
        // The one-argument constructor is the usual start with no archive given.
        const UpdateFiles files (programFolder.getChildFile (utf8 (c.executable)));
        EXPECT_EQ (files.getArchive(), programFolder.getChildFile (utf8 (c.archive)));
        EXPECT_EQ (files.getUpdateFile(), programFolder.getChildFile (utf8 (c.updateFile)));
        // The temporary folder must stay empty: a usual start creates no private folder.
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
        // Every pass overwrites the same archive. Its single 40000-byte entry takes this case's
        // update file name.
        writeArchive (given, utf8 (c.updateFile).toStdString(), 40000);

        juce::File privateFolder;
        {
            const UpdateFiles files (programFolder.getChildFile (utf8 (c.executable)), given);
            EXPECT_EQ (files.getArchive(), given);
            EXPECT_EQ (files.getUpdateFile().getFileName(), utf8 (c.updateFile));
            expectInPrivateFolder (files);

            // checkUpdateFile unlocks the archive, and the size check below confirms that the
            // whole entry reached the private folder.
            EXPECT_EQ (checkUpdateFile (files), ArchiveError::none);
            EXPECT_EQ (files.getUpdateFile().getSize(), 40000);
            EXPECT_EQ (entriesIn (programFolder), 0) << "the program's folder stays untouched";
            privateFolder = files.getUpdateFile().getParentDirectory();
        }
        // The UpdateFiles object went out of scope at the closing brace above, and that alone must
        // have removed the private folder.
        EXPECT_FALSE (privateFolder.exists()) << "the end of the run's files removes the private folder";
        EXPECT_EQ (entriesIn (temporary), 0);
    }
}

TEST_F (RunFolders, ReadOnlyProgramFolderUnlocksTheArchiveBesideItIntoAPrivateFolder)
{
    const auto executable = programFolder.getChildFile ("Tool");
    // The archive lies beside the executable and holds a 30000-byte "Tool.upd". The update file
    // cannot be written there once the folder is read-only.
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
    // The lambda runs in a child process, so the read-only mount stays there. Any exit code other
    // than 0 tells which check failed, as listed above the lambda.
    EXPECT_EXIT (runInChild(), testing::ExitedWithCode (0), "");
}

TEST_F (RunFolders, RemoveTakesTheUpdateFileAndThePrivateFolderOnly)
{
    const auto given = folder.getChildFile ("given.atc");
    ASSERT_TRUE (given.replaceWithText ("archive"));

    for (const bool archiveGiven : { false, true })
    {
        SCOPED_TRACE (archiveGiven ? "archive given" : "usual start");
        const UpdateFiles files (programFolder.getChildFile ("Tool"),
                                 archiveGiven ? std::optional<juce::File> (given) : std::nullopt);
        // For the usual start the archive beside the program does not exist yet, so it is created
        // here to show that remove leaves it alone.
        ASSERT_TRUE (files.getArchive().replaceWithText ("archive"));
        ASSERT_TRUE (files.getUpdateFile().replaceWithText ("ZRV417KLV"));

        files.remove();
        EXPECT_FALSE (files.getUpdateFile().exists());
        // The archive always survives removal, whether it was given or lay beside the program.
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
    // TMPDIR now names a folder that was never created.
    folderaccess::ScopedTmpdir::set (folder.getChildFile ("missing").getFullPathName().toRawUTF8());

    juce::File privateFolder;
    {
        const UpdateFiles files (programFolder.getChildFile ("Tool"), given);
        privateFolder = files.getUpdateFile().getParentDirectory();
        // The fallback is "/tmp", not the missing TMPDIR folder.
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
        // With TMPDIR missing and "/tmp" read-only, no private folder can be made anywhere.
        if (! folderaccess::mountReadOnly (juce::File ("/tmp")))
            std::_Exit (1);

        const UpdateFiles files (programFolder.getChildFile ("Tool"), given);
        // An empty juce::File stands for "no place to write". The program folder must not be used
        // instead.
        if (files.getUpdateFile() != juce::File())
            std::_Exit (2);
        if (checkUpdateFile (files) != ArchiveError::cannotStore)
            std::_Exit (3);
        std::_Exit (entriesIn (programFolder) == 0 ? 0 : 4);
    };
    EXPECT_EXIT (runInChild(), testing::ExitedWithCode (0), "");
}

// archiveFromArguments resolves its arguments against the second parameter, the working folder. It
// does not check whether the file exists or can be read.
TEST_F (RunFolders, TheOneArgumentIsTheArchiveWhetherOrNotItCanBeRead)
{
    const auto archive = programFolder.getChildFile (utf8 ("new firmware é.atc"));
    ASSERT_TRUE (archive.replaceWithText ("archive"));
    const auto named = archive.getFullPathName();
    const auto missing = programFolder.getChildFile ("missing.atc");

    struct Case
    {
        juce::StringArray arguments;
        std::optional<juce::File> expected;
    };
    // nullopt means no archive was given. juce::File() means arguments were given but no single
    // archive. For example "Mixer Tools ü/new firmware é.atc" resolves to programFolder/Mixer
    // Tools ü/new firmware é.atc, a nested path that does not exist. An empty string resolves to
    // the working folder itself.
    const Case cases[] = {
        { {}, std::nullopt },
        { { named }, archive },
        { { utf8 ("new firmware é.atc") }, archive }, // relative to the working folder
        { { utf8 ("Mixer Tools ü/new firmware é.atc") }, programFolder.getChildFile (utf8 ("Mixer Tools ü/new firmware é.atc")) },
        { { missing.getFullPathName() }, missing },
        { { programFolder.getFullPathName() }, programFolder }, // a folder
        { { "" }, programFolder }, // names the working folder, no file
        { { named, named }, juce::File() }, // several: no one archive
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString ("|"));
        EXPECT_EQ (UpdateFiles::archiveFromArguments (c.arguments, programFolder), c.expected);
    }
}

// Whatever the command line names is the only archive the run reads: with
// an archive beside the program, a named one that cannot be used fails the
// unlock, writes no update file and says why, and the one beside the program
// is never read.
TEST_F (RunFolders, AGivenArchiveThatCannotBeUsedNeverFallsBackToTheOneBesideTheProgram)
{
    const auto executable = programFolder.getChildFile ("Tool");
    // A valid archive beside the program, which none of the cases below may fall back to.
    writeArchive (executable.withFileExtension (".atc"), "Tool.upd", 30000);
    const auto elsewhere = folder.getChildFile (utf8 ("Downloads ダウンロード"));
    ASSERT_TRUE (elsewhere.createDirectory());

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        UpdateFiles::GivenArchive expected;
    };
    // A missing file and a folder both count as notAFile. Two arguments resolve to juce::File(),
    // which describeGivenArchive reports as several.
    const Case cases[] = {
        { "missing", { elsewhere.getChildFile ("Firmware-2.atc").getFullPathName() }, UpdateFiles::GivenArchive::notAFile },
        { "folder", { elsewhere.getFullPathName() }, UpdateFiles::GivenArchive::notAFile },
        { "several", { "a.atc", "b.atc" }, UpdateFiles::GivenArchive::several },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The arguments resolve against elsewhere, so the bare names "a.atc" and "b.atc" would
        // point there too.
        const UpdateFiles files (executable, UpdateFiles::archiveFromArguments (c.arguments, elsewhere));
        EXPECT_TRUE (files.isArchiveGiven());
        EXPECT_EQ (files.describeGivenArchive(), c.expected);
        // Only failure is required here, not a particular error.
        EXPECT_NE (checkUpdateFile (files), ArchiveError::none);
        EXPECT_FALSE (files.getUpdateFile().exists()) << "nothing was unlocked";
        EXPECT_FALSE (executable.withFileExtension (".upd").exists()) << "nothing beside the program either";
    }

    // The same program started without an argument does use the one beside it.
    const UpdateFiles usual (executable, UpdateFiles::archiveFromArguments ({}, elsewhere));
    EXPECT_EQ (usual.describeGivenArchive(), UpdateFiles::GivenArchive::none);
    EXPECT_EQ (checkUpdateFile (usual), ArchiveError::none);
}

TEST_F (RunFolders, UnreadableFileArgumentIsNamedAsUnreadable)
{
    const auto archive = programFolder.getChildFile ("secret.atc");
    ASSERT_TRUE (archive.replaceWithText ("archive"));
    // Mode 0 makes the archive unreadable to anyone but root.
    ASSERT_EQ (::chmod (archive.getFullPathName().toRawUTF8(), 0), 0);
    // Both parent folders become searchable, so the child fails only on the file's own mode. That
    // makes the report unreadable rather than notAFile.
    ASSERT_EQ (::chmod (programFolder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    const auto askAsOrdinaryUser = [&]
    {
        // The group is dropped before the user, because once the process is no longer root it
        // could not change its group. This test needs to run as root.
        if (::setgid (folderaccess::nobody) != 0 || ::setuid (folderaccess::nobody) != 0)
            std::_Exit (1);
        const UpdateFiles files (programFolder.getChildFile ("Tool"), archive);
        std::_Exit (files.describeGivenArchive() == UpdateFiles::GivenArchive::unreadable ? 0 : 2);
    };
    // The user is dropped in a child process, so the parent keeps root for the check below.
    EXPECT_EXIT (askAsOrdinaryUser(), testing::ExitedWithCode (0), "");

    const UpdateFiles asRoot (programFolder.getChildFile ("Tool"), archive);
    EXPECT_EQ (asRoot.describeGivenArchive(), UpdateFiles::GivenArchive::usable) << "root reads it";
}

// A start removes what killed runs left in the temporary folder, and nothing
// of a run that may still go on: the record in each private folder names the
// process that made it.
TEST_F (RunFolders, LeftoversOfEndedRunsGoAndEverythingElseStays)
{
    // ended is the identity of a process that has already ended. live is this run's own private
    // folder, which records the current process as owner (see the last check).
    const auto ended = endedprocess::identity();
    ASSERT_TRUE (ended.isNotEmpty());
    const auto live = UnlockedImage::inPrivateFolder ("Tool", "Tool.upd");
    ASSERT_NE (live, nullptr);
    ASSERT_TRUE (live->getFile().replaceWithText ("firmware of a run that goes on"));

    struct Case
    {
        const char* folder;
        const char* record; // nullptr: none
        bool removed;
    };
    // Only folders named "Tool-" plus a suffix whose owner record names an ended process are
    // removed. A folder of this process, a folder with no record or a damaged one, another
    // program's prefix, and "Toolbox-" all stay.
    const Case cases[] = {
        { "Tool-ended", "ended", true },
        { "Tool-ended2", "ended", true },
        { "Tool-own", "own", false },
        { "Tool-norecord", nullptr, false },
        { "Tool-garbage", "garbage", false },
        { "Other-ended", "ended", false }, // another program's prefix
        { "Toolbox-ended", "ended", false }, // a name that only begins alike
    };

    for (const auto& c : cases)
    {
        const auto made = temporary.getChildFile (c.folder);
        ASSERT_TRUE (made.createDirectory());
        ASSERT_TRUE (made.getChildFile ("Tool.upd").replaceWithText ("firmware"));
        if (c.record != nullptr)
        {
            const juce::String kind (c.record);
            // The record text is the ended identity, this process's identity, or the literal
            // "garbage".
            const auto text = kind == "ended" ? ended : (kind == "own" ? platform::currentProcessIdentity() : kind);
            ASSERT_TRUE (made.getChildFile ("owner").replaceWithText (text));
        }
    }
    // A file under such a name is no folder of a run.
    ASSERT_TRUE (temporary.getChildFile ("Tool-file").replaceWithText ("ended"));

    // The return value is the number of folders removed: Tool-ended and Tool-ended2.
    EXPECT_EQ (UnlockedImage::removeAbandonedFolders ("Tool"), 2);

    for (const auto& c : cases)
        EXPECT_EQ (temporary.getChildFile (c.folder).exists(), ! c.removed) << c.folder;
    EXPECT_TRUE (temporary.getChildFile ("Tool-file").existsAsFile());
    EXPECT_TRUE (live->getFile().existsAsFile()) << "the running run's own folder stays";
    EXPECT_EQ (live->getFile().getParentDirectory().getChildFile ("owner").loadFileAsString(),
               platform::currentProcessIdentity());
}

// The update file beside the program: a start removes it when its record
// names this computer and a process that has ended, and leaves it when the
// run may go on or when no run of ours recorded it.
TEST_F (RunFolders, AnUpdateFileBesideTheProgramGoesOnlyWhenItsRunHasEnded)
{
    // Beside the program the record holds the computer name, a newline, then the process identity.
    // Both must match for removal.
    const auto ended = endedprocess::identity();
    ASSERT_TRUE (ended.isNotEmpty());
    const auto computer = juce::SystemStats::getComputerName();
    ASSERT_TRUE (computer.isNotEmpty());

    struct Case
    {
        const char* name;
        bool file;
        juce::String record; // empty: none
        bool othersRecord;   // the record belongs to another user
        bool removed;
    };
    // Only two cases remove anything: a matching record for an ended run together with its file,
    // and a matching record whose file is already gone. A record owned by another user keeps both.
    const Case cases[] = {
        { "leftover of an ended run", true, computer + "\n" + ended, false, true },
        { "a record left alone by a run whose file went", false, computer + "\n" + ended, false, true },
        { "a run that goes on", true, computer + "\n" + platform::currentProcessIdentity(), false, false },
        { "a file no run of ours recorded", true, {}, false, false },
        { "an ended run of another computer", true, "other-pc\n" + ended, false, false },
        { "a record without its computer", true, ended, false, false },
        { "a damaged record", true, computer + "\ngarbage", false, false },
        { "another user's record", true, computer + "\n" + ended, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own folder named after it, so the Tool.upd files and records of the
        // cases never meet.
        const auto dir = programFolder.getChildFile (c.name);
        ASSERT_TRUE (dir.createDirectory());
        const auto executable = dir.getChildFile ("Tool");
        const auto file = executable.withFileExtension (".upd");
        const auto record = UnlockedImage::ownerRecordFor (file);

        if (c.file)
        {
            ASSERT_TRUE (file.replaceWithText ("firmware"));
        }
        if (c.record.isNotEmpty())
        {
            ASSERT_TRUE (record.replaceWithText (c.record));
        }
        if (c.othersRecord)
        {
            // Handing the record to nobody needs root, like the unreadable-file test.
            ASSERT_EQ (::chown (record.getFullPathName().toRawUTF8(), folderaccess::nobody, folderaccess::nobody), 0);
        }

        UpdateFiles::removeLeftoversOf (executable);

        EXPECT_EQ (file.exists(), c.file && ! c.removed);
        // A record is removed together with its file, and kept together with it.
        EXPECT_EQ (record.exists(), c.record.isNotEmpty() && ! c.removed);
    }
}

TEST_F (RunFolders, ALinkInPlaceOfTheUpdateFileIsNeverFollowed)
{
    const auto ended = endedprocess::identity();
    ASSERT_TRUE (ended.isNotEmpty());
    const auto precious = folder.getChildFile ("precious");
    ASSERT_TRUE (precious.replaceWithText ("not ours"));
    const auto executable = programFolder.getChildFile ("Tool");
    const auto file = executable.withFileExtension (".upd");
    // JUCE creates the link at file, pointing to precious. The record below names an ended run on
    // this computer, the case that would otherwise remove the file.
    ASSERT_TRUE (precious.createSymbolicLink (file, true));
    ASSERT_TRUE (UnlockedImage::ownerRecordFor (file).replaceWithText (juce::SystemStats::getComputerName() + "\n"
                                                                       + ended));

    UpdateFiles::removeLeftoversOf (executable);

    // The link itself stays as well, and the file it points to is neither removed nor rewritten.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (precious.loadFileAsString(), "not ours");
}

TEST_F (RunFolders, TheRunsOwnRecordComesAndGoesWithItsFileBesideTheProgram)
{
    const auto file = programFolder.getChildFile ("Tool.upd");
    const auto record = UnlockedImage::ownerRecordFor (file);
    {
        // Creating the image writes its owner record at once, before the update file itself is
        // written.
        const auto image = UnlockedImage::at (file);
        ASSERT_TRUE (file.replaceWithText ("firmware"));
        ASSERT_TRUE (record.existsAsFile());

        // What the next start would find while this run goes on.
        UpdateFiles::removeLeftoversOf (programFolder.getChildFile ("Tool"));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (record.loadFileAsString(),
                   juce::SystemStats::getComputerName() + "\n" + platform::currentProcessIdentity());
    }
    // Destroying the image at the closing brace removes the update file and its record.
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (record.exists());
}
