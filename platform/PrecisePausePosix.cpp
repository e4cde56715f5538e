#include "platform/PrecisePause.h"

#include "platform/WakeLead.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>

namespace platform
{
// The pause waits on a timer descriptor set to an absolute time on the
// monotonic clock (the steady clock's), beside an event descriptor that a
// cancel makes readable for good.

namespace
{
using Clock = WakeLead::Clock;
} // namespace

struct PrecisePause::Timer
{
    int timerFd = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC);
    int cancelFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    WakeLead lead;

    ~Timer()
    {
        for (auto fd : { timerFd, cancelFd })
            if (fd >= 0)
                close (fd);
    }

    bool isCancelled() const
    {
        pollfd entry { cancelFd, POLLIN, 0 };
        return poll (&entry, 1, 0) > 0;
    }

    // Until target; false when cancelled or when the timer cannot be set
    // (the caller then looks at the clock and waits the rest otherwise).
    bool waitWithTimer (Clock::time_point target)
    {
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds> (target.time_since_epoch()).count();
        itimerspec expiry {};
        expiry.it_value.tv_sec = (time_t) std::max<long long> (nanoseconds / 1000000000, 0);
        // Zero would disarm the timer; a time that has passed expires at once.
        expiry.it_value.tv_nsec = (long) std::max<long long> (nanoseconds % 1000000000, 1);

        if (timerfd_settime (timerFd, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0)
            return false;

        pollfd entries[] = { { cancelFd, POLLIN, 0 }, { timerFd, POLLIN, 0 } };

        for (;;)
        {
            if (poll (entries, 2, -1) < 0 && errno != EINTR)
                return false;

            if ((entries[0].revents & POLLIN) != 0)
                return false;

            if ((entries[1].revents & POLLIN) != 0)
            {
                uint64_t expirations = 0;
                juce::ignoreUnused (read (timerFd, &expirations, sizeof (expirations)));
                return true;
            }
        }
    }

    // Whole milliseconds, rounded up: never shorter than asked. A signal
    // that interrupts the wait neither ends it nor counts as a cancel.
    bool waitWithPoll (Clock::time_point end)
    {
        for (;;)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (end - Clock::now()).count();
            pollfd entry { cancelFd, POLLIN, 0 };
            const auto result = poll (&entry, 1, (int) std::max<long long> (left, 0));

            if (result > 0 || (result < 0 && errno != EINTR))
                return false;

            if (result == 0 && Clock::now() >= end)
                return true;
        }
    }
};

PrecisePause::PrecisePause() : timer (std::make_unique<Timer>()) {}

PrecisePause::~PrecisePause() = default;

bool PrecisePause::pause (int microseconds)
{
    if (timer->cancelFd < 0)
    {
        juce::Thread::sleep ((microseconds + 999) / 1000);
        return true;
    }

    if (microseconds <= 0)
        return ! timer->isCancelled();

    const auto end = Clock::now() + std::chrono::microseconds (microseconds);

    if (timer->timerFd < 0)
        return timer->waitWithPoll (end);

    if (timer->lead.sleepUntil (end, [this] (Clock::time_point target) { return timer->waitWithTimer (target); }))
        return true;

    // The timer ended early: cancelled, or it could not be set.
    return ! timer->isCancelled() && timer->waitWithPoll (end);
}

void PrecisePause::cancel()
{
    if (timer->cancelFd >= 0)
        eventfd_write (timer->cancelFd, 1);
}

bool PrecisePause::isPrecise() const noexcept { return timer->timerFd >= 0 && timer->cancelFd >= 0; }

void keepThreadTimersPrecise()
{
    // The smallest slack there is; 0 would mean the default again.
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace platform
