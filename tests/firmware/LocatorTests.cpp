/*
 * Tests checkUpdateFile end to end. Each test writes an archive with testarchive next to a made-up
 * executable, runs the check on the UpdateFiles built from that executable, then compares the
 * ArchiveError returned and the update file left on disk. The fixture gives every test a fresh
 * temporary folder and reaches the archive and update file by path, so a test can put an older
 * update file in place before the check. The cases cover unlocking the entry and refusing wrong
 * names, passwords, versions, sizes and identifications. They also check that damaged, short or
 * unstorable data leaves no partial update file behind.
 */
#include "firmware/UpdateFileLocator.h"
#include "tests/firmware/ArchiveEntries.h"
#include "tests/support/TestArchiveWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using testarchive::Bytes;

namespace
{
// A folder with an executable path Tool.exe; the archive and the update
// file are its siblings Tool.atc and Tool.upd.
class Locator : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only supplies an unused path, which is then made into a directory.
        folder = juce::File::createTempFile ("locator");
        ASSERT_TRUE (folder.createDirectory());
        executable = folder.getChildFile ("Tool.exe");
        files = std::make_unique<UpdateFiles> (executable);
    }

    void TearDown() override
    {
        // The UpdateFiles are released before the folder is deleted, since the update file's life
        // is tied to them.
        files.reset();
        folder.deleteRecursively();
    }

    juce::File archive() const { return folder.getChildFile ("Tool.atc"); }
    ArchiveError check() const { return checkUpdateFile (*files); }
    juce::File updateFile() const { return folder.getChildFile ("Tool.upd"); }

    void writeArchive (const testarchive::Options& options) const
    {
        ASSERT_TRUE (
            testarchive::writeFile (archive().getFullPathName().toStdString(), testarchive::writeArchive (options)));
    }

    void writeUpdateFile (const Bytes& content) const
    {
        ASSERT_TRUE (testarchive::writeFile (updateFile().getFullPathName().toStdString(), content));
    }

    Bytes updateFileContent() const
    {
        Bytes content;
        EXPECT_TRUE (testarchive::readFile (updateFile().getFullPathName().toStdString(), content));
        return content;
    }

    static testarchive::Options archiveWith (std::vector<testarchive::Entry> entries,
                                             int32_t version = testarchive::versionCurrent)
    {
        testarchive::Options options;
        options.version = version;
        options.entries = std::move (entries);
        return options;
    }

    juce::File folder;
    juce::File executable;
    std::unique_ptr<UpdateFiles> files; // the run's files: the update file lives as long
};

// Runs work in a child process with a limited address space: its exit code,
// or -1 when a signal ended it.
int exitCodeInLimitedChild (const std::function<int()>& work)
{
    const auto child = fork();
    if (child == 0)
    {
        // addressSpaceCanBeLimited and limitedAddressSpace come from the included test headers.
        // When the limit cannot be set, the work runs unlimited.
        if (addressSpaceCanBeLimited)
        {
            const rlimit limit { limitedAddressSpace, limitedAddressSpace };
            setrlimit (RLIMIT_AS, &limit);
        }

        // _exit leaves at once, without running the parent's test framework teardown inside the
        // child. Only the low 8 bits of work's result reach the parent, so the values compared
        // must fit in 0 to 255.
        _exit (work());
    }

    int status = 0;
    // -2 marks a fork or wait that failed, apart from -1 for a child killed by a signal.
    if (child < 0 || waitpid (child, &status, 0) != child)
        return -2;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST_F (Locator, UnlocksTheArchiveIntoTheUpdateFile)
{
    // The same unlock must succeed for each of the three format versions, and the extracted file
    // must stay on disk afterwards.
    for (int32_t version : { 0x69, 0xC8, 0x67 })
    {
        SCOPED_TRACE (version);
        auto options = archiveWith ({ makeEntry ("Tool.upd", 123457) }, version);
        writeArchive (options);
        EXPECT_EQ (check(), ArchiveError::none);
        EXPECT_EQ (updateFileContent(), options.entries[0].content);
        EXPECT_TRUE (updateFile().existsAsFile()) << "the update file stays for the transfer";
    }
}

TEST_F (Locator, ReplacesAnOlderUpdateFileCompletely)
{
    writeUpdateFile (testarchive::makeImage (50000, 7));
    auto options = archiveWith ({ makeEntry ("Tool.upd", 1000) });
    writeArchive (options);
    EXPECT_EQ (check(), ArchiveError::none);
    // The old 50000-byte file must not leave a tail past the 1000 new bytes, so the whole content
    // is compared.
    EXPECT_EQ (updateFileContent(), options.entries[0].content);
}

TEST_F (Locator, AppendedArchiveUnlocksLikeAStandaloneOne)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 5000) });
    options.appended = true;
    // The archive follows 4096 bytes of other data, and the check must still find it.
    options.prefix = Bytes (4096, 0x4D);
    writeArchive (options);
    EXPECT_EQ (check(), ArchiveError::none);
    EXPECT_EQ (updateFileContent(), options.entries[0].content);
}

TEST_F (Locator, MissingArchiveIgnoresAnUpdateFileFromBefore)
{
    writeUpdateFile (testarchive::makeImage (100));
    // Without an archive the earlier update file is neither trusted nor deleted.
    EXPECT_EQ (check(), ArchiveError::unreadable);
    EXPECT_EQ (updateFileContent(), testarchive::makeImage (100));
}

TEST_F (Locator, FolderNamedLikeTheArchiveIsNoArchive)
{
    ASSERT_TRUE (archive().createDirectory());
    writeUpdateFile (testarchive::makeImage (100));
    EXPECT_EQ (check(), ArchiveError::unreadable);
}

TEST_F (Locator, WrongPasswordIsTold)
{
    for (int32_t version : { 0x69, 0x67 })
    {
        auto options = archiveWith ({ makeEntry ("Tool.upd", 100) }, version);
        options.password = "not the program's password";
        writeArchive (options);
        EXPECT_EQ (check(), ArchiveError::wrongPassword);
    }
}

TEST_F (Locator, EntryNameMustBeTheUpdateFileNameExactly)
{
    // Matching is exact: case, a trailing space, a path prefix or an empty name each count as a
    // different entry, and none of them creates an update file.
    for (const char* name : { "Other.upd", "tool.upd", "Tool.UPD", "Tool.upd ", "sub\\Tool.upd", "" })
    {
        SCOPED_TRACE (name);
        writeArchive (archiveWith ({ makeEntry (name, 100) }));
        EXPECT_EQ (check(), ArchiveError::noSuchEntry);
        EXPECT_FALSE (updateFile().exists());
    }
}

TEST_F (Locator, ArchiveBesideAnExecutableOfAnotherName)
{
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 100) }));
    auto renamed = folder.getChildFile ("Renamed.exe");
    ASSERT_TRUE (archive().copyFileTo (folder.getChildFile ("Renamed.atc")));
    // The renamed executable looks for Renamed.upd, but the copied archive only holds Tool.upd.
    EXPECT_EQ (checkUpdateFile (UpdateFiles (renamed)), ArchiveError::noSuchEntry);
}

TEST_F (Locator, ExecutableWithoutExtensionGetsTheExtensionsAdded)
{
    auto bare = folder.getChildFile ("Tool");
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 100) }));
    const UpdateFiles bareFiles (bare);
    // A bare executable name still leads to Tool.atc and Tool.upd.
    EXPECT_EQ (checkUpdateFile (bareFiles), ArchiveError::none);
    EXPECT_TRUE (folder.getChildFile ("Tool.upd").existsAsFile());
}

// An entry without a size fails the check before anything is written, so an
// update file from before is neither replaced nor taken.
TEST_F (Locator, EntryWithoutSizeFailsTheCheck)
{
    auto valid = testarchive::makeImage (300, 3);
    writeUpdateFile (valid);

    auto sizeless = makeEntry ("Tool.upd", 0);
    sizeless.sizeField = "unknown";
    // The second case shows that a good entry after the sizeless one does not rescue the archive.
    for (const auto& entries : { std::vector<testarchive::Entry> { sizeless },
                                 std::vector<testarchive::Entry> { sizeless, makeEntry ("Tool.upd", 500) } })
    {
        SCOPED_TRACE (entries.size());
        writeArchive (archiveWith (entries));
        EXPECT_EQ (check(), ArchiveError::unusableEntry);
        EXPECT_EQ (updateFileContent(), valid);
    }
}

// The data holds 3 MB: read in slices, they run out and the entry is found
// short. Memory for the whole 4 GiB the field claims would not be had in the
// limited child, and would fail as damaged data instead.
TEST_F (Locator, SizeFieldFarBeyondTheDataIsFoundShortAndLeavesNothing)
{
    writeArchive (archiveWith ({ makeEntryClaimingFarMoreThanItHolds ("Tool.upd") }));
    // The check runs in the forked child, so its memory use cannot disturb this process; the
    // child's exit code carries the ArchiveError back.
    EXPECT_EQ (exitCodeInLimitedChild ([this] { return (int) check(); }), (int) ArchiveError::shortEntry);
    EXPECT_FALSE (updateFile().exists());
}

TEST_F (Locator, IdentificationDecides)
{
    struct Case
    {
        const char* what;
        std::string content;
        ArchiveError expected;
    };
    // The content must begin with exactly these nine bytes. Eight of them, another last letter,
    // lower case or a leading blank all fail, and the extracted file stays anyway.
    const Case cases[] = {
        { "identification only", "ZRV417KLV", ArchiveError::none },
        { "identification and more", "ZRV417KLV and the rest", ArchiveError::none },
        { "too short", "ZRV417KL", ArchiveError::notFirmware },
        { "empty", "", ArchiveError::notFirmware },
        { "other model", "ZRV417KLW-------", ArchiveError::notFirmware },
        { "lower case", "zrv417klv-------", ArchiveError::notFirmware },
        { "not at the start", " ZRV417KLV", ArchiveError::notFirmware },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testarchive::Entry e;
        e.name = "Tool.upd";
        e.content.assign (c.content.begin(), c.content.end());
        writeArchive (archiveWith ({ e }));
        EXPECT_EQ (check(), c.expected);
        EXPECT_EQ (updateFileContent(), e.content) << "the update file stays on disk";
    }
}

TEST_F (Locator, ArchiveWithoutEntriesKeepsAValidUpdateFile)
{
    writeArchive (archiveWith ({}));
    // With no entry to extract, the result rests on whatever update file is already there; after a
    // valid image is written, the same archive passes.
    EXPECT_EQ (check(), ArchiveError::notFirmware) << "no update file yet";

    writeUpdateFile (testarchive::makeImage (100));
    EXPECT_EQ (check(), ArchiveError::none);
}

TEST_F (Locator, UnusableArchivesAreToldApart)
{
    struct Case
    {
        const char* what;
        testarchive::Options options;
        ArchiveError expected;
    };
    // Builds the default one-entry archive and lets each case change one option, so every case
    // differs from a good archive in one respect only.
    auto withOption = [this] (auto change)
    {
        auto options = archiveWith ({ makeEntry ("Tool.upd", 1000) });
        change (options);
        return options;
    };
    const Case cases[] = {
        { "marked broken", withOption ([] (auto& o) { o.brokenToken = true; }), ArchiveError::markedBroken },
        { "refused version", withOption ([] (auto& o) { o.version = 0x6A; }), ArchiveError::unsupportedVersion },
        { "header length 0", withOption ([] (auto& o) { o.headerLength = 0; }), ArchiveError::damagedHeader },
        { "four fields", withOption ([] (auto& o) { o.entries[0].fields = "1000\t0\t735000\t0"; }),
          ArchiveError::damagedHeader },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeArchive (c.options);
        EXPECT_EQ (check(), c.expected);
    }

    // A plain text file at the archive path is told apart from an archive with damaged parts.
    ASSERT_TRUE (archive().replaceWithText ("not an archive at all"));
    EXPECT_EQ (check(), ArchiveError::notAnArchive);
}

//==============================================================================
// An update file that is not exactly what the archive holds must not pass.

TEST_F (Locator, DamagedDataFailsTheUnlock)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 5000) });
    // Offset 60 into the compressed data falls inside the stream, so the damage is only found
    // while decompressing.
    options.damageCompressed = { 60 };
    writeArchive (options);
    EXPECT_EQ (check(), ArchiveError::damagedData);
}

TEST_F (Locator, DamagedChecksumFailsEvenForWholeWindows)
{
    for (size_t size : { (size_t) 4096, (size_t) 1024, (size_t) 4000 })
    {
        SCOPED_TRACE (size);
        auto options = archiveWith ({ makeEntry ("Tool.upd", size) });
        // The offset two bytes before the compressed stream's end lies in its trailing checksum.
        // 4096 and 1024 are whole 1024-byte windows and 4000 is not, so the check must catch
        // damage both when the data ends on a window boundary and when it does not.
        options.damageCompressed = { testarchive::compress (options.entries[0].content).size() - 2 };
        writeArchive (options);
        EXPECT_EQ (check(), ArchiveError::damagedData);
        EXPECT_FALSE (updateFile().exists());
    }
}

TEST_F (Locator, TruncatedArchiveFailsTheUnlock)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 8192) });
    auto bytes = testarchive::writeArchive (options);
    // Cutting 40 bytes off the end shortens the entry's stream, which counts as damaged data
    // rather than a short entry.
    bytes.resize (bytes.size() - 40);
    ASSERT_TRUE (testarchive::writeFile (archive().getFullPathName().toStdString(), bytes));
    EXPECT_EQ (check(), ArchiveError::damagedData);
}

TEST_F (Locator, EntrySizeMustMatchTheStream)
{
    struct Case
    {
        const char* sizeField;
        ArchiveError expected;
    };
    // The stream holds 3000 bytes: a smaller size leaves data that no entry
    // accounts for.
    const Case cases[] = {
        { "3001", ArchiveError::shortEntry },          { "5000", ArchiveError::shortEntry },
        { "2999", ArchiveError::damagedData },         { "9", ArchiveError::damagedData },
        { "-5", ArchiveError::unusableEntry },         { "4294967296", ArchiveError::unusableEntry },
        { "4294970296", ArchiveError::unusableEntry },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sizeField);
        auto e = makeEntry ("Tool.upd", 3000);
        e.sizeField = c.sizeField;
        writeArchive (archiveWith ({ e }));
        EXPECT_EQ (check(), c.expected);
        EXPECT_FALSE (updateFile().exists());
    }
}

TEST_F (Locator, UnwritableUpdateFileFailsTheUnlock)
{
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 100) }));
    // A directory standing at the update file's path makes the write fail.
    ASSERT_TRUE (updateFile().createDirectory());
    EXPECT_EQ (check(), ArchiveError::cannotStore);
}

TEST_F (Locator, FullDiskFailsTheUnlock)
{
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 200000) }));

    // A file size limit makes writes beyond it fail, as on a full disk.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 65536;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    auto result = check();

    // The limit and the handler are restored before the expectations, so the tests after this one
    // run without them.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (result, ArchiveError::cannotStore);
    EXPECT_FALSE (updateFile().exists()) << "the part that was written is removed";
}

// Nothing whose stream did not end with a verified checksum becomes the
// update file, in the older format too: damage at the start, in the middle
// or at the end of the data is refused and leaves nothing. An image of
// whole 1024-byte windows is extracted before its checksum is read: only
// the check of the stream's end can refuse it.
TEST_F (Locator, DamagedOlderFormatIsRefusedWhereverTheDamageLies)
{
    for (size_t size : { (size_t) 300000, (size_t) 4096 })
    {
        // The offsets come from the length of the compressed image of the same size, so all three
        // lie within the stream: near its start, in its middle and on its last byte.
        const auto streamLength = testarchive::compress (testarchive::makeImage (size)).size();

        for (size_t offset : { (size_t) 64, streamLength / 2, streamLength - 1 })
        {
            SCOPED_TRACE (testing::Message() << size << " bytes, damage at " << offset);
            auto options = archiveWith ({ makeEntry ("Tool.upd", size) }, testarchive::versionOld);
            options.damageCompressed = { offset };
            writeArchive (options);
            EXPECT_EQ (check(), ArchiveError::damagedData);
            EXPECT_FALSE (updateFile().exists());
        }
    }
}

// Content sizes whose compressed stream fills its last chunk exactly (a
// whole chunk of padding follows) or not.
size_t sizeWhoseStreamEndsInChunk (bool fillsTheChunk)
{
    // Scans upward from 5000 for the first size whose compressed length is, or is not, a multiple
    // of 32; the loop ends only when such a size is found.
    for (size_t size = 5000;; ++size)
        if ((testarchive::compress (testarchive::makeImage (size)).size() % 32 == 0) == fillsTheChunk)
            return size;
}

TEST_F (Locator, ValidOlderArchivesStillUnlockByteExact)
{
    struct Case
    {
        const char* name;
        testarchive::Options options;
    };

    // An older-format archive after a 1000-byte prefix.
    auto appended = archiveWith ({ makeEntry ("Tool.upd", 20000) }, testarchive::versionOld);
    appended.appended = true;
    appended.prefix = Bytes (1000, 0x4D);

    const Case cases[] = {
        { "whole chunk of padding",
          archiveWith ({ makeEntry ("Tool.upd", sizeWhoseStreamEndsInChunk (true)) }, testarchive::versionOld) },
        { "part of a chunk of padding",
          archiveWith ({ makeEntry ("Tool.upd", sizeWhoseStreamEndsInChunk (false)) }, testarchive::versionOld) },
        { "appended", appended },
        { "two entries",
          archiveWith ({ makeEntry ("Tool.upd", 3000, 1), makeEntry ("Tool.upd", 7000, 2) }, testarchive::versionOld) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeArchive (c.options);
        EXPECT_EQ (check(), ArchiveError::none);
        // back() holds the entry expected on disk; for two entries with the same name this is the
        // second one, 7000 bytes.
        EXPECT_EQ (updateFileContent(), c.options.entries.back().content);
    }
}

TEST_F (Locator, TwoEntriesNamedLikeTheUpdateFileLeaveTheLast)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 2000, 1), makeEntry ("Tool.upd", 1500, 2) });
    writeArchive (options);
    EXPECT_EQ (check(), ArchiveError::none);
    // The later entry's 1500 bytes must replace the earlier 2000 completely.
    EXPECT_EQ (updateFileContent(), options.entries[1].content);
}
