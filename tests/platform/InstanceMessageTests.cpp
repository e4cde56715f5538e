// The message a second start hands to the running instance: what it writes
// is read back unchanged, and what any other process of the user might
// write is refused rather than believed.

#include "platform/InstanceMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace std::string_literals;

// Each list is encoded and then decoded, and the result must equal the original list: no
// arguments, one path, paths with spaces and backslashes, and a non-ASCII path given as raw UTF-8
// bytes.
TEST (InstanceMessage, ArgumentsComeBackAsTheyWereWritten)
{
    const juce::StringArray cases[] = {
        {},
        { "/home/user/Firmware-2.atc" },
        { "/tmp/a folder with spaces/x.atc", "C:\\Users\\u\\Downloads\\y.atc" },
        { juce::String (juce::CharPointer_UTF8 ("/home/\xe5\xb1\xb1\xe7\x94\xb0/\xe6\x96\xb0.atc")) },
    };

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString ("|"));
        const auto decoded = platform::decodeInstanceMessage (platform::encodeInstanceMessage (arguments));
        // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
        // run on an empty one.
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (*decoded, arguments);
    }
}

// Every malformed or foreign form must decode to no value; only the two cases at the exact limits
// are accepted.
TEST (InstanceMessage, AnythingButAWholeMessageOfOursIsRefused)
{
    // Encoding no arguments gives just the heading, which every hand-built case below starts from.
    const auto heading = platform::encodeInstanceMessage ({});
    std::string manyArguments = heading;
    // Appends maxInstanceMessageArguments + 1 one-byte arguments, each ended by a NUL; the s
    // suffix keeps the NUL inside the std::string, where a plain literal would end at it.
    for (int i = 0; i <= platform::maxInstanceMessageArguments; ++i)
        manyArguments += "a\0"s;
    // Exactly maxInstanceMessageBytes long: heading.size() + (max - heading.size() - 1) x's + 1
    // closing NUL = max.
    const auto longest = heading + std::string (platform::maxInstanceMessageBytes - heading.size() - 1, 'x') + '\0';

    struct Case
    {
        const char* name;
        std::string bytes;
        bool accepted;
    };

    // "as many arguments as allowed" drops the last two bytes, one "a\0", leaving exactly the
    // maximum count; "one byte longer" puts a 'y' after the heading, so the single argument grows
    // by one byte past the limit.
    const Case cases[] = {
        { "nothing at all", "", false },
        { "another heading", "zrv-instance 2\n/x.atc\0"s, false },
        { "heading cut short", heading.substr (0, heading.size() - 1), false },
        { "argument without its end", heading + "/x.atc", false },
        { "bytes after the last argument", heading + "/x.atc\0tail"s, false },
        { "an empty argument", heading + "\0"s, false },
        { "not UTF-8", heading + "/x\xff.atc\0"s, false },
        { "a line break", heading + "/x\n.atc\0"s, false },
        { "an escape sequence", heading + "/x\x1b[2J.atc\0"s, false },
        { "one argument too many", manyArguments, false },
        { "as many arguments as allowed", manyArguments.substr (0, manyArguments.size() - 2), true },
        { "as long as allowed", longest, true },
        { "one byte longer", heading + "y" + longest.substr (heading.size()), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (platform::decodeInstanceMessage (c.bytes).has_value(), c.accepted);
    }
}
} // namespace
