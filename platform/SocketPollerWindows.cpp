#include "platform/SocketPoller.h"

// Windows Sockets 2 must come before windows.h, which would bring in the
// first version of the sockets interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/UnderWine.h"
#include "platform/WakeLead.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace platform
{
// Many connections on one thread: WSAPoll tells which watched sockets have
// room or have failed; an event that the watched sockets signal (room after a
// send found none, or a close), a high-resolution waitable timer and a wake-up
// event end the wait. Under Wine, where waits on objects count in whole
// milliseconds, a finite wait delays in slices instead and polls between them.
// A deadline is turned into a relative time just before each wait: a timer
// set to an absolute time would count in the system's wall-clock time, which
// may be set back or forth.

struct SocketPoller::State
{
    std::vector<WSAPOLLFD> sockets;
    std::vector<uint64_t> keys;
    WSAEVENT socketEvent = WSACreateEvent();
    HANDLE wakeEvent = CreateEventW (nullptr, FALSE, FALSE, nullptr);
    HANDLE timer = createTimer();
    DelayExecution delay = processDelayUnderWine();
    std::atomic<bool> woken { false };
    WakeLead lead;

    ~State()
    {
        if (socketEvent != WSA_INVALID_EVENT)
            WSACloseEvent (socketEvent);

        for (auto handle : { wakeEvent, timer })
            if (handle != nullptr)
                CloseHandle (handle);
    }

    static HANDLE createTimer()
    {
        if (auto precise = CreateWaitableTimerExW (nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
            return precise;

        return CreateWaitableTimerExW (nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }

    void collect (Keys& ready)
    {
        if (sockets.empty() || WSAPoll (sockets.data(), (ULONG) sockets.size(), 0) <= 0)
            return;

        for (size_t i = 0; i < sockets.size(); ++i)
            if (sockets[i].revents != 0)
                ready.push_back (keys[i]);
    }

    void waitForObjects (juce::int64 timeoutMicroseconds)
    {
        HANDLE handles[] = { wakeEvent, socketEvent, timer };
        DWORD count = 2;
        DWORD milliseconds = INFINITE;

        if (timeoutMicroseconds >= 0)
        {
            LARGE_INTEGER due {};
            due.QuadPart = -timeoutMicroseconds * 10;

            if (timer != nullptr && SetWaitableTimer (timer, &due, 0, nullptr, nullptr, FALSE))
                count = 3;
            else
                milliseconds = (DWORD) ((timeoutMicroseconds + 999) / 1000);
        }

        WaitForMultipleObjects (count, handles, FALSE, milliseconds);
    }

    // One wait until target, or until anything else ends it first; true
    // when the time alone ended it.
    bool waitOnce (Clock::time_point target, Keys& ready)
    {
        WSAResetEvent (socketEvent);
        collect (ready);

        if (! ready.empty() || woken.exchange (false))
            return false;

        const auto left = std::chrono::ceil<std::chrono::microseconds> (target - Clock::now()).count();
        if (left <= 0)
            return true;

        if (delay != nullptr)
            return delayInSlices (target, ready);

        waitForObjects (left);
        const auto wokenNow = woken.exchange (false);
        collect (ready);
        return ready.empty() && ! wokenNow;
    }

    // Delays until target in slices, looking for room and wake-ups between
    // them; true when the time alone ended it.
    bool delayInSlices (Clock::time_point target, Keys& ready)
    {
        for (;;)
        {
            const auto left = std::chrono::ceil<std::chrono::microseconds> (target - Clock::now()).count();
            if (left <= 0)
                return true;

            LARGE_INTEGER interval {};
            interval.QuadPart = -10LL * juce::jmin<long long> (left, delaySliceUs); // relative, in units of 100 ns
            delay (FALSE, &interval);

            if (woken.exchange (false))
                return false;

            collect (ready);
            if (! ready.empty())
                return false;
        }
    }
};

SocketPoller::SocketPoller() : state (std::make_unique<State>()) {}

SocketPoller::~SocketPoller() = default;

bool SocketPoller::isUsable() const noexcept
{
    return state->socketEvent != WSA_INVALID_EVENT && state->wakeEvent != nullptr;
}

bool SocketPoller::watch (int handle, uint64_t key)
{
    // Signals the event when room comes back after a send that found none,
    // and on a close; errors are reported beside room by WSAPoll.
    if (WSAEventSelect ((SOCKET) handle, state->socketEvent, FD_WRITE | FD_CLOSE) != 0)
        return false;

    state->sockets.push_back ({ (SOCKET) handle, POLLWRNORM, 0 });
    state->keys.push_back (key);
    return true;
}

void SocketPoller::unwatch (int handle)
{
    for (size_t i = 0; i < state->sockets.size(); ++i)
    {
        if (state->sockets[i].fd != (SOCKET) handle)
            continue;

        WSAEventSelect ((SOCKET) handle, nullptr, 0);
        state->sockets.erase (state->sockets.begin() + (std::ptrdiff_t) i);
        state->keys.erase (state->keys.begin() + (std::ptrdiff_t) i);
        return;
    }
}

void SocketPoller::waitUntil (Clock::time_point deadline, Keys& ready)
{
    ready.clear();

    if (deadline == Clock::time_point::max())
    {
        // Reset before looking, so that room that comes after the look still
        // ends the wait below.
        WSAResetEvent (state->socketEvent);
        state->collect (ready);

        if (! ready.empty() || state->woken.exchange (false))
            return;

        state->waitForObjects (-1);
        state->woken.store (false);
        state->collect (ready);
        return;
    }

    state->lead.sleepUntil (deadline, [this, &ready] (Clock::time_point target) { return state->waitOnce (target, ready); });
}

void SocketPoller::wait (juce::int64 timeoutMicroseconds, Keys& ready)
{
    if (timeoutMicroseconds < 0)
        return waitUntil (Clock::time_point::max(), ready);

    if (timeoutMicroseconds > 0)
        return waitUntil (Clock::now() + std::chrono::microseconds (timeoutMicroseconds), ready);

    ready.clear();
    WSAResetEvent (state->socketEvent);
    state->collect (ready);
    state->woken.store (false);
}

void SocketPoller::wake()
{
    state->woken.store (true);
    SetEvent (state->wakeEvent);
}

} // namespace platform
