// The service report: opened for appending before the run announces, one
// JSON line per mixer after the records of earlier runs, and a failure told
// whenever a record cannot be kept.

#include "ServiceReport.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets a fresh folder under the temporary directory and removes it, with everything
// inside, afterwards.
class ServiceReportTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Builds a mixer record for the given state. An updated mixer sent the whole 300000-byte
    // image, and any other state sent 1024 bytes. 100 ms to 2600.25 ms is 2500.25 ms, which the
    // report is expected to show as 2.5 seconds.
    static MixerRow row (const juce::String& address, MixerRow::State state)
    {
        MixerRow r;
        r.address = address;
        r.imageSize = 300000;
        r.bytesSent = state == MixerRow::State::updated ? 300000 : 1024;
        r.startedMs = 100.0;
        r.endedMs = 2600.25;
        r.state = state;
        return r;
    }

    // At construction this is only a path; SetUp turns it into a directory.
    const juce::File folder = juce::File::createTempFile ("report");
};
} // namespace

TEST_F (ServiceReportTest, OpeningFailsForWhatCannotBeAppendedTo)
{
    ASSERT_TRUE (folder.getChildFile ("a folder").createDirectory());

    struct Case
    {
        const char* name;
        juce::File file;
        const char* reason; // nullptr: opens
    };
    // The cases share one folder and run in order, so the last case's parent, new.jsonl, is
    // reached after the "new file" open. A default File still opens.
    const Case cases[] = {
        { "no report", juce::File(), nullptr },
        { "new file", folder.getChildFile ("new.jsonl"), nullptr },
        { "missing folder", folder.getChildFile ("missing/r.jsonl"), "does not exist" },
        { "a folder", folder.getChildFile ("a folder"), "it is a folder" },
        { "a file as the folder", folder.getChildFile ("new.jsonl/r.jsonl"), "does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ServiceReport report (c.file, "fw.upd", 300000, "ab12");
        juce::String why;
        // Opening succeeds exactly for the cases without a reason, and the failure text must
        // contain that reason.
        EXPECT_EQ (report.open (why), c.reason == nullptr);
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (why.contains (c.reason)) << why;
        }
    }
}

TEST_F (ServiceReportTest, AppendsOneLinePerMixerAfterEarlierRecords)
{
    const auto file = folder.getChildFile ("log.jsonl");
    // A record from an earlier run is already in the file before the report opens.
    ASSERT_TRUE (file.replaceWithText ("{\"earlier\": 1}\n"));

    // The entry name holds quotes so that the JSON escaping shows in the line.
    ServiceReport report (file, "fw \"2\".upd", 300000, "ab12");
    juce::String why;
    ASSERT_TRUE (report.open (why)) << why;
    ASSERT_TRUE (report.append (row ("10.77.0.11", MixerRow::State::updated), why)) << why;

    // Another run appends meanwhile; its record stays.
    ASSERT_TRUE (file.appendText ("{\"other run\": 1}\n"));
    ASSERT_TRUE (report.append (row ("10.77.0.12", MixerRow::State::stalled), why)) << why;

    // Trimming the final newline keeps fromLines from adding an empty fifth line. The four lines
    // are the earlier record, this run's first record, the other run's record and this run's
    // second record.
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 4) << file.loadFileAsString();
    EXPECT_EQ (lines[0], "{\"earlier\": 1}");
    EXPECT_EQ (lines[2], "{\"other run\": 1}");

    struct Expected
    {
        int line;
        const char* mixer;
        const char* figures;
    };
    const Expected records[] = {
        { 1, "10.77.0.11", "\"bytes_sent\": 300000, \"image_size\": 300000, \"seconds\": 2.5, \"result\": \"ok\"" },
        { 3, "10.77.0.12", "\"bytes_sent\": 1024, \"image_size\": 300000, \"seconds\": 2.5, \"result\": \"stalled\"" },
    };
    for (const auto& r : records)
    {
        const auto& line = lines[r.line];
        SCOPED_TRACE (line.toStdString());
        // The check fixes only the time key and the first two digits of its value.
        EXPECT_TRUE (line.startsWith ("{\"time\": \"20"));
        EXPECT_TRUE (line.contains (juce::String ("\"mixer\": \"") + r.mixer + "\", " + r.figures));
        // The entry's quote escaped; the seconds also under the report's
        // first name for them.
        EXPECT_TRUE (
            line.endsWith ("\"entry\": \"fw \\\"2\\\".upd\", \"image_sha256\": \"ab12\", \"duration_s\": 2.5}"));
    }
}

// A full disk: /dev/full takes the open and refuses every write.
TEST_F (ServiceReportTest, AFailedAppendIsTold)
{
    const juce::File full ("/dev/full");
    ASSERT_TRUE (full.exists());

    ServiceReport report (full, "fw.upd", 300000, "ab12");
    juce::String why;
    ASSERT_TRUE (report.open (why)) << why;
    EXPECT_FALSE (report.append (row ("10.77.0.11", MixerRow::State::updated), why));
    // The write fails with the system's no-space error, whose text the reason must carry.
    EXPECT_TRUE (why.containsIgnoreCase ("space")) << why;
}
