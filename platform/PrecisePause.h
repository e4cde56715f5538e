#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace platform
{
// A pause that lasts at least the time asked and, where the system has a
// fine timer (a timer descriptor here, a high-resolution waitable timer on
// Windows 10 1803 and later), hardly longer; elsewhere it lasts until the
// next tick of the system timer. It sleeps all through: its timer is set a
// learnt lead before the end, and a wake-up that still comes early sleeps
// again for the rest (see WakeLead). cancel(), from any thread, ends a pause
// in progress and makes every later one return at once.
class PrecisePause
{
public:
    PrecisePause();
    ~PrecisePause();

    // False when the pause was cancelled.
    bool pause (int microseconds);
    void cancel();

    // Whether the fine timer is in use; false means the tick-bound fallback.
    bool isPrecise() const noexcept;

    struct Timer;

private:
    std::unique_ptr<Timer> timer;

    JUCE_DECLARE_NON_COPYABLE (PrecisePause)
};

// Lets the calling thread's timed waits expire when they are due, not up to
// the system's default slack later (50 µs on Linux); nothing where the
// system has no such slack.
void keepThreadTimersPrecise();
} // namespace platform
