/*
 * Runs the built atc-tool through the shell against archives written by the test archive writer,
 * and checks exit codes, listed lines, extracted files and error output. SetUp gives each test a
 * fresh temporary folder. run captures stdout and stderr into .txt files in that folder, and
 * archives are written there as .atc files, which is why strayFiles skips both kinds and reports
 * anything else, such as output a failed extract left behind. Most failure cases also require a
 * single line on stderr that names the reason.
 */
#include "tests/firmware/ArchiveEntries.h"
#include "tests/support/TestArchiveWriter.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/wait.h>

using testarchive::Bytes;

namespace
{
// The exit codes as the README's tables give them, the archive's verdicts
// the same as mixer-update's.
constexpr int exitUsage = 2;
// Exit codes the tests expect: 3 unreadable or refused version, 4 wrong password, 5 damaged, 10
// output not storable, 13 extracted without a verified checksum.
constexpr int exitUnreadable = 3;
constexpr int exitWrongPassword = 4;
constexpr int exitDamaged = 5;
constexpr int exitCannotStore = 10;
constexpr int exitUnverified = 13;

// Result of one tool run; exitCode stays -1 when the shell did not exit normally.
struct ToolRun
{
    int exitCode = -1;
    std::string out, err;
};

// Wraps text in single quotes for /bin/sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'. Names such as "a<b" or "bell\x07" therefore reach the
// tool unchanged.
std::string quote (const std::string& text)
{
    std::string quoted = "'";
    for (auto c : text)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

class AtcTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only yields an unused name, so the directory is created here; outDir is
        // only named, and extract is left to create it.
        folder = juce::File::createTempFile ("atctool");
        ASSERT_TRUE (folder.createDirectory());
        outDir = folder.getChildFile ("out");
    }

    void TearDown() override { folder.deleteRecursively(); }

    std::string path (const juce::File& file) const { return file.getFullPathName().toStdString(); }

    // With a limit, the tool runs with the address space limited to that
    // many bytes.
    ToolRun run (const std::vector<std::string>& arguments, unsigned long long addressSpace = 0) const
    {
        // Each run overwrites the previous capture files, and both are read back after the shell
        // returns.
        auto outFile = folder.getChildFile ("stdout.txt"), errFile = folder.getChildFile ("stderr.txt");
        std::string command = quote (ATC_TOOL_PATH);
        // ulimit -v counts KiB, so 1536 MiB becomes 1572864. The limit is set inside the shell and
        // reaches only the tool, not this test process.
        if (addressSpace != 0)
            command = "ulimit -v " + std::to_string (addressSpace / 1024) + " && " + command;
        for (const auto& argument : arguments)
            command += " " + quote (argument);
        command += " >" + quote (path (outFile)) + " 2>" + quote (path (errFile));

        ToolRun result;
        auto status = std::system (command.c_str());
        // A signal or an abnormal shell exit gives -1, which never equals an expected code.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.out = outFile.loadFileAsString().toStdString();
        result.err = errFile.loadFileAsString().toStdString();
        return result;
    }

    juce::File writeArchive (const testarchive::Options& options, const char* name = "test.atc") const
    {
        auto file = folder.getChildFile (name);
        // EXPECT_TRUE is used because gtest's ASSERT macros need a void function; on failure the
        // file is still returned and later checks fail.
        EXPECT_TRUE (testarchive::writeFile (path (file), testarchive::writeArchive (options)));
        return file;
    }

    Bytes read (const juce::File& file) const
    {
        Bytes content;
        EXPECT_TRUE (testarchive::readFile (path (file), content));
        return content;
    }

    // Every file below the test folder other than the archives and the
    // captured output.
    juce::StringArray strayFiles() const
    {
        juce::StringArray names;
        // Searches recursively for files only, so an empty out folder never counts; names are
        // relative to folder, for example out/firmware.upd.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            if (! file.hasFileExtension (".atc") && ! file.hasFileExtension (".txt"))
                names.add (file.getRelativePathFrom (folder));
        return names;
    }

    juce::File folder, outDir;
};

// Length of the compressed stream of all entry contents joined in order; the tests use it to aim
// damageCompressed at the stream's last byte or its middle.
size_t streamLength (const testarchive::Options& options)
{
    Bytes contents;
    for (const auto& e : options.entries)
        contents.insert (contents.end(), e.content.begin(), e.content.end());
    return testarchive::compress (contents).size();
}

bool isOneLine (const std::string& text)
{
    // True only for non-empty text whose only newline is its last character: "x\n" passes, "x" and
    // "a\nb\n" do not.
    return ! text.empty() && text.back() == '\n' && text.find ('\n') == text.size() - 1;
}
} // namespace

TEST_F (AtcTool, ListsOneTabSeparatedLinePerEntry)
{
    testarchive::Options options;
    auto first = makeEntry ("first.upd", 1000);
    first.attributes = 33;
    first.uName = "first-wide.upd";
    auto second = makeEntry ("second.bin", 20);
    // The time fields count milliseconds: 1000 appears as one second and 43200000 as noon in the
    // expected line.
    second.date1 = 719163, second.time1 = 1000, second.date2 = 735000, second.time2 = 43200000;
    auto sizeless = makeEntry ("folder", 0);
    sizeless.sizeField = "";
    // The empty size field is listed as -1, and the raw fields supply the attribute 16 and the
    // stamps shown on the third line.
    sizeless.fields = "\t16\t736330\t86399999\t736330\t86399999";
    options.entries = { first, second, sizeless };

    auto result = run ({ "list", path (writeArchive (options)) });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    // Columns are index, name, size, attributes, two UTC stamps and the wide name. An entry
    // without uName repeats its name, and second, which sets no attributes, lists 32.
    EXPECT_EQ (result.out, "0\tfirst.upd\t1000\t33\t2013-05-12T12:00:00Z\t2013-05-12T12:00:00Z\tfirst-wide.upd\n"
                           "1\tsecond.bin\t20\t32\t1970-01-01T00:00:01Z\t2013-05-12T12:00:00Z\tsecond.bin\n"
                           "2\tfolder\t-1\t16\t2017-01-01T23:59:59Z\t2017-01-01T23:59:59Z\tfolder\n");
}

TEST_F (AtcTool, ListsStampsBefore1970)
{
    testarchive::Options options;
    auto e = makeEntry ("a", 1);
    e.fields = "1\t0\t719162\t0\t1\t0"; // 31 December 1969; 1 January of the year 1 wraps in 32 bits
    options.entries = { e };
    auto result = run ({ "list", path (writeArchive (options)) });
    EXPECT_EQ (result.exitCode, 0);
    // 1 * 86400 - 62135683200 wraps in 32 bits.
    auto wrapped = (int64_t) (int32_t) (uint32_t) (86400u - 2006141056u);
    // Checks the wrap arithmetic so the second stamp below follows from it: the listing shows the
    // wrapped 32-bit seconds, not the true stamp.
    EXPECT_EQ (wrapped, -2006054656);
    EXPECT_EQ (result.out, "0\ta\t1\t0\t1969-12-31T00:00:00Z\t1906-06-07T18:35:44Z\ta\n");
}

TEST_F (AtcTool, ExtractsEveryEntryUnderItsName)
{
    for (int32_t version : { 0x69, 0x67 })
    {
        SCOPED_TRACE (version);
        testarchive::Options options;
        options.version = version;
        // A sizeless entry without content is skipped, so each version yields exactly two files.
        auto sizeless = makeEntry ("skipped", 0);
        sizeless.sizeField = "none";
        options.entries = { makeEntry ("a.upd", 4096, 1), sizeless, makeEntry ("b.bin", 777, 2) };
        auto result = run (
            { "extract", path (writeArchive (options)), path (outDir), "--password", testarchive::programPassword });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (read (outDir.getChildFile ("a.upd")), options.entries[0].content);
        EXPECT_EQ (read (outDir.getChildFile ("b.bin")), options.entries[2].content);
        EXPECT_FALSE (outDir.getChildFile ("skipped").exists());
        EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
        // Cleared so the next version counts files from an empty folder.
        outDir.deleteRecursively();
    }
}

TEST_F (AtcTool, UsesTheGivenPassword)
{
    testarchive::Options options;
    options.password = "technician";
    options.entries = { makeEntry ("a", 10) };
    auto archive = writeArchive (options);

    // Without --password the archive is refused with one line on stderr that mentions the
    // password.
    auto refused = run ({ "list", path (archive) });
    EXPECT_EQ (refused.exitCode, exitWrongPassword);
    EXPECT_TRUE (isOneLine (refused.err)) << refused.err;
    EXPECT_NE (refused.err.find ("password"), std::string::npos);

    EXPECT_EQ (run ({ "list", path (archive), "--password", "technician" }).exitCode, 0);
}

TEST_F (AtcTool, FailuresExitWithTheVerdictsCodeAndLeaveNothingBehind)
{
    // Each case starts from two intact entries and changes one option, so a failure may come after
    // the first entry is written; strayFiles then requires that nothing is left.
    auto withOption = [] (auto change)
    {
        testarchive::Options options;
        options.entries = { makeEntry ("a.upd", 3000, 1), makeEntry ("b.upd", 4096, 2) };
        change (options);
        return options;
    };

    struct Case
    {
        const char* what;
        testarchive::Options options;
        int exitCode;
        const char* word;
    };
    // word must appear in the one-line error. Short data claims 5000 bytes for an entry of 4096,
    // and 4294967296 is one past the largest 32-bit value; both are damage.
    const Case cases[] = {
        { "wrong password", withOption ([] (auto& o) { o.password = "x"; }), exitWrongPassword, "password" },
        { "marked broken", withOption ([] (auto& o) { o.brokenToken = true; }), exitDamaged, "broken" },
        { "damaged header", withOption ([] (auto& o) { o.entries[0].fields = "1\t2\t3\t4"; }), exitDamaged, "header" },
        { "refused version", withOption ([] (auto& o) { o.version = 0x6A; }), exitUnreadable, "version" },
        { "damaged data", withOption ([] (auto& o) { o.damageCompressed = { 50 }; }), exitDamaged, "damaged" },
        // The first entry comes out whole before the damage is found.
        { "damaged checksum", withOption ([] (auto& o) { o.damageCompressed = { streamLength (o) - 1 }; }), exitDamaged,
          "damaged" },
        { "short data", withOption ([] (auto& o) { o.entries[1].sizeField = "5000"; }), exitDamaged, "whole" },
        { "size beyond 32 bits", withOption ([] (auto& o) { o.entries[1].sizeField = "4294967296"; }), exitDamaged,
          "size" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto result = run ({ "extract", path (writeArchive (c.options)), path (outDir) });
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (isOneLine (result.err)) << result.err;
        EXPECT_NE (result.err.find (c.word), std::string::npos) << result.err;
        // A failure found after the first entry is written must still leave no extracted file.
        EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
    }
}

// list reads the archive to its end, as extract does: an archive that holds
// less than its header promises, or damaged data, is refused with extract's
// code, and nothing is listed.
TEST_F (AtcTool, ListRefusesACutOrDamagedArchiveWithExtractsCode)
{
    testarchive::Options options;
    // A small and a large entry, so the cuts below end the archive at different depths.
    options.entries = { makeEntry ("a.upd", 3000, 1), makeEntry ("firmware.upd", 300000, 2) };
    const auto whole = testarchive::writeArchive (options);

    auto damaged = options;
    // Damage in the middle of the compressed stream.
    damaged.damageCompressed = { streamLength (options) / 2 };

    struct Case
    {
        const char* what;
        Bytes archive;
        int exitCode;
    };
    // Every cut or damaged archive must give list and extract the same damaged code.
    const Case cases[] = {
        { "whole", whole, 0 },
        { "cut to a fifth", Bytes (whole.begin(), whole.begin() + (long) whole.size() / 5), exitDamaged },
        { "cut by 40 bytes", Bytes (whole.begin(), whole.end() - 40), exitDamaged },
        { "cut by one byte", Bytes (whole.begin(), whole.end() - 1), exitDamaged },
        { "damaged data", testarchive::writeArchive (damaged), exitDamaged },
    };

    const auto archive = folder.getChildFile ("cut.atc");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (testarchive::writeFile (path (archive), c.archive));

        const auto listed = run ({ "list", path (archive) });
        EXPECT_EQ (listed.exitCode, c.exitCode) << listed.err;
        EXPECT_EQ (run ({ "extract", path (archive), path (outDir) }).exitCode, c.exitCode);
        outDir.deleteRecursively();

        // Intact gives one line per entry, so two newlines. A refusal leaves stdout empty, so list
        // prints nothing before it has read the archive to its end.
        if (c.exitCode == 0)
        {
            EXPECT_EQ (std::count (listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
        }
        else
        {
            EXPECT_EQ (listed.out, "");
            EXPECT_TRUE (isOneLine (listed.err)) << listed.err;
        }
    }
}

TEST_F (AtcTool, DamagedChecksumBehindWholeWindowsLeavesNoFile)
{
    testarchive::Options options;
    options.entries = { makeEntry ("a.upd", 4096) };
    // The last compressed byte is damaged, so the failure shows only at the stream's end; extract
    // must still leave no file.
    options.damageCompressed = { testarchive::compress (options.entries[0].content).size() - 1 };
    auto result = run ({ "extract", path (writeArchive (options)), path (outDir) });
    EXPECT_EQ (result.exitCode, exitDamaged);
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
}

TEST_F (AtcTool, SizeFieldFarBeyondTheDataFailsWithACodeAndLeavesNothing)
{
    testarchive::Options options;
    options.entries = { makeEntryClaimingFarMoreThanItHolds ("firmware.upd") };
    auto archive = writeArchive (options);

    // The address space is limited far below the 4294967295 bytes the size field claims, so
    // allocating the claimed size would fail; sanitizer builds run without the limit.
    auto result = run ({ "extract", path (archive), path (outDir) },
                       addressSpaceCanBeLimited ? limitedAddressSpace : 0);
    EXPECT_EQ (result.exitCode, exitDamaged) << "a code, never a signal: " << result.err;
    EXPECT_TRUE (isOneLine (result.err));
    EXPECT_EQ (strayFiles(), juce::StringArray());
}

TEST_F (AtcTool, DamagedOlderArchiveIsRefusedUnlessTheChecksumIsIgnored)
{
    testarchive::Options options;
    options.version = testarchive::versionOld;
    options.entries = { makeEntry ("firmware.upd", 30000) };
    // Damage in the middle of the stream of an older-format archive.
    options.damageCompressed = { streamLength (options) / 2 };
    auto archive = writeArchive (options);

    auto refused = run ({ "extract", path (archive), path (outDir) });
    EXPECT_EQ (refused.exitCode, exitDamaged);
    EXPECT_EQ (strayFiles(), juce::StringArray());

    // With --ignore-checksum all 30000 bytes come out, but the exit code is 13 and one line on
    // stderr mentions the checksum.
    auto recovered = run ({ "extract", path (archive), path (outDir), "--ignore-checksum" });
    EXPECT_EQ (recovered.exitCode, exitUnverified);
    EXPECT_TRUE (isOneLine (recovered.err));
    EXPECT_NE (recovered.err.find ("checksum"), std::string::npos) << recovered.err;
    EXPECT_EQ (outDir.getChildFile ("firmware.upd").getSize(), 30000);
    // The extracted file is the only stray file, so extract wrote nothing else.
    EXPECT_EQ (strayFiles(), juce::StringArray ({ "out/firmware.upd" }));

    // An intact older archive verifies: the option then changes nothing.
    options.damageCompressed.clear();
    // Same archive name again; outDir still holds the earlier file, which this extract must
    // overwrite with the intact content.
    archive = writeArchive (options);
    auto intact = run ({ "extract", path (archive), path (outDir), "--ignore-checksum" });
    EXPECT_EQ (intact.exitCode, 0) << intact.err;
    EXPECT_EQ (read (outDir.getChildFile ("firmware.upd")), options.entries[0].content);
}

// An entry without a size whose bytes are in the stream would shift them to
// the next entry: the stream must end right after the last sized entry.
TEST_F (AtcTool, SizelessEntryThatHoldsDataFailsWithNothingWritten)
{
    auto sizeless = makeEntry ("skipped", 500, 3);
    sizeless.sizeField = "none";

    // The sizeless entry holds 500 bytes. Placed first, they would shift into b.bin; placed last,
    // they trail after a.upd. Both layouts in both versions must fail as damaged with nothing
    // written.
    const std::vector<std::vector<testarchive::Entry>> layouts = {
        { sizeless, makeEntry ("b.bin", 300, 2) },
        { makeEntry ("a.upd", 1000, 1), sizeless },
    };

    for (int32_t version : { testarchive::versionCurrent, testarchive::versionOld })
        for (const auto& entries : layouts)
        {
            SCOPED_TRACE (testing::Message() << "version " << version << ", first " << entries[0].name);
            testarchive::Options options;
            options.version = version;
            options.entries = entries;
            auto result = run ({ "extract", path (writeArchive (options)), path (outDir) });
            EXPECT_EQ (result.exitCode, exitDamaged) << result.err;
            EXPECT_TRUE (isOneLine (result.err));
            EXPECT_EQ (strayFiles(), juce::StringArray());
        }
}

TEST_F (AtcTool, RefusesDuplicateNamesAndNamesWindowsCannotCreate)
{
    struct Case
    {
        std::vector<std::string> names;
        bool refused;
    };

    // The last name of each case is the one the error must name. The refused rows cover
    // case-insensitive duplicates, device names and characters the file system rejects. The
    // accepted rows are near misses: COM10, LPT0, NULL, CONIN without $, and é beside e.
    const Case cases[] = {
        { { "a.bin", "a.bin" }, true },   { { "Firmware.upd", "FIRMWARE.UPD" }, true },
        { { "CON" }, true },              { { "nul.txt" }, true },
        { { "com1" }, true },             { { "LPT9.bin" }, true },
        { { "aux.tar.gz" }, true },       { { "trailing." }, true },
        { { "trailing " }, true },        { { "what?.bin" }, true },
        { { "a<b" }, true },              { { "bell\x07" }, true },
        // Spaces before the extension, the console's own names and the
        // superscript digits are device names too.
        { { "NUL .txt" }, true },         { { "aux   .tar.gz" }, true },
        { { "CONIN$" }, true },           { { "conout$.log" }, true },
        { { "COM\u00b9.bin" }, true },    { { "lpt\u00b3" }, true },
        // NTFS ignores case beyond ASCII as well.
        { { "\u00c9.bin", "\u00e9.bin" }, true },
        { { "\u00c4rger.txt", "\u00e4rger.TXT" }, true },
        { { "\u03a9.bin", "\u03c9.bin" }, true },
        { { "\uff26\uff37.upd", "\uff46\uff57.upd" }, true },
        { { "COM10.bin", "console.txt", "a.con", "LPT0", "prn_log" }, false },
        { { "NULL.txt", "CONIN.txt", "COM\u00b9\u00b9", "\u00e9.bin", "e.bin", "COM4x" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.names[0]);
        testarchive::Options options;
        // Seeds 1, 2, … give different contents, so duplicates differ only by name.
        for (size_t i = 0; i < c.names.size(); ++i)
            options.entries.push_back (makeEntry (c.names[i], 100, (uint32_t) i + 1));

        auto result = run ({ "extract", path (writeArchive (options)), path (outDir) });

        if (c.refused)
        {
            EXPECT_EQ (result.exitCode, exitDamaged);
            // The error names the last name, the one that clashes or is invalid.
            EXPECT_NE (result.err.find (c.names.back()), std::string::npos) << result.err;
            EXPECT_EQ (strayFiles(), juce::StringArray());
        }
        else
        {
            EXPECT_EQ (result.exitCode, 0) << result.err;
            // An accepted set yields one file per name.
            EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFiles), (int) c.names.size());
            outDir.deleteRecursively();
        }
    }
}

TEST_F (AtcTool, RefusesNamesThatLeadOutsideTheFolder)
{
    // Names that are paths, dots, absolute, drive-relative or empty. Each follows a harmless entry
    // that may already be written, so a refusal must also leave that entry's file behind nowhere.
    for (const char* name : { "../escape", "..", ".", "/tmp/absolute", "sub/file", "sub\\file", "C:file", "" })
    {
        SCOPED_TRACE (name);
        testarchive::Options options;
        options.entries = { makeEntry ("harmless", 10), makeEntry (name, 10, 2) };
        auto result = run ({ "extract", path (writeArchive (options)), path (outDir) });
        EXPECT_EQ (result.exitCode, exitDamaged);
        EXPECT_NE (result.err.find ("name"), std::string::npos) << result.err;
        EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
        // The absolute name must not have been written at its absolute path either.
        EXPECT_FALSE (juce::File ("/tmp/absolute").exists());
    }
}

TEST_F (AtcTool, UnwritableFolderFails)
{
    testarchive::Options options;
    options.entries = { makeEntry ("a", 10) };
    auto archive = writeArchive (options);
    // A plain file where the output folder should be makes storing fail with 10, not a damage
    // code.
    ASSERT_TRUE (outDir.replaceWithText ("a file, not a folder"));
    auto result = run ({ "extract", path (archive), path (outDir) });
    EXPECT_EQ (result.exitCode, exitCannotStore);
    EXPECT_TRUE (isOneLine (result.err)) << result.err;
}

TEST_F (AtcTool, MissingOrForeignArchiveIsNoArchive)
{
    EXPECT_EQ (run ({ "list", path (folder.getChildFile ("missing.atc")) }).exitCode, exitUnreadable);
    auto foreign = folder.getChildFile ("foreign.atc");
    // Text with no archive structure is refused as unreadable, like a missing file.
    ASSERT_TRUE (foreign.replaceWithText ("this is not an archive, and it has no length field either"));
    auto result = run ({ "list", path (foreign) });
    EXPECT_EQ (result.exitCode, exitUnreadable);
    EXPECT_TRUE (isOneLine (result.err)) << result.err;
}

TEST_F (AtcTool, ExplainsItselfAndRejectsBadUsage)
{
    auto help = run ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("atc-tool extract ARCHIVE OUTDIR"), std::string::npos);
    // The help text must list each exit code these tests rely on.
    for (const auto* line : { "  3    the archive is missing", "  4    wrong password", "  5    the archive is damaged",
                              "  10   the unlocked entry could not be written", "  13   extracted with --ignore" })
        EXPECT_NE (help.out.find (line), std::string::npos) << line;

    // Each mistake is named on the first line of the error output, before
    // the usage.
    struct Case
    {
        std::vector<std::string> arguments;
        const char* firstLine;
    };
    // Every misuse exits 2, writes nothing to stdout, and prints the usage after the line that
    // names the mistake.
    const Case cases[] = {
        { {}, "atc-tool: no command given" },
        { { "list" }, "atc-tool: wrong number of arguments for list" },
        { { "extract", "x" }, "atc-tool: wrong number of arguments for extract" },
        { { "unpack", "x" }, "atc-tool: unknown command unpack" },
        { { "frob", "x", "y" }, "atc-tool: unknown command frob" },
        { { "list", "x", "--password" }, "atc-tool: unknown or incomplete option --password" },
    };
    for (const auto& c : cases)
    {
        auto result = run (c.arguments);
        SCOPED_TRACE (result.err);
        EXPECT_EQ (result.exitCode, exitUsage);
        // Compares up to the first newline; if there is none, find returns npos and the whole text
        // is compared.
        EXPECT_EQ (result.err.substr (0, result.err.find ('\n')), c.firstLine);
        EXPECT_NE (result.err.find ("atc-tool extract ARCHIVE OUTDIR"), std::string::npos);
        EXPECT_EQ (result.out, "");
    }
}
