#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// How much longer than asked a pause may last here, whatever the load: it
// tells a pause that ends near its time from one that waits a wrong unit or
// to a far-off tick. How close it comes to its time is bench-transfer's
// pacing figure, not a test's.
constexpr long long grossOverUs = 1000000;
constexpr long long typicalOverUs = 20000;

long long median (std::vector<long long> values)
{
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) values.size() / 2, values.end());
    return values[values.size() / 2];
}
} // namespace

TEST (PrecisePause, NeverEndsBeforeTheTimeAskedNorFarAfterIt)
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
        std::vector<long long> lasted;

        for (int round = 0; round < c.rounds; ++round)
        {
            const auto start = Clock::now();
            ASSERT_TRUE (pause.pause (c.microseconds));
            lasted.push_back (microsecondsSince (start));
            EXPECT_GE (lasted.back(), c.microseconds) << "a pause of " << c.microseconds << " us";
            ASSERT_LT (lasted.back(), c.microseconds + grossOverUs) << "a pause of " << c.microseconds << " us";
        }

        EXPECT_LT (median (lasted), c.microseconds + typicalOverUs) << "pauses of " << c.microseconds << " us";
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

    // One long pause tells "at once" from "after the pause" by itself; short
    // ones, many times over: were each to wait its time, they would take
    // twice the bound together.
    struct Case
    {
        int microseconds;
        int repeats;
    };
    const Case cases[] = { { 0, 1 }, { 1000, 2 * promptlyUs / 1000 }, { longPauseUs, 1 } };

    for (const auto& c : cases)
    {
        const auto start = Clock::now();
        for (int i = 0; i < c.repeats; ++i)
            ASSERT_FALSE (pause.pause (c.microseconds)) << "a pause of " << c.microseconds << " us after a cancel";
        EXPECT_LT (microsecondsSince (start), promptlyUs) << c.repeats << " pauses of " << c.microseconds << " us";
    }
}

TEST (PrecisePause, PausesOfNothingPassUntilCancelled)
{
    platform::PrecisePause pause;
    EXPECT_TRUE (pause.pause (0));
    EXPECT_TRUE (pause.pause (-5));
}
