// The update history file: records, damaged lines, rotation, a folder that
// takes no file, two writers at once.

#include "history/UpdateHistory.h"

#include "../support/FolderAccess.h"
#include "../support/StrictJsonReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// Every field is fixed except the mixer's two addresses and bytesSent, so records differ only
// where a test makes them differ. The hash fields are 64 hex characters, two characters repeated
// 32 times.
UpdateHistory::Record recordFor (const juce::String& mixer, const juce::String& hardware, juce::int64 sent = 1000)
{
    UpdateHistory::Record record;
    record.time = "2026-12-13T16:05:09.125Z";
    record.program = "mixer-update";
    record.version = "1.0";
    record.archiveName = "ZRV417KLV_UPDATE.atc";
    record.archiveSha256 = juce::String::repeatedString ("ab", 32);
    record.entryName = "fw.upd";
    record.imageSize = 1000;
    record.imageSha256 = juce::String::repeatedString ("cd", 32);
    record.adapterAddress = "10.77.0.1";
    record.mixerAddress = mixer;
    record.mixerHardwareAddress = hardware;
    record.bytesSent = sent;
    record.seconds = 1.25;
    record.result = "updated: the whole image was sent";
    record.code = "ok";
    return record;
}

// Tests compare records through their JSON text, so every field that toJson writes takes part in
// the comparison.
juce::String lineOf (const UpdateHistory::Record& record) { return record.toJson().toString(); }

// Each test gets a fresh temporary folder. The history sits two levels below it, in
// state/zrv417klv-update, and the fixture does not create those folders.
class HistoryFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; createDirectory then makes it a folder.
        folder = juce::File::createTempFile ("history-test");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File stateFolder() const { return folder.getChildFile ("state/zrv417klv-update"); }
    juce::File historyFile() const { return stateFolder().getChildFile ("history.jsonl"); }

    juce::File folder;
};

// Keeps the permission, set-id and sticky bits (mask 07777). A failed stat gives -1, so a missing
// path can never match an expected mode.
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
} // namespace

TEST_F (HistoryFolder, EachRecordIsOneLineReadBackWholeInAFileOnlyTheUserCanRead)
{
    const UpdateHistory history (historyFile());
    const auto first = recordFor ("10.77.0.11", "02:5a:52:00:00:11");
    // The second record has an empty hardware address, so a blank field must survive the write and
    // the read as well.
    const auto second = recordFor ("169.254.7.9", "");

    for (const auto& record : { first, second })
    {
        juce::String problem;
        ASSERT_TRUE (history.append (record, problem)) << problem;
    }

    juce::StringArray lines;
    historyFile().readLines (lines);
    // Empty entries are dropped so that only record lines are compared; the final newline is
    // checked separately below.
    lines.removeEmptyStrings();
    juce::StringArray expected;
    expected.add (lineOf (first));
    expected.add (lineOf (second));
    EXPECT_EQ (lines, expected);
    EXPECT_TRUE (historyFile().loadFileAsString().endsWith ("\n"));

    // The file must be 0600 and both folders 0700, so only the owner has access. This includes the
    // parent folder that append had to create along the way.
    EXPECT_EQ (modeOf (historyFile()), 0600);
    EXPECT_EQ (modeOf (stateFolder()), 0700);
    EXPECT_EQ (modeOf (stateFolder().getParentDirectory()), 0700) << "a made parent is private too";

    const auto reading = history.read();
    EXPECT_TRUE (reading.notes.isEmpty());
    ASSERT_EQ (reading.records.size(), 2u);
    EXPECT_EQ (lineOf (reading.records[0]), lineOf (first));
    EXPECT_EQ (lineOf (reading.records[1]), lineOf (second));
}

// Texts come from outside (an archive's entry name, a file name): the line
// stays JSON that any strict reader takes, and reads back the same.
TEST_F (HistoryFolder, TextsWithControlCharactersStayValidJsonAndReadBackTheSame)
{
    const UpdateHistory history (historyFile());
    auto record = recordFor ("10.77.0.11", "02:5a:52:00:00:11");
    // Bell, double quotes, a backslash, a tab and the bytes 0x01 and 0x1f must all be escaped
    // inside a JSON string.
    record.entryName = juce::String::fromUTF8 ("fw\a\"q\"\\x\a\t\x01\x1f.upd");
    // Non-ASCII UTF-8 comes first, then DEL, backspace, form feed, return and a raw newline.
    // Written unescaped, the newline would split the record across two lines.
    record.archiveName = juce::String::fromUTF8 ("\xe6\x97\xa5\x7f\b\f\r\n.atc");
    juce::String problem;
    ASSERT_TRUE (history.append (record, problem)) << problem;

    // A separate strict parser reads the file. strictjson::field formats each expected value the
    // same way as the parsed fields; "archive" and "entry" are the keys of archiveName and
    // entryName.
    const auto fields = strictjson::fieldsOfEveryLine (historyFile());
    EXPECT_TRUE (fields.contains (strictjson::field ("archive", record.archiveName))) << fields;
    EXPECT_TRUE (fields.contains (strictjson::field ("entry", record.entryName))) << fields;

    const auto reading = history.read();
    ASSERT_EQ (reading.records.size(), 1u);
    EXPECT_EQ (reading.records[0].entryName, record.entryName);
    EXPECT_EQ (reading.records[0].archiveName, record.archiveName);
}

TEST_F (HistoryFolder, ADamagedLineIsSkippedWithANoteAndTheRestIsRead)
{
    const auto good = lineOf (recordFor ("10.77.0.11", "02:5a:52:00:00:11"));
    // The JSON is turned back into a var and edited, which gives lines that are valid JSON but not
    // valid records. One line lacks mixer_mac; the other holds image_size as a string, not a
    // number.
    auto withoutMac = recordFor ("10.77.0.12", "").toJson().toVar();
    withoutMac.getDynamicObject()->removeProperty ("mixer_mac");
    auto sizeAsText = recordFor ("10.77.0.13", "").toJson().toVar();
    sizeAsText.getDynamicObject()->setProperty ("image_size", "1000");

    struct Case
    {
        const char* name;
        juce::StringArray lines;
        size_t records;
        juce::StringArray damagedLines; // their numbers, as the notes give them
    };
    const Case cases[] = {
        { "all good", { good, good }, 2, {} },
        { "torn in the middle", { good, good.substring (0, 40), good }, 2, { "2" } },
        { "torn last line", { good, good.substring (0, good.length() - 1) }, 1, { "2" } },
        { "not JSON", { "garbage", good }, 1, { "1" } },
        { "an array", { "[1,2,3]", good }, 1, { "1" } },
        { "a field missing", { good, juce::JSON::toString (withoutMac, true) }, 1, { "2" } },
        { "a field of the wrong type", { juce::JSON::toString (sizeAsText, true), good }, 1, { "1" } },
        { "blank lines are no damage", { "", good, "   ", good }, 2, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The folder survives between cases (only the file is deleted), and the file is rewritten
        // from the case's lines with a final newline.
        ASSERT_TRUE (stateFolder().createDirectory());
        ASSERT_TRUE (historyFile().replaceWithText (c.lines.joinIntoString ("\n") + "\n"));

        // A new UpdateHistory reads each case, so no state carries over from an earlier read.
        const auto reading = UpdateHistory (historyFile()).read();
        EXPECT_EQ (reading.records.size(), c.records);
        ASSERT_EQ (reading.notes.size(), c.damagedLines.size());
        for (int i = 0; i < c.damagedLines.size(); ++i)
            EXPECT_TRUE (reading.notes[i].startsWith ("line " + c.damagedLines[i] + " of ")) << reading.notes[i];

        historyFile().deleteFile();
    }
}

// Rotation depends on the file's size before the append. At or above rotateAtBytes, the whole file
// becomes the older file and the new record starts a fresh file. Below it, the record is appended
// and the older file is left alone.
TEST_F (HistoryFolder, PastItsBoundTheFileBecomesTheOneOlderFile)
{
    const UpdateHistory history (historyFile());
    const auto old = lineOf (recordFor ("10.77.0.11", "02:5a:52:00:00:11")) + "\n";
    juce::String problem;

    struct Case
    {
        const char* name;
        juce::int64 sizeBefore; // bytes of old records in the file before the append
        bool rotates;
    };
    const Case cases[] = {
        { "just below the bound", UpdateHistory::rotateAtBytes - 1, false },
        { "at the bound", UpdateHistory::rotateAtBytes, true },
        { "past the bound", UpdateHistory::rotateAtBytes + 5000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (stateFolder().createDirectory());
        // The older file gets known text, so a case without rotation can show it was untouched and
        // a rotating case can show it was replaced rather than appended to.
        ASSERT_TRUE (history.getOlderFile().replaceWithText ("the previous older file\n", false, false, "\n"));

        // Whole old records, then padding spaces up to the size: a file of
        // exactly that many bytes that still reads as records.
        juce::MemoryOutputStream before;
        // Example: with a 300-byte record line and sizeBefore 1000, three lines (900 bytes) fit,
        // since a fourth would reach 1200. The next loop then adds 100 spaces.
        while (before.getDataSize() + (size_t) old.length() <= (size_t) c.sizeBefore)
            before << old;
        // The spaces come after the last newline and form a line of their own that reads as blank.
        while ((juce::int64) before.getDataSize() < c.sizeBefore)
            before << " ";
        const auto beforeBytes = before.getMemoryBlock();
        ASSERT_TRUE (historyFile().replaceWithData (beforeBytes.getData(), beforeBytes.getSize()));

        const auto fresh = recordFor ("10.77.0.12", "02:5a:52:00:00:12");
        ASSERT_TRUE (history.append (fresh, problem)) << problem;

        juce::MemoryBlock current, older;
        ASSERT_TRUE (historyFile().loadFileAsData (current));
        ASSERT_TRUE (history.getOlderFile().loadFileAsData (older));

        if (c.rotates)
        {
            // The older file must hold the exact bytes from before the append, padding included.
            EXPECT_EQ (older, beforeBytes) << "the older file holds the whole file as it was";
            EXPECT_EQ (current.toString(), lineOf (fresh) + "\n");
        }
        else
        {
            EXPECT_EQ (older.toString(), "the previous older file\n");
            // Without rotation the file grows by exactly one line: the record's JSON plus one
            // newline.
            EXPECT_EQ (current.getSize(), beforeBytes.getSize() + (size_t) lineOf (fresh).length() + 1);
        }

        const auto reading = history.read();
        ASSERT_FALSE (reading.records.empty());
        // In both branches the record just appended must be the last one read.
        EXPECT_EQ (lineOf (reading.records.back()), lineOf (fresh)) << "the newest record comes last";

        // Removing the state folder also removes the older file, so each case starts with neither
        // file.
        stateFolder().deleteRecursively();
    }
}

// Run in a child: the folder's refusal changes the process for good.
TEST_F (HistoryFolder, AFolderThatTakesNoFileIsAProblemNamedNeverACrash)
{
    struct Case
    {
        const char* name;
        bool historyExists;
        bool (*refuse) (const juce::File&);
    };
    // Each case blocks writing differently: a read-only mount of the state folder, or write access
    // dropped and the append run as an ordinary user. Only the first case starts with a history
    // file.
    const Case cases[] = {
        { "read-only medium, history there", true, folderaccess::mountReadOnly },
        { "read-only medium, no history yet", false, folderaccess::mountReadOnly },
        { "no write permission, no history yet", false, folderaccess::dropWriteAccessAsOrdinaryUser },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const UpdateHistory history (historyFile());
        ASSERT_TRUE (stateFolder().createDirectory());
        // The folder above is "nobody"'s way in for the permission case.
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
        // The state folder's parent needs the same 0755 so that the ordinary user can reach the
        // state folder.
        ASSERT_EQ (::chmod (stateFolder().getParentDirectory().getFullPathName().toRawUTF8(), 0755), 0);
        if (c.historyExists)
        {
            ASSERT_TRUE (historyFile().replaceWithText (lineOf (recordFor ("10.77.0.11", "")) + "\n"));
        }

        // Taken before the child runs, the size must be unchanged after a refused append. With no
        // history file, it is 0 both before and after.
        const auto sizeBefore = historyFile().getSize();

        // Exit codes in the death-test child: 2 means the refusal could not be set up; 1 means
        // append succeeded or its problem text lacked the file's full path or a "("; 0 means
        // append failed and named the file. _Exit skips destructors and atexit handlers in the
        // child.
        EXPECT_EXIT (
            {
                if (! c.refuse (stateFolder()))
                    std::_Exit (2);
                juce::String problem;
                const auto appended = history.append (recordFor ("10.77.0.12", ""), problem);
                const auto named = problem.contains (historyFile().getFullPathName()) && problem.contains ("(");
                std::_Exit (! appended && named ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");

        EXPECT_EQ (historyFile().getSize(), sizeBefore);
        ::chmod (stateFolder().getFullPathName().toRawUTF8(), 0700);
        // Write access is restored on the line above first, so the folder and its contents can be
        // removed.
        stateFolder().deleteRecursively();
    }
}

TEST_F (HistoryFolder, TwoWritersAtOnceNeverTearALine)
{
    // Two threads append 300 records each, through separate UpdateHistory objects on one file.
    // Lines from the two writers may interleave with each other, but no line may break in the
    // middle.
    constexpr int recordsEach = 300;
    const auto append = [this] (const juce::String& mixer)
    {
        const UpdateHistory history (historyFile());
        for (int i = 0; i < recordsEach; ++i)
        {
            juce::String problem;
            // bytesSent carries each record's index within its writer, which the check below uses
            // to confirm order.
            if (! history.append (recordFor (mixer, "02:5a:52:00:00:11", i), problem))
                ADD_FAILURE() << problem;
        }
    };

    std::thread first (append, "10.77.0.11");
    std::thread second (append, "10.77.0.12");
    first.join();
    second.join();

    const auto reading = UpdateHistory (historyFile()).read();
    EXPECT_TRUE (reading.notes.isEmpty()) << reading.notes.joinIntoString ("\n");
    // No notes and all 600 records means no line was torn and none was lost.
    ASSERT_EQ (reading.records.size(), (size_t) 2 * recordsEach);

    // Each writer's records in its own order, none lost.
    for (const auto* mixer : { "10.77.0.11", "10.77.0.12" })
    {
        // Walking the records in file order, each mixer's bytesSent must run 0, 1, 2 and so on
        // without a gap. next ends at 300 only if every record from that writer is there.
        juce::int64 next = 0;
        for (const auto& record : reading.records)
        {
            if (record.mixerAddress == mixer)
            {
                EXPECT_EQ (record.bytesSent, next++);
            }
        }
        EXPECT_EQ (next, recordsEach);
    }
}

TEST (UpdateHistoryRecord, NamesItsMixerByHardwareAddressInAnySpellingOrByIpv4Address)
{
    const auto record = recordFor ("10.77.0.11", "02:5a:52:0a:00:11");
    const auto unknownMac = recordFor ("10.77.0.12", "");

    struct Case
    {
        const char* asked;
        bool ofRecord, ofUnknownMac;
    };
    const Case cases[] = {
        { "02:5a:52:0a:00:11", true, false },
        { "02:5A:52:0A:00:11", true, false },
        { "02-5a-52-0a-00-11", true, false },
        { " 02:5a:52:0a:00:11 ", true, false },
        { "02:5a:52:0a:00:12", false, false },
        { "10.77.0.11", true, false },
        { "10.77.0.12", false, true },
        { "10.77.0.1", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        EXPECT_EQ (record.isOfMixer (c.asked), c.ofRecord);
        EXPECT_EQ (unknownMac.isOfMixer (c.asked), c.ofUnknownMac);
    }
}

TEST (UpdateHistoryRecord, TimesAreWrittenInUtc)
{
    struct Case
    {
        juce::int64 milliseconds;
        const char* expected;
    };
    // Worked out with `date -u -d @SECONDS`.
    const Case cases[] = {
        { 0, "1970-01-01T00:00:00.000Z" },
        { 951782400000, "2000-02-29T00:00:00.000Z" },
        { 1709251199999, "2024-02-29T23:59:59.999Z" },
        { 1797177909125, "2026-12-13T16:05:09.125Z" },
        { -1, "1969-12-31T23:59:59.999Z" },
    };

    // formatTime turns milliseconds since the epoch into UTC with three fraction digits and a
    // trailing Z. The -1 case requires a negative count to round down to the previous millisecond,
    // not toward zero; two cases fall on leap days.
    for (const auto& c : cases)
        EXPECT_EQ (UpdateHistory::formatTime (c.milliseconds), c.expected) << c.milliseconds;
}
