#pragma once

#include <algorithm>
#include <chrono>

namespace platform
{
// A thread that sleeps wakes some tens of microseconds after its timer
// expires (more on a busy or virtual machine). To wake close to a deadline
// without spending any time awake before it, a wait sets its first timer this
// much earlier. The lead is learnt from how late the wake-ups were so far: it
// follows a low percentile of that lateness, so that most wake-ups come just
// after the deadline, while the few that come before it sleep again for the
// rest, without a lead. Nothing is ever awaited by watching the clock, and no
// wait ends before its deadline. Used by one waiting thread; system-free.
class WakeLead
{
public:
    using Clock = std::chrono::steady_clock;

    Clock::duration current() const noexcept { return lead; }

    // A timer set for target woke its thread at woke.
    void learn (Clock::time_point target, Clock::time_point woke) noexcept;

    // Sleeps until the deadline through waitUntil (target), which sleeps
    // until its target and returns true, or returns false as soon as anything
    // else ends the wait. True once the deadline has passed; false when the
    // wait ended otherwise, possibly before it.
    template <typename WaitUntil>
    bool sleepUntil (Clock::time_point deadline, WaitUntil&& waitUntil)
    {
        auto target = deadline - lead;

        for (;;)
        {
            // Only a timer that had time to run says how late a wake-up is.
            const auto sleeps = target > Clock::now();

            if (! waitUntil (target))
                return false;

            const auto woke = Clock::now();

            if (sleeps)
                learn (target, woke);

            if (woke >= deadline)
                return true;

            target = deadline;
        }
    }

    // The percentile of lateness the lead follows is upStep / (upStep + downStep).
    static constexpr Clock::duration upStep = std::chrono::nanoseconds (250);
    static constexpr Clock::duration downStep = std::chrono::nanoseconds (250 * 15);
    static constexpr Clock::duration largest = std::chrono::microseconds (200);

private:
    Clock::duration lead = Clock::duration::zero();
};
} // namespace platform
