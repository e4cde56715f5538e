#include "platform/PrecisePause.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>

namespace platform
{
// The pause waits on a timer descriptor, which expires on the kernel's
// high-resolution clock without the sleeping calls' timer slack, beside an
// event descriptor that a cancel makes readable for good.

namespace
{
// A sleeper wakes some tens of microseconds after its timer expires (more on
// a busy or virtual machine): the pause sleeps until this long before its end
// and spends the rest awake, watching the clock.
constexpr int wakeUpMarginUs = 60;
} // namespace

struct PrecisePause::Timer
{
    int timerFd = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC);
    int cancelFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    // Set by cancel() beside the event, for the awake end of a pause.
    std::atomic<bool> cancelled { false };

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

    bool waitWithTimer (int microseconds)
    {
        itimerspec expiry {};
        expiry.it_value.tv_sec = microseconds / 1000000;
        expiry.it_value.tv_nsec = (long) (microseconds % 1000000) * 1000;

        if (timerfd_settime (timerFd, 0, &expiry, nullptr) != 0)
            return waitWithPoll (microseconds);

        pollfd entries[] = { { cancelFd, POLLIN, 0 }, { timerFd, POLLIN, 0 } };

        for (;;)
        {
            if (poll (entries, 2, -1) < 0 && errno != EINTR)
                return waitWithPoll (microseconds);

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
    bool waitWithPoll (int microseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds (microseconds);

        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds> (end - std::chrono::steady_clock::now()).count();
            pollfd entry { cancelFd, POLLIN, 0 };
            const auto result = poll (&entry, 1, (int) ((std::max<long long> (left, 0) + 999) / 1000));

            if (result >= 0 || errno != EINTR)
                return result == 0;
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

    if (timer->timerFd < 0)
        return timer->waitWithPoll (microseconds);

    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds (microseconds);

    if (microseconds > wakeUpMarginUs && ! timer->waitWithTimer (microseconds - wakeUpMarginUs))
        return false;

    while (std::chrono::steady_clock::now() < end)
        if (timer->cancelled.load (std::memory_order_relaxed))
            return false;

    return ! timer->cancelled.load (std::memory_order_relaxed);
}

void PrecisePause::cancel()
{
    timer->cancelled.store (true, std::memory_order_relaxed);

    if (timer->cancelFd >= 0)
        eventfd_write (timer->cancelFd, 1);
}

bool PrecisePause::isPrecise() const noexcept { return timer->timerFd >= 0 && timer->cancelFd >= 0; }

} // namespace platform
