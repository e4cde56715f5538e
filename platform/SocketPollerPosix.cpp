#include "platform/SocketPoller.h"

#include "platform/WakeLead.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace platform
{
// Many connections on one thread: an epoll set that holds, besides the
// watched sockets, a timer descriptor for the deadline and an event
// descriptor for wake-ups. Where the system has it, a wait with a deadline
// is one call with a time-out in nanoseconds; elsewhere the timer is set to
// an absolute time on the monotonic clock, which is the steady clock's, so
// that no time passes uncounted between reading the clock and setting the
// timer; setting it again also clears its last expiry, which is therefore
// never read.

namespace
{
// The keys of the poller's own descriptors, beyond any socket's.
constexpr uint64_t timerKey = ~(uint64_t) 0;
constexpr uint64_t wakeKey = timerKey - 1;
constexpr int eventsPerWait = 64;
} // namespace

struct SocketPoller::State
{
    int epollFd = epoll_create1 (EPOLL_CLOEXEC);
    int timerFd = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    int wakeFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool usable = false;

    State()
    {
        usable = epollFd >= 0 && timerFd >= 0 && wakeFd >= 0 && add (timerFd, timerKey, EPOLLIN)
                 && add (wakeFd, wakeKey, EPOLLIN);
    }

    ~State()
    {
        for (auto fd : { epollFd, timerFd, wakeFd })
            if (fd >= 0)
                close (fd);
    }

    bool add (int fd, uint64_t key, uint32_t events)
    {
        epoll_event entry {};
        entry.events = events;
        entry.data.u64 = key;
        return epoll_ctl (epollFd, EPOLL_CTL_ADD, fd, &entry) == 0;
    }

    void arm (Clock::time_point target)
    {
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds> (target.time_since_epoch()).count();
        itimerspec expiry {};
        // Zero would disarm the timer; any time that has passed expires at once.
        expiry.it_value.tv_sec = (time_t) std::max<long long> (nanoseconds / 1000000000, 0);
        expiry.it_value.tv_nsec = (long) std::max<long long> (nanoseconds % 1000000000, 1);
        timerfd_settime (timerFd, TFD_TIMER_ABSTIME, &expiry, nullptr);
    }

    void disarm()
    {
        itimerspec never {};
        timerfd_settime (timerFd, 0, &never, nullptr);
    }

    // One wait for the first event; true when the timer alone ended it.
    bool waitOnce (int timeoutMilliseconds, Keys& ready)
    {
        epoll_event events[eventsPerWait];
        // A signal taken by a handler interrupts the wait; the deadline lies in
        // the timer descriptor, so waiting again keeps it, as on Windows, where
        // nothing interrupts the wait.
        int count = 0;
        do
            count = epoll_wait (epollFd, events, eventsPerWait, timeoutMilliseconds);
        while (count < 0 && errno == EINTR);

        return sort (events, count, ready);
    }

    // One wait with a time-out in nanoseconds (Linux 5.11 and later), which
    // spares setting the timer descriptor on every wait: with the thread's
    // timer slack lowered it ends as precisely. True when the time alone
    // ended it; the system's own error when it has no such wait.
    int waitWithFineTimeout (Clock::time_point target, Keys& ready)
    {
#ifdef SYS_epoll_pwait2
        epoll_event events[eventsPerWait];
        int count = 0;

        for (;;)
        {
            const auto left = std::max<long long> (
                std::chrono::duration_cast<std::chrono::nanoseconds> (target - Clock::now()).count(), 0);
            const timespec timeout { (time_t) (left / 1000000000), (long) (left % 1000000000) };
            count = (int) syscall (SYS_epoll_pwait2, epollFd, events, eventsPerWait, &timeout, nullptr, 0);

            if (count >= 0 || errno != EINTR)
                break;
        }

        if (count < 0)
            return -errno;

        return sort (events, count, ready) || count == 0 ? 1 : 0;
#else
        juce::ignoreUnused (target, ready);
        return -ENOSYS;
#endif
    }

    // True when the timer alone ended the wait.
    bool sort (const epoll_event* events, int count, Keys& ready)
    {
        auto expired = false, woken = false;

        for (int i = 0; i < count; ++i)
        {
            const auto key = events[i].data.u64;

            if (key == timerKey)
            {
                expired = true;
            }
            else if (key == wakeKey)
            {
                woken = true;
                drain (wakeFd);
            }
            else
            {
                ready.push_back (key);
            }
        }

        return expired && ! woken && ready.empty();
    }

    bool hasFineTimeout = true;
    WakeLead lead;

    static void drain (int fd)
    {
        uint64_t count = 0;
        juce::ignoreUnused (read (fd, &count, sizeof (count)));
    }
};

SocketPoller::SocketPoller() : state (std::make_unique<State>()) {}

SocketPoller::~SocketPoller() = default;

bool SocketPoller::isUsable() const noexcept { return state->usable; }

bool SocketPoller::watch (int handle, uint64_t key)
{
    // Errors and hang-ups are always reported beside room to send.
    return state->add (handle, key, EPOLLOUT);
}

void SocketPoller::unwatch (int handle)
{
    epoll_event ignored {};
    epoll_ctl (state->epollFd, EPOLL_CTL_DEL, handle, &ignored);
}

void SocketPoller::waitUntil (Clock::time_point deadline, Keys& ready)
{
    ready.clear();

    if (deadline == Clock::time_point::max())
    {
        state->disarm();
        state->waitOnce (-1, ready);
        return;
    }

    state->lead.sleepUntil (deadline,
                            [this, &ready] (Clock::time_point target)
                            {
                                if (state->hasFineTimeout)
                                {
                                    const auto result = state->waitWithFineTimeout (target, ready);
                                    if (result >= 0)
                                        return result == 1;
                                    state->hasFineTimeout = false;
                                }

                                state->arm (target);
                                return state->waitOnce (-1, ready);
                            });
}

void SocketPoller::wait (juce::int64 timeoutMicroseconds, Keys& ready)
{
    if (timeoutMicroseconds < 0)
        return waitUntil (Clock::time_point::max(), ready);

    if (timeoutMicroseconds > 0)
        return waitUntil (Clock::now() + std::chrono::microseconds (timeoutMicroseconds), ready);

    ready.clear();
    state->waitOnce (0, ready);
}

void SocketPoller::wake() { eventfd_write (state->wakeFd, 1); }

} // namespace platform
