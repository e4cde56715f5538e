#include "EmulatorOptions.h"

#include <gtest/gtest.h>

TEST (EmulatorOptions, ReadsEveryOptionAndRefusesBadValues)
{
    EmulatorOptions options;
    juce::String error;
    ASSERT_TRUE (
        options.parse ({ "--output", "/tmp/image.bin", "--announcements", "3", "--read-delay-ms", "5", "--drop-after",
                         "4096", "--timeout", "2.5", "--expect-sha256", juce::String::repeatedString ("aB", 32) },
                       error))
        << error;
    EXPECT_EQ (options.output, juce::File ("/tmp/image.bin"));
    EXPECT_EQ (options.announcementsBeforeConnect, 3);
    EXPECT_EQ (options.readDelayMs, 5);
    EXPECT_EQ (options.dropAfter, 4096);
    EXPECT_DOUBLE_EQ (options.timeoutSeconds, 2.5);
    EXPECT_EQ (options.expectedSha256, juce::String::repeatedString ("ab", 32));
    EXPECT_TRUE (options.connect);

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
    };

    for (const auto& arguments : bad)
    {
        EmulatorOptions refused;
        juce::String reason;
        EXPECT_FALSE (refused.parse (arguments, reason)) << arguments.joinIntoString (" ");
        EXPECT_TRUE (reason.isNotEmpty());
    }
}
