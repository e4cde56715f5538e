// mixer-update's events: one JSON object per line with every text escaped as
// JSON has it, errors on the error output only, sizes in decimal megabytes.

#include "FleetOutput.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// A text and how it must stand between the quotes of a JSON string.
struct Escaping
{
    const char* name;
    const char* text;
    const char* json;
};

// The JSON forms are the standard's own (RFC 8259, section 7): two-character
// escapes where the standard has one, \u00XX for the other control
// characters; juce::JSON also writes characters beyond ASCII as \uXXXX.
const Escaping escapings[] = {
    { "quote", "say \"hi\"", "say \\\"hi\\\"" }, { "backslash", "C:\\fw\\x.atc", "C:\\\\fw\\\\x.atc" },
    { "backslash before a", "\\a", "\\\\a" },    { "tab and newline", "a\tb\nc", "a\\tb\\nc" },
    { "bell", "ring\a", "ring\\u0007" },         { "start of heading", "\x01", "\\u0001" },
    { "unit separator", "\x1f|", "\\u001f|" },   { "Japanese", "\xe6\x97\xa5\xe6\x9c\xac", "\\u65e5\\u672c" },
};

juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

struct Outputs
{
    std::ostringstream out, errors;

    FleetOutput make (FleetOutput::Form form) { return FleetOutput (form, out, errors); }
    juce::String outText() const { return juce::String::fromUTF8 (out.str().c_str()); }
    juce::String errorText() const { return juce::String::fromUTF8 (errors.str().c_str()); }
};

MixerRow finishedRow (const juce::String& address)
{
    MixerRow row;
    row.address = address;
    row.imageSize = 2000000;
    row.bytesSent = 2000000;
    row.startedMs = 1000.0;
    row.endedMs = 5312.4;
    row.state = MixerRow::State::updated;
    return row;
}
} // namespace

// Every place a text reaches an event: the entry's name, a notice's message
// and mixer, the summary's reason, a lost report's file name, a mixer's
// address. Each line is a JSON object with the text escaped.
TEST (FleetOutputJson, EscapesEveryTextAsJsonHasIt)
{
    for (const auto& e : escapings)
    {
        SCOPED_TRACE (e.name);
        const auto text = fromUtf8 (e.text);
        const auto json = juce::String ("\"") + fromUtf8 (e.json) + "\"";

        Outputs outputs;
        auto output = outputs.make (FleetOutput::Form::json);
        output.started (text, 2000000, "ab12", { "10.0.0.1" }, 1);
        output.notice ("left", text, text);
        output.update ({ finishedRow (text) }, {});
        output.reportFailed (juce::File ("/tmp").getChildFile (text), text);
        output.summary ({ finishedRow (text) }, 1, 0, text);

        const auto lines = juce::StringArray::fromLines (outputs.outText().trimEnd());

        struct Expected
        {
            const char* event;
            juce::String fragment;
        };
        const Expected expected[] = {
            { "start", "\"entry\": " + json + ", " },
            { "left", "\"mixer\": " + json + ", \"message\": " + json + "}" },
            { "connected", "\"mixer\": " + json + "}" },
            { "progress", "\"mixer\": " + json + ", " },
            { "finished", "\"mixer\": " + json + ", " },
            { "report-failed", "\"file\": \"/tmp/" + fromUtf8 (e.json) + "\", " },
            { "summary", "\"reason\": " + json + "}" },
        };
        for (const auto& x : expected)
        {
            SCOPED_TRACE (x.event);
            const auto prefix = "{\"event\": \"" + juce::String (x.event) + "\", ";
            int found = 0;
            for (const auto& line : lines)
                if (line.startsWith (prefix))
                {
                    ++found;
                    EXPECT_TRUE (line.contains (x.fragment)) << line;
                }
            EXPECT_GE (found, 1) << outputs.outText();
        }

        for (const auto& line : lines)
        {
            EXPECT_TRUE (line.startsWith ("{\"event\": ") && line.endsWith ("}")) << line;
            // No raw control character is left in a line.
            EXPECT_FALSE (line.containsAnyOf ("\a\t\n\r\x01\x1f")) << line;
        }
    }
}

// Errors go to the error output in every form, and leave the standard output
// to the events: a lost report record and a skipped adapter are events too,
// in the JSON form only.
TEST (FleetOutputStreams, ErrorsGoToTheErrorOutputAndEventsToTheStandardOutput)
{
    struct Case
    {
        const char* name;
        FleetOutput::Form form;
        void (*act) (FleetOutput&);
        const char* errorLine; // nullptr: nothing on the error output
        const char* outStart; // nullptr: nothing on the standard output
    };
    const Case cases[] = {
        { "error, plain", FleetOutput::Form::plain, [] (FleetOutput& o) { o.error ("wrong password"); },
          "mixer-update: wrong password\n", nullptr },
        { "error, json", FleetOutput::Form::json, [] (FleetOutput& o) { o.error ("wrong password"); },
          "mixer-update: wrong password\n", nullptr },
        { "lost record, plain", FleetOutput::Form::plain,
          [] (FleetOutput& o) { o.reportFailed (juce::File ("/r/log.jsonl"), "No space left on device"); },
          "mixer-update: cannot append to /r/log.jsonl: No space left on device\n", nullptr },
        { "lost record, json", FleetOutput::Form::json,
          [] (FleetOutput& o) { o.reportFailed (juce::File ("/r/log.jsonl"), "No space left on device"); },
          "mixer-update: cannot append to /r/log.jsonl: No space left on device\n",
          "{\"event\": \"report-failed\", \"file\": \"/r/log.jsonl\", \"message\": \"cannot append to "
          "/r/log.jsonl: No space left on device\"}\n" },
        { "skipped adapter, plain", FleetOutput::Form::plain,
          [] (FleetOutput& o) { o.adapterSkipped ("10.213.8.1", "switched off"); },
          "mixer-update: not announcing on 10.213.8.1: switched off\n", nullptr },
        { "skipped adapter, json", FleetOutput::Form::json,
          [] (FleetOutput& o) { o.adapterSkipped ("10.213.8.1", "switched off"); },
          "mixer-update: not announcing on 10.213.8.1: switched off\n",
          "{\"event\": \"adapter-skipped\", \"address\": \"10.213.8.1\", \"reason\": \"switched off\"}\n" },
        { "adapter back, plain", FleetOutput::Form::plain,
          [] (FleetOutput& o) { o.adapterAnnouncing ("10.213.8.1"); }, nullptr,
          "announcing on 10.213.8.1 again\n" },
        { "adapter back, json", FleetOutput::Form::json, [] (FleetOutput& o) { o.adapterAnnouncing ("10.213.8.1"); },
          nullptr,
          "{\"event\": \"adapter-announcing\", \"address\": \"10.213.8.1\", \"message\": \"announcing on "
          "10.213.8.1 again\"}\n" },
        { "time-out, plain", FleetOutput::Form::plain, [] (FleetOutput& o) { o.notice ("timeout", "stopped"); },
          nullptr, "stopped\n" },
        { "time-out, json", FleetOutput::Form::json, [] (FleetOutput& o) { o.notice ("timeout", "stopped"); }, nullptr,
          "{\"event\": \"timeout\", \"message\": \"stopped\"}\n" },
        { "leaver, json", FleetOutput::Form::json, [] (FleetOutput& o) { o.notice ("left", "went", "10.77.0.12"); },
          nullptr, "{\"event\": \"left\", \"mixer\": \"10.77.0.12\", \"message\": \"went\"}\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Outputs outputs;
        auto output = outputs.make (c.form);
        c.act (output);
        EXPECT_EQ (outputs.errors.str(), c.errorLine != nullptr ? c.errorLine : "");
        EXPECT_EQ (outputs.out.str(), c.outStart != nullptr ? c.outStart : "");
    }
}

// A mixer's figures under the names the events give them; the seconds to the
// millisecond.
TEST (FleetOutputJson, FinishedEventCarriesTheMixersFigures)
{
    Outputs outputs;
    auto output = outputs.make (FleetOutput::Form::json);
    auto row = finishedRow ("10.77.0.11");
    row.bytesSent = 1999000;
    row.state = MixerRow::State::failed;
    output.update ({ row }, {});

    const auto lines = juce::StringArray::fromLines (outputs.outText().trimEnd());
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[lines.size() - 1], "{\"event\": \"finished\", \"mixer\": \"10.77.0.11\", \"bytes_sent\": 1999000, "
                                        "\"image_size\": 2000000, \"seconds\": 4.312, \"result\": \"failed\"}");
}

// Sizes are decimal megabytes (10^6 bytes), as the window and the README
// give them: 2,000,000 bytes are "2.0 MB", never "1.9".
TEST (FleetOutputUnits, MegabytesAreMillionsOfBytes)
{
    struct Case
    {
        juce::int64 bytes;
        const char* text;
    };
    const Case cases[] = {
        { 0, "0.0" },       { 260000, "0.3" },  { 999999, "1.0" },
        { 2000000, "2.0" }, { 4194304, "4.2" }, { 16000000, "16.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FleetOutput::megabytes (c.bytes), c.text) << c.bytes;

    Outputs outputs;
    auto output = outputs.make (FleetOutput::Form::plain);
    auto row = finishedRow ("10.77.0.11");
    row.bytesSent = 500000;
    row.state = MixerRow::State::sending;
    output.update ({ row }, {});
    EXPECT_TRUE (outputs.outText().contains ("10.77.0.11: 25 % (0.5 of 2.0 MB)")) << outputs.outText();
}
