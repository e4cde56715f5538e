#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

long long microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count();
}

// A cancelled pause must end at once; this bound only tells "at once" from
// "after the whole pause" on a busy machine.
constexpr long long promptlyUs = 2000000;
constexpr int longPauseUs = 30000000;
} // namespace

TEST (PrecisePause, NeverEndsBeforeTheTimeAsked)
{
    struct Case
    {
        int microseconds;
        int rounds;
    };
    const Case cases[] = { { 1, 50 }, { 250, 50 }, { 1000, 200 }, { 2500, 20 }, { 20000, 3 } };

    platform::PrecisePause pause;

    for (const auto& c : cases)
    {
        for (int round = 0; round < c.rounds; ++round)
        {
            const auto start = Clock::now();
            ASSERT_TRUE (pause.pause (c.microseconds));
            EXPECT_GE (microsecondsSince (start), c.microseconds) << "a pause of " << c.microseconds << " us";
        }
    }
}

TEST (PrecisePause, CancelFromAnotherThreadEndsAPauseInProgress)
{
    platform::PrecisePause pause;
    std::atomic<bool> result { true };
    std::atomic<bool> cancelSent { false };
    std::atomic<bool> endedAfterCancel { false };

    std::thread sleeper (
        [&]
        {
            result = pause.pause (longPauseUs);
            endedAfterCancel = cancelSent.load();
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    const auto cancelled = Clock::now();
    cancelSent = true;
    pause.cancel();
    sleeper.join();

    EXPECT_FALSE (result);
    EXPECT_TRUE (endedAfterCancel) << "the pause ended by itself, long before its time";
    EXPECT_LT (microsecondsSince (cancelled), promptlyUs);
}

TEST (PrecisePause, EveryPauseAfterACancelEndsAtOnce)
{
    platform::PrecisePause pause;
    pause.cancel();

    for (const auto microseconds : { 0, 1000, longPauseUs })
    {
        const auto start = Clock::now();
        EXPECT_FALSE (pause.pause (microseconds));
        EXPECT_LT (microsecondsSince (start), promptlyUs);
    }
}

TEST (PrecisePause, PausesOfNothingPassUntilCancelled)
{
    platform::PrecisePause pause;
    EXPECT_TRUE (pause.pause (0));
    EXPECT_TRUE (pause.pause (-5));
}
