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
        folder = juce::File::createTempFile ("locator");
        ASSERT_TRUE (folder.createDirectory());
        executable = folder.getChildFile ("Tool.exe");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File archive() const { return folder.getChildFile ("Tool.atc"); }
    int unlock() const { return unlockUpdateFile (UpdateFiles (executable)); }
    int check() const { return checkUpdateFile (UpdateFiles (executable)); }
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
};

// Runs work in a child process with a limited address space: its exit code,
// or -1 when a signal ended it.
int exitCodeInLimitedChild (const std::function<int()>& work)
{
    const auto child = fork();
    if (child == 0)
    {
        if (addressSpaceCanBeLimited)
        {
            const rlimit limit { limitedAddressSpace, limitedAddressSpace };
            setrlimit (RLIMIT_AS, &limit);
        }

        _exit (work());
    }

    int status = 0;
    if (child < 0 || waitpid (child, &status, 0) != child)
        return -2;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST_F (Locator, UnlocksTheArchiveIntoTheUpdateFile)
{
    for (int32_t version : { 0x69, 0xC8, 0x67 })
    {
        SCOPED_TRACE (version);
        auto options = archiveWith ({ makeEntry ("Tool.upd", 123457) }, version);
        writeArchive (options);
        EXPECT_EQ (unlock(), 0);
        EXPECT_EQ (updateFileContent(), options.entries[0].content);
        EXPECT_EQ (check(), 0);
        EXPECT_TRUE (updateFile().existsAsFile()) << "the update file stays for the transfer";
    }
}

TEST_F (Locator, ReplacesAnOlderUpdateFileCompletely)
{
    writeUpdateFile (testarchive::makeImage (50000, 7));
    auto options = archiveWith ({ makeEntry ("Tool.upd", 1000) });
    writeArchive (options);
    EXPECT_EQ (check(), 0);
    EXPECT_EQ (updateFileContent(), options.entries[0].content);
}

TEST_F (Locator, AppendedArchiveUnlocksLikeAStandaloneOne)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 5000) });
    options.appended = true;
    options.prefix = Bytes (4096, 0x4D);
    writeArchive (options);
    EXPECT_EQ (check(), 0);
    EXPECT_EQ (updateFileContent(), options.entries[0].content);
}

TEST_F (Locator, MissingArchiveIgnoresAnUpdateFileFromBefore)
{
    writeUpdateFile (testarchive::makeImage (100));
    EXPECT_EQ (check(), 4);
    EXPECT_EQ (updateFileContent(), testarchive::makeImage (100));
}

TEST_F (Locator, FolderNamedLikeTheArchiveIsNoArchive)
{
    ASSERT_TRUE (archive().createDirectory());
    writeUpdateFile (testarchive::makeImage (100));
    EXPECT_EQ (check(), 4);
}

TEST_F (Locator, WrongPasswordGives2ThenI4)
{
    for (int32_t version : { 0x69, 0x67 })
    {
        auto options = archiveWith ({ makeEntry ("Tool.upd", 100) }, version);
        options.password = "not the program's password";
        writeArchive (options);
        EXPECT_EQ (unlock(), 2);
        EXPECT_EQ (check(), 4);
    }
}

TEST_F (Locator, EntryNameMustBeTheUpdateFileNameExactly)
{
    for (const char* name : { "Other.upd", "tool.upd", "Tool.UPD", "Tool.upd ", "sub\\Tool.upd", "" })
    {
        SCOPED_TRACE (name);
        writeArchive (archiveWith ({ makeEntry (name, 100) }));
        EXPECT_EQ (unlock(), 3);
        EXPECT_EQ (check(), 4);
        EXPECT_FALSE (updateFile().exists());
    }
}

TEST_F (Locator, ArchiveBesideAnExecutableOfAnotherName)
{
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 100) }));
    auto renamed = folder.getChildFile ("Renamed.exe");
    ASSERT_TRUE (archive().copyFileTo (folder.getChildFile ("Renamed.atc")));
    EXPECT_EQ (unlockUpdateFile (UpdateFiles (renamed)), 3);
    EXPECT_EQ (checkUpdateFile (UpdateFiles (renamed)), 4);
}

TEST_F (Locator, ExecutableWithoutExtensionGetsTheExtensionsAdded)
{
    auto bare = folder.getChildFile ("Tool");
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 100) }));
    EXPECT_EQ (checkUpdateFile (UpdateFiles (bare)), 0);
}

TEST_F (Locator, EntryWithoutSizeIsSkippedAndFailsTheCheck)
{
    auto valid = testarchive::makeImage (300, 3);
    writeUpdateFile (valid);

    auto sizeless = makeEntry ("Tool.upd", 0);
    sizeless.sizeField = "unknown";
    writeArchive (archiveWith ({ sizeless }));
    EXPECT_EQ (unlock(), 1);
    EXPECT_EQ (check(), 4);
    EXPECT_EQ (updateFileContent(), valid) << "nothing is written for a skipped entry";

    auto options = archiveWith ({ sizeless, makeEntry ("Tool.upd", 500) });
    writeArchive (options);
    EXPECT_EQ (unlock(), 1);
    EXPECT_EQ (updateFileContent(), options.entries[1].content);
    EXPECT_EQ (check(), 4);
}

TEST_F (Locator, SizeFieldFarBeyondTheDataFailsWithACodeAndLeavesNothing)
{
    writeArchive (archiveWith ({ makeEntryClaimingFarMoreThanItHolds ("Tool.upd") }));
    EXPECT_EQ (exitCodeInLimitedChild ([this] { return unlock(); }), 3);
    EXPECT_FALSE (updateFile().exists());
    EXPECT_EQ (exitCodeInLimitedChild ([this] { return check(); }), 4);
    EXPECT_FALSE (updateFile().exists());
}

TEST_F (Locator, IdentificationDecides)
{
    struct Case
    {
        const char* what;
        std::string content;
        int expected;
    };
    const Case cases[] = {
        { "identification only", "ZRV417KLV", 0 },
        { "identification and more", "ZRV417KLV and the rest", 0 },
        { "too short", "ZRV417KL", 4 },
        { "empty", "", 4 },
        { "other model", "ZRV417KLW-------", 4 },
        { "lower case", "zrv417klv-------", 4 },
        { "not at the start", " ZRV417KLV", 4 },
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
    EXPECT_EQ (unlock(), 0);
    EXPECT_EQ (check(), 4) << "no update file yet";

    writeUpdateFile (testarchive::makeImage (100));
    EXPECT_EQ (check(), 0);
}

TEST_F (Locator, UnusableArchivesFailWith3)
{
    struct Case
    {
        const char* what;
        testarchive::Options options;
    };
    auto withOption = [this] (auto change)
    {
        auto options = archiveWith ({ makeEntry ("Tool.upd", 1000) });
        change (options);
        return options;
    };
    const Case cases[] = {
        { "marked broken", withOption ([] (auto& o) { o.brokenToken = true; }) },
        { "refused version", withOption ([] (auto& o) { o.version = 0x6A; }) },
        { "header length 0", withOption ([] (auto& o) { o.headerLength = 0; }) },
        { "four fields", withOption ([] (auto& o) { o.entries[0].fields = "1000\t0\t735000\t0"; }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeArchive (c.options);
        EXPECT_EQ (unlock(), 3);
        EXPECT_EQ (check(), 4);
    }

    ASSERT_TRUE (archive().replaceWithText ("not an archive at all"));
    EXPECT_EQ (unlock(), 3);
}

//==============================================================================
// An update file that is not exactly what the archive holds must not pass.

TEST_F (Locator, DamagedDataFailsTheUnlock)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 5000) });
    options.damageCompressed = { 60 };
    writeArchive (options);
    EXPECT_EQ (unlock(), 3);
    EXPECT_EQ (check(), 4);
}

TEST_F (Locator, DamagedChecksumFailsEvenForWholeWindows)
{
    for (size_t size : { (size_t) 4096, (size_t) 1024, (size_t) 4000 })
    {
        SCOPED_TRACE (size);
        auto options = archiveWith ({ makeEntry ("Tool.upd", size) });
        options.damageCompressed = { testarchive::compress (options.entries[0].content).size() - 2 };
        writeArchive (options);
        EXPECT_EQ (unlock(), 3);
        EXPECT_EQ (check(), 4);
    }
}

TEST_F (Locator, TruncatedArchiveFailsTheUnlock)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 8192) });
    auto bytes = testarchive::writeArchive (options);
    bytes.resize (bytes.size() - 40);
    ASSERT_TRUE (testarchive::writeFile (archive().getFullPathName().toStdString(), bytes));
    EXPECT_EQ (unlock(), 3);
}

TEST_F (Locator, EntrySizeMustMatchTheStream)
{
    struct Case
    {
        const char* sizeField;
    };
    // The stream holds 3000 bytes.
    const Case cases[] = { { "3001" }, { "5000" }, { "-5" }, { "4294967296" }, { "4294970296" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sizeField);
        auto e = makeEntry ("Tool.upd", 3000);
        e.sizeField = c.sizeField;
        writeArchive (archiveWith ({ e }));
        EXPECT_EQ (unlock(), 3);
        EXPECT_EQ (check(), 4);
    }
}

TEST_F (Locator, UnwritableUpdateFileFailsTheUnlock)
{
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 100) }));
    ASSERT_TRUE (updateFile().createDirectory());
    EXPECT_EQ (unlock(), 3);
    EXPECT_EQ (check(), 4);
}

TEST_F (Locator, FullDiskFailsTheUnlock)
{
    writeArchive (archiveWith ({ makeEntry ("Tool.upd", 200000) }));

    // A file size limit makes writes beyond it fail, as on a full disk.
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 65536;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    auto result = unlock();

    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (result, 3);
    EXPECT_FALSE (updateFile().exists()) << "the part that was written is removed";
}

// Nothing whose stream did not end with a verified checksum becomes the
// update file, in the older format too: damage at the start, in the middle
// or at the end of the data is refused and leaves nothing.
TEST_F (Locator, DamagedOlderFormatIsRefusedWhereverTheDamageLies)
{
    const size_t size = 300000;
    const auto streamLength = testarchive::compress (testarchive::makeImage (size)).size();

    for (size_t offset : { (size_t) 64, streamLength / 2, streamLength - 1 })
    {
        SCOPED_TRACE (offset);
        auto options = archiveWith ({ makeEntry ("Tool.upd", size) }, testarchive::versionOld);
        options.damageCompressed = { offset };
        writeArchive (options);
        EXPECT_EQ (unlock(), 3);
        EXPECT_FALSE (updateFile().exists());
        EXPECT_EQ (check(), 4);
    }
}

// Content sizes whose compressed stream fills its last chunk exactly (a
// whole chunk of padding follows) or not.
size_t sizeWhoseStreamEndsInChunk (bool fillsTheChunk)
{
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
        EXPECT_EQ (unlock(), 0);
        EXPECT_EQ (updateFileContent(), c.options.entries.back().content);
        EXPECT_EQ (check(), 0);
    }
}

TEST_F (Locator, TwoEntriesNamedLikeTheUpdateFileLeaveTheLast)
{
    auto options = archiveWith ({ makeEntry ("Tool.upd", 2000, 1), makeEntry ("Tool.upd", 1500, 2) });
    writeArchive (options);
    EXPECT_EQ (unlock(), 0);
    EXPECT_EQ (updateFileContent(), options.entries[1].content);
}
