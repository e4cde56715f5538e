#include "platform/PrecisePause.h"

#include <windows.h>

#include "platform/UnderWine.h"

#include <atomic>
#include <initializer_list>

namespace platform
{
// The pause waits on a high-resolution waitable timer (Windows 10 1803 and
// later), beside an event that a cancel sets for good. Where the system has
// no such timer, it waits on the event alone with a time-out in whole
// milliseconds, which ends on a tick of the system timer. Under Wine every
// wait on an object goes through the wineserver, which counts in whole
// milliseconds, while a plain delay is a sleep of the process itself, precise
// to the microsecond: there the pause delays in slices and looks at a cancel
// flag between them.

struct PrecisePause::Timer
{
    HANDLE timer = CreateWaitableTimerExW (nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    HANDLE cancelled = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    DelayExecution delay = processDelayUnderWine();
    std::atomic<bool> cancelFlag { false };

    ~Timer()
    {
        for (auto handle : { timer, cancelled })
            if (handle != nullptr)
                CloseHandle (handle);
    }

    bool delayInSlices (int microseconds)
    {
        auto left = juce::jmax (0, microseconds);

        do
        {
            if (cancelFlag.load (std::memory_order_relaxed))
                return false;

            const auto slice = juce::jmin (left, delaySliceUs);
            LARGE_INTEGER interval {};
            interval.QuadPart = -10LL * slice; // relative, in units of 100 ns
            delay (FALSE, &interval);
            left -= slice;
        } while (left > 0);

        return ! cancelFlag.load (std::memory_order_relaxed);
    }
};

PrecisePause::PrecisePause() : timer (std::make_unique<Timer>()) {}

PrecisePause::~PrecisePause() = default;

bool PrecisePause::pause (int microseconds)
{
    if (timer->delay != nullptr)
        return timer->delayInSlices (microseconds);

    if (timer->cancelled == nullptr)
    {
        Sleep ((DWORD) (microseconds + 999) / 1000);
        return true;
    }

    LARGE_INTEGER due {};
    due.QuadPart = -10LL * juce::jmax (0, microseconds); // relative, in units of 100 ns

    if (timer->timer == nullptr || ! SetWaitableTimer (timer->timer, &due, 0, nullptr, nullptr, FALSE))
        return WaitForSingleObject (timer->cancelled, (DWORD) (juce::jmax (0, microseconds) + 999) / 1000)
               == WAIT_TIMEOUT;

    const HANDLE handles[] = { timer->cancelled, timer->timer };
    return WaitForMultipleObjects (2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

void PrecisePause::cancel()
{
    timer->cancelFlag.store (true, std::memory_order_relaxed);

    if (timer->cancelled != nullptr)
        SetEvent (timer->cancelled);
}

bool PrecisePause::isPrecise() const noexcept
{
    return timer->delay != nullptr || (timer->timer != nullptr && timer->cancelled != nullptr);
}

// Windows timers have no slack to lower: the program's timer period (1 ms,
// set by the framework) and the high-resolution timers decide.
void keepThreadTimersPrecise() {}

} // namespace platform
