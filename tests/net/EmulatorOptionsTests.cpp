/*
 * Checks the mixer emulator's command-line parsing and MixerEmulator's pure helpers, with no
 * network involved. EmulatorOptions::parse must fill each field from its option and refuse every
 * bad or out-of-range value with a nonempty reason. parseCommandLine must refuse arguments that
 * are not UTF-8. parseAnnouncement and parseLength turn raw datagram and length bytes into values,
 * and Summary::toJson must give one line of JSON that a strict, independent reader accepts. Each
 * test builds its own options or summaries, so no state or call order is shared between them.
 */
#include "EmulatorOptions.h"
#include "MixerEmulator.h"

#include "tests/support/StrictJsonReader.h"

#include <gtest/gtest.h>

TEST (EmulatorOptions, ReadsEveryOptionAndRefusesBadValues)
{
    EmulatorOptions options;
    juce::String error;
    // The digest is given in mixed case and expected back in lowercase. connect stays true because
    // no option here turns it off.
    ASSERT_TRUE (
        options.parse ({ "--output", "/tmp/image.bin", "--announcements", "3", "--read-delay-ms", "5", "--drop-after",
                         "4096", "--timeout", "2.5", "--expect-sha256", juce::String::repeatedString ("aB", 32),
                         "--stall-after", "70000", "--stall-ms", "12000" },
                       error))
        << error;
    EXPECT_EQ (options.output, juce::File ("/tmp/image.bin"));
    EXPECT_EQ (options.announcementsBeforeConnect, 3);
    EXPECT_EQ (options.readDelayMs, 5);
    EXPECT_EQ (options.dropAfter, 4096);
    EXPECT_EQ (options.stallAfter, 70000);
    EXPECT_EQ (options.stallMs, 12000);
    EXPECT_DOUBLE_EQ (options.timeoutSeconds, 2.5);
    EXPECT_EQ (options.expectedSha256, juce::String::repeatedString ("ab", 32));
    EXPECT_TRUE (options.connect);

    // Each argument list goes to a fresh EmulatorOptions, so a value kept from an earlier case
    // cannot hide a refusal. The lists cover a missing value, zero and negative values,
    // non-numbers, a digest of the wrong length or with a non-hex character, an unknown option,
    // and numbers past the largest accepted ones.
    const juce::StringArray bad[] = {
        { "--timeout" },
        { "--timeout", "0" },
        { "--timeout", "-1" },
        { "--read-delay-ms", "x" },
        { "--drop-after", "-5" },
        { "--announcements", "0" },
        { "--expect-sha256", "abc" },
        { "--expect-sha256", juce::String::repeatedString ("g", 64) },
        { "--frobnicate", "1" },
        // Beyond what the values are kept in: nothing may wrap.
        { "--announcements", "4294967297" },
        { "--announcements", "1000001" },
        { "--read-delay-ms", "60001" },
        { "--read-delay-ms", "99999999999999999999" },
        { "--drop-after", "4294967296" },
        { "--stall-after", "-1" },
        { "--stall-after", "4294967296" },
        { "--stall-ms", "3600001" },
        { "--stall-ms", "x" },
        { "--timeout", "2200000" },
        { "--timeout", "1e9" },
    };

    for (const auto& arguments : bad)
    {
        EmulatorOptions refused;
        juce::String reason;
        // The arguments are joined into the failure message so that a refused case that was
        // wrongly accepted can be identified.
        EXPECT_FALSE (refused.parse (arguments, reason)) << arguments.joinIntoString (" ");
        EXPECT_TRUE (reason.isNotEmpty());
    }
}

// Each value here is the largest one accepted, and for most of them the bad list refuses one more:
// 1000001 announcements, a 60001 ms read delay, a 3600001 ms stall and a drop-after of 4294967296.
// The limits are therefore inclusive.
TEST (EmulatorOptions, TakesTheLargestValuesAsTheyAre)
{
    EmulatorOptions options;
    juce::String error;
    ASSERT_TRUE (options.parse ({ "--announcements", "1000000", "--read-delay-ms", "60000", "--drop-after",
                                  "4294967295", "--timeout", "1000000", "--stall-ms", "3600000" },
                                error))
        << error;
    EXPECT_EQ (options.announcementsBeforeConnect, 1000000);
    EXPECT_EQ (options.readDelayMs, 60000);
    // dropAfter must hold 4294967295 unchanged, so it is compared as a long long rather than
    // squeezed into a 32-bit int.
    EXPECT_EQ (options.dropAfter, 4294967295LL);
    EXPECT_DOUBLE_EQ (options.timeoutSeconds, 1000000.0);
    EXPECT_EQ (options.stallMs, 3600000);
}

TEST (EmulatorAnnouncement, FollowsThePayloadAndReadsTheLengthBigEndian)
{
    const uint8_t announcement[] = { 0x20, 0x00, 0xD2, 0xF0, 0x0A, 0x41, 0x00, 0x09 };
    // The expected address and port come straight from the eight payload bytes. The same buffer
    // cut to seven bytes is refused, and so is a payload whose port bytes are zero; both give an
    // empty optional.
    const auto parsed = MixerEmulator::parseAnnouncement (announcement, 8);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->address, "10.65.0.9");
    EXPECT_EQ (parsed->port, 54000);

    EXPECT_FALSE (MixerEmulator::parseAnnouncement (announcement, 7));
    const uint8_t portZero[] = { 0x20, 0x00, 0x00, 0x00, 0x0A, 0x41, 0x00, 0x09 };
    EXPECT_FALSE (MixerEmulator::parseAnnouncement (portZero, 8));

    // parseLength reads four bytes with the most significant first, so FF FF FF FE gives
    // 4294967294. The value must come through as it is, above the int range.
    const uint8_t length[] = { 0xFF, 0xFF, 0xFF, 0xFE };
    EXPECT_EQ (MixerEmulator::parseLength (length), 4294967294LL);
}

TEST (EmulatorOptions, RefusesArgumentsThatAreNotUtf8)
{
    // Found by the fuzzer: such bytes made the option checks read beyond the
    // argument.
    EmulatorOptions options;
    juce::String error;
    // 63 'a' characters plus the byte 0xFF make 64 bytes, the length of a hex digest, so only the
    // UTF-8 check can refuse it, and its error must say so. The same options object then parses a
    // valid line, which shows that a refusal leaves it usable.
    EXPECT_FALSE (options.parseCommandLine ({ "--expect-sha256", std::string (63, 'a') + "\xFF" }, error));
    EXPECT_TRUE (error.contains ("UTF-8"));
    EXPECT_TRUE (options.parseCommandLine ({ "--timeout", "2" }, error)) << error;
}

// The one-line summary that scripts read: every field, null where nothing
// was seen, numbers to a tenth of a millisecond, read back by a strict,
// independent parser.
TEST (EmulatorSummary, IsOneJsonObjectWithNullWhereNothingWasSeen)
{
    // A default Summary stands for a run that saw nothing. Its counts print as 0, its optional
    // fields as null and its duration as 0.0, as the first expected line spells out.
    MixerEmulator::Summary nothing;
    nothing.verdict = "no-announcement";

    MixerEmulator::Summary served;
    served.verdict = "ok";
    served.announcements = 12;
    served.invalidAnnouncements = 1;
    served.sources = { "10.77.0.1", "10.77.0.9" };
    served.announcedAddress = "10.77.0.1";
    served.announcedPort = 54000;
    served.addressDiffersFromSource = true;
    served.meanIntervalMs = 1000.04;
    served.declaredLength = 4194304;
    served.bytesReceived = 4194304;
    served.durationMs = 5312.46;
    served.sha256 = juce::String::repeatedString ("ab", 32);

    // The summary is held by reference. The cases array only refers to the two local summaries,
    // which outlive the loop.
    struct Case
    {
        const char* name;
        const MixerEmulator::Summary& summary;
        juce::String fields;
    };
    // The expected strings list the fields in their output order. They show the rounding to one
    // decimal: 1000.04 becomes 1000.0 and 5312.46 becomes 5312.5.
    const Case cases[] = {
        { "nothing seen", nothing,
          strictjson::field ("verdict", "no-announcement")
              + " announcements=0 invalid_announcements=0 sources=[] announced_address=null announced_port=null"
                " address_differs_from_source=false mean_interval_ms=null declared_length=null bytes_received=0"
                " duration_ms=0.0 sha256=null" },
        { "a mixer served", served,
          strictjson::field ("verdict", "ok")
              + " announcements=12 invalid_announcements=1 sources=[\"10.77.0.1\", \"10.77.0.9\"] "
              + strictjson::field ("announced_address", "10.77.0.1")
              + " announced_port=54000 address_differs_from_source=true mean_interval_ms=1000.0"
                " declared_length=4194304 bytes_received=4194304 duration_ms=5312.5 "
              + strictjson::field ("sha256", served.sha256) },
    };

    // One temporary file is reused: replaceWithText rewrites it for each case. The reader works
    // line by line, so a newline is added here, and toJson must not contain one itself, because
    // the whole summary has to be a single line.
    const auto file = juce::File::createTempFile ("json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto json = c.summary.toJson();
        EXPECT_FALSE (json.containsChar ('\n')) << json;
        ASSERT_TRUE (file.replaceWithText (json + "\n"));
        EXPECT_EQ (strictjson::fieldsOfEveryLine (file).trimEnd(), c.fields);
    }
    file.deleteFile();
}
