#include "platform/WakeLead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = platform::WakeLead::Clock;
using std::chrono::microseconds;

// Feeds the lead wake-ups that came the given lateness after their timer,
// in turn, for rounds rounds.
void teach (platform::WakeLead& lead, const std::vector<int>& latenessUs, int rounds)
{
    const auto target = Clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const auto late : latenessUs)
            lead.learn (target, target + microseconds (late));
}

long long leadUs (const platform::WakeLead& lead)
{
    return std::chrono::duration_cast<microseconds> (lead.current()).count();
}
} // namespace

TEST (WakeLead, FollowsALowPercentileOfHowLateTheWakeUpsCame)
{
    // Lateness spread evenly over 20..59 us, then a few wake-ups a busy
    // machine made very late: the lead ends near the low end, below nearly
    // every wake-up, so that nearly every one still comes after its deadline.
    std::vector<int> lateness;
    for (int i = 0; i < 40; ++i)
        lateness.push_back (20 + (i * 17) % 40); // each of 20..59 once, in a mixed order
    lateness.insert (lateness.begin() + 13, 5000);
    lateness.insert (lateness.begin() + 29, 20000);

    platform::WakeLead lead;
    EXPECT_EQ (leadUs (lead), 0) << "no lead before any wake-up was seen";

    // Its 6th percentile is 22 us; the median 40.
    teach (lead, lateness, 200);
    EXPECT_GE (leadUs (lead), 16);
    EXPECT_LE (leadUs (lead), 29);
}

TEST (WakeLead, StaysWithinItsBoundsAndFollowsAChange)
{
    struct Case
    {
        const char* name;
        int latenessUs;
        long long lowestUs, highestUs;
    };
    const Case cases[] = {
        { "wake-ups on time", 0, 0, 0 },
        { "wake-ups always 30 us late", 30, 26, 30 },
        { "wake-ups always 10 ms late", 10000, 200, 200 },
    };

    for (const auto& c : cases)
    {
        platform::WakeLead lead;
        teach (lead, { c.latenessUs }, 2000);
        EXPECT_GE (leadUs (lead), c.lowestUs) << c.name;
        EXPECT_LE (leadUs (lead), c.highestUs) << c.name;

        // The machine quietens: the lead comes down to the new lateness.
        teach (lead, { 0 }, 2000);
        EXPECT_EQ (leadUs (lead), 0) << c.name << ", then on time";
    }
}

TEST (WakeLead, NeverReturnsBeforeTheDeadlineAndSleepsAgainWithoutTheLead)
{
    platform::WakeLead lead;
    teach (lead, { 40 }, 2000);
    const auto learnt = lead.current();
    ASSERT_GT (learnt, Clock::duration::zero());

    // A timer that wakes the thread at once, however far its target: every
    // wake-up before the deadline must lead to another wait for the rest.
    const auto deadline = Clock::now() + std::chrono::milliseconds (3);
    std::vector<Clock::time_point> targets;
    const auto passed = lead.sleepUntil (deadline,
                                         [&] (Clock::time_point target)
                                         {
                                             targets.push_back (target);
                                             return true;
                                         });

    EXPECT_TRUE (passed);
    EXPECT_GE (Clock::now(), deadline);
    ASSERT_GE (targets.size(), 2u);
    EXPECT_EQ (targets.front(), deadline - learnt);
    EXPECT_TRUE (std::all_of (targets.begin() + 1, targets.end(), [&] (auto t) { return t == deadline; }));
}

TEST (WakeLead, AWaitEndedByAnythingElseEndsTheSleepAtOnce)
{
    platform::WakeLead lead;
    const auto deadline = Clock::now() + std::chrono::seconds (30);
    int waits = 0;

    EXPECT_FALSE (lead.sleepUntil (deadline,
                                   [&] (Clock::time_point)
                                   {
                                       ++waits;
                                       return false;
                                   }));
    EXPECT_EQ (waits, 1);
    EXPECT_EQ (lead.current(), Clock::duration::zero()) << "a wait the timer did not end says nothing of its lateness";
}
