#include "platform/SocketPoller.h"

#include "platform/WakeLead.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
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
// descriptor for wake-ups. The timer is set to an absolute time on the
// monotonic clock, which is the steady clock's, so that no time passes
// uncounted between reading the clock and setting the timer; setting it
// again also clears its last expiry, which is therefore never read.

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
