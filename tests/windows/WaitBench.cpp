// How long a 1 ms pause really takes in the Windows build, side by side:
// juce::Thread::wait (1), which paced the firmware transfer, against the
// system's own Sleep (1), a 1 ms wait on an event, and the precise pause that
// paces it now. Prints one line per
// kind and the ratio of the requested to the measured time (1.0 is exact).
// Run under Wine by scripts/test-windows.sh; a figure, not a test.

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
constexpr int rounds = 500;

double averageMilliseconds (const std::function<void()>& pause)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        pause();

    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() / rounds;
}

void report (const char* name, double milliseconds)
{
    std::printf ("%-26s %6.3f ms per 1 ms pause, efficiency %.2f\n", name, milliseconds, 1.0 / milliseconds);
}

// Measures on a juce::Thread of its own, as the transfer does.
class WaitingThread : public juce::Thread
{
public:
    WaitingThread() : juce::Thread ("ZRV417KLV_UPDATE") {}

    void run() override
    {
        measured = averageMilliseconds ([this] { wait (1); });
    }

    double measured = 0;
};
} // namespace

int main()
{
    // The framework sets the system timer period to 1 ms when its
    // high-resolution counter first starts, as it does in the program.
    juce::Time::getHighResolutionTicks();

    WaitingThread thread;
    thread.startThread();
    thread.waitForThreadToExit (-1);
    report ("juce::Thread::wait (1)", thread.measured);

    report ("Sleep (1)", averageMilliseconds ([] { Sleep (1); }));

    const auto event = CreateEventW (nullptr, FALSE, FALSE, nullptr);
    report ("WaitForSingleObject (1)", averageMilliseconds ([event] { WaitForSingleObject (event, 1); }));
    CloseHandle (event);

    // What the transfer now pauses with.
    platform::PrecisePause pause;
    report (pause.isPrecise() ? "PrecisePause, fine timer" : "PrecisePause, tick-bound",
            averageMilliseconds ([&pause] { pause.pause (1000); }));
    return 0;
}
