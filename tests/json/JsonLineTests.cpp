// Every text comes back from a strict, independent JSON parser as the bytes
// that were written, control characters and all.

#include "json/JsonLine.h"

#include "../support/StrictJsonReader.h"

#include <gtest/gtest.h>

namespace
{
// A named case; utf8 holds the raw bytes that must come back unchanged.
struct Text
{
    const char* name;
    const char* utf8;
};

// Every entry needs escaping or a multi-byte form in JSON. The two "backslash before" cases check
// that a backslash is escaped on its own and is never joined with the character after it into
// another escape.
const Text texts[] = {
    { "bell", "ring\a" },
    { "quote", "say \"hi\"" },
    { "backslash", "C:\\fw\\x.atc" },
    { "backslash before a", "\\a" },
    { "backslash before a bell", "\\\a" },
    { "tab, newline, return", "a\tb\nc\rd" },
    { "backspace and form feed", "\b\f" },
    { "start of heading", "\x01" },
    { "escape", "\x1b[0m" },
    { "unit separator", "\x1f|" },
    { "delete", "\x7f" },
    { "Japanese", "\xe6\x97\xa5\xe6\x9c\xac" },
    { "beyond the first plane", "\xf0\x9f\x8e\x9b" },
    { "empty", "" },
};

class JsonFile : public ::testing::Test
{
protected:
    void TearDown() override { file.deleteFile(); }

    juce::File file = juce::File::createTempFile ("jsonl");
};
} // namespace

TEST_F (JsonFile, EveryTextRoundTripsThroughAStrictParser)
{
    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.name);
        const auto text = juce::String::fromUTF8 (t.utf8);
        // Guards the table itself: a case whose bytes were not valid UTF-8 would not give back the
        // same bytes and would test nothing.
        ASSERT_EQ (text.toStdString(), std::string (t.utf8)) << "the case's text is no valid UTF-8";

        // The message sits between two other fields, so an escape that swallows a closing quote
        // also spoils the count after it.
        const auto line = JsonLine().set ("event", "notice").set ("message", text).set ("count", 3).toString();
        ASSERT_TRUE (file.replaceWithText (line + "\n"));

        // The line itself holds no raw control character: JSON allows none.
        EXPECT_FALSE (line.containsAnyOf ("\a\b\t\n\f\r\x01\x1b\x1f")) << line;
        // count=3 appears unquoted, so the integer must stay a JSON number.
        EXPECT_EQ (strictjson::fieldsOfEveryLine (file).trimEnd(),
                   strictjson::field ("event", "notice") + " " + strictjson::field ("message", text) + " count=3")
            << line;
    }
}

TEST_F (JsonFile, SecondsAreANumberToTheMillisecond)
{
    struct Case
    {
        double seconds;
        const char* json;
    };
    // Seconds are rounded to the nearest millisecond: 4.3124 gives 4.312 and 0.0006 gives 0.001.
    // Whole values keep ".0", so 2.0 and 0.0 are written as 2.0 and 0.0.
    const Case cases[] = { { 4.3124, "4.312" }, { 0.0006, "0.001" }, { 2.0, "2.0" }, { 0.0, "0.0" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        ASSERT_TRUE (file.replaceWithText (JsonLine().setSeconds ("seconds", c.seconds).toString() + "\n"));
        EXPECT_EQ (strictjson::fieldsOfEveryLine (file).trimEnd(), juce::String ("seconds=") + c.json);
    }
}
