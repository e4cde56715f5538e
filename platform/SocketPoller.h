#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
// Waits, on one thread, for the first of: a watched socket that has room to
// send again or has failed, a deadline, or a wake-up from another thread
// (epoll with a timer descriptor here, WSAPoll with a waitable timer on
// Windows). Only sockets whose last send found no room need watching, so the
// set stays small while every peer keeps up.
class SocketPoller
{
public:
    SocketPoller();
    ~SocketPoller();

    // False when the system gave none of what the poller needs.
    bool isUsable() const noexcept;

    // Starts or stops watching a socket for room to send or a failure; the
    // key comes back with its event. Only the waiting thread calls these.
    bool watch (int handle, uint64_t key);
    void unwatch (int handle);

    // The keys of the watched sockets that have room or have failed: either
    // way the next send says which.
    using Keys = std::vector<uint64_t>;

    using Clock = std::chrono::steady_clock;

    // Waits until the deadline (Clock::time_point::max(): none) and fills
    // ready, which it empties first. The wait sleeps all through, and ends
    // at its deadline a little late, never early (see WakeLead).
    void waitUntil (Clock::time_point deadline, Keys& ready);

    // The same for at most timeoutMicroseconds (negative: no deadline; 0:
    // only looks).
    void wait (juce::int64 timeoutMicroseconds, Keys& ready);

    // From any thread: ends the wait in progress, or the next one if none is.
    void wake();

    struct State;

private:
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (SocketPoller)
};
} // namespace platform
