#include "platform/SocketPoller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace platform
{
// Many connections on one thread: an epoll set that holds, besides the
// watched sockets, a timer descriptor for the deadline and an event
// descriptor for wake-ups.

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

    void arm (juce::int64 microseconds)
    {
        itimerspec expiry {};
        const auto nanoseconds = microseconds * 1000;
        expiry.it_value.tv_sec = (time_t) (nanoseconds / 1000000000);
        expiry.it_value.tv_nsec = (long) (nanoseconds % 1000000000);
        timerfd_settime (timerFd, 0, &expiry, nullptr);
    }

    void disarm()
    {
        itimerspec never {};
        timerfd_settime (timerFd, 0, &never, nullptr);
    }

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

void SocketPoller::wait (juce::int64 timeoutMicroseconds, Keys& ready)
{
    ready.clear();

    if (timeoutMicroseconds > 0)
        state->arm (timeoutMicroseconds);
    else if (timeoutMicroseconds < 0)
        state->disarm();

    epoll_event events[eventsPerWait];
    // A signal taken by a handler interrupts the wait; the deadline lies in
    // the timer descriptor, so waiting again keeps it, as on Windows, where
    // nothing interrupts the wait.
    int count = 0;
    do
        count = epoll_wait (state->epollFd, events, eventsPerWait, timeoutMicroseconds == 0 ? 0 : -1);
    while (count < 0 && errno == EINTR);

    for (int i = 0; i < count; ++i)
    {
        const auto key = events[i].data.u64;

        if (key == timerKey)
            State::drain (state->timerFd);
        else if (key == wakeKey)
            State::drain (state->wakeFd);
        else
            ready.push_back (key);
    }
}

void SocketPoller::wake() { eventfd_write (state->wakeFd, 1); }

} // namespace platform
