// A signal that a handler takes (as catchInterrupts' handler takes Ctrl-C)
// interrupts whatever the thread that receives it was waiting in. The
// platform layer's waits then go on waiting, as they do on Windows, where a
// console event never interrupts a wait: a deadline still holds.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

extern "C" void takeSignal (int) {}

// Runs wait on a thread of its own, interrupts it with signals while it
// waits, and gives how long the wait lasted, in microseconds.
long long microsecondsOfInterruptedWait (const std::function<void()>& wait)
{
    // Without SA_RESTART, like the interrupt handling of the program.
    struct sigaction action {};
    action.sa_handler = takeSignal;
    sigemptyset (&action.sa_mask);
    struct sigaction previous {};
    sigaction (SIGUSR1, &action, &previous);

    std::atomic<bool> waiting { false }, done { false };
    long long lasted = -1;

    std::thread waiter (
        [&]
        {
            waiting = true;
            const auto start = Clock::now();
            wait();
            lasted = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count();
            done = true;
        });

    while (! waiting)
        std::this_thread::yield();

    for (int i = 0; i < 20 && ! done; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (! done)
            pthread_kill (waiter.native_handle(), SIGUSR1);
    }

    waiter.join();
    sigaction (SIGUSR1, &previous, nullptr);
    return lasted;
}

constexpr juce::int64 deadlineUs = 300000;
} // namespace

TEST (InterruptedCalls, ASignalDoesNotEndAPollerWaitBeforeItsDeadline)
{
    platform::SocketPoller poller;
    ASSERT_TRUE (poller.isUsable());
    platform::SocketPoller::Keys ready;

    const auto lasted = microsecondsOfInterruptedWait ([&] { poller.wait (deadlineUs, ready); });

    EXPECT_GE (lasted, deadlineUs);
    EXPECT_TRUE (ready.empty());
}

TEST (InterruptedCalls, ASignalDoesNotEndAPauseEarlyNorCountsAsACancel)
{
    platform::PrecisePause pause;
    bool completed = false;

    const auto lasted = microsecondsOfInterruptedWait ([&] { completed = pause.pause ((int) deadlineUs); });

    EXPECT_TRUE (completed);
    EXPECT_GE (lasted, deadlineUs);
}
