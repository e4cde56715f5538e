#include "MixerUpdateOptions.h"

#include <gtest/gtest.h>

// The stall timeout is given in seconds, defaults to a minute, and reaches
// the session in milliseconds.
TEST (MixerUpdateOptions, StallTimeoutIsReadInSecondsWithAMinuteByDefault)
{
    struct Case
    {
        const char* value; // nullptr: the option not given
        bool accepted;
        int expectedLimitMs;
    };
    const Case cases[] = {
        { nullptr, true, 60000 },
        { "2", true, 2000 },
        { "0.5", true, 500 },
        { "0.0004", true, 1 },
        { "90", true, 90000 },
        { "0", false, 0 },
        { "-3", false, 0 },
        { "2s", false, 0 },
        { "", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(not given)");
        juce::StringArray arguments { "firmware.atc" };
        if (c.value != nullptr)
            arguments.addArray (juce::StringArray { "--stall-timeout", c.value });

        MixerUpdateOptions options;
        juce::String error;
        ASSERT_EQ (options.parse (arguments, error), c.accepted) << error;
        if (c.accepted)
        {
            EXPECT_EQ (options.stallLimitMs(), c.expectedLimitMs);
        }
    }
}
