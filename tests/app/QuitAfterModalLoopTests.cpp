#include "app/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// A message loop that misses the quit sleeps for good: end the process with a
// failure instead of leaving the test to its time-out.
class Watchdog
{
public:
    explicit Watchdog (std::chrono::seconds limit)
        : thread (
            [this, limit]
            {
                const auto deadline = std::chrono::steady_clock::now() + limit;

                while (! done && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

                if (! done)
                {
                    std::fprintf (stderr, "the message loop is still running after the quit request\n");
                    std::_Exit (1);
                }
            })
    {
    }

    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};
} // namespace

// The way the program ends after an error box: the box's modal loop runs
// inside the message being handled, and the quit follows once it returns.
// This is the stall of the end-to-end runs without a display and without
// timing luck: the nested loop's last round finds nothing to do.
TEST (RequestQuit, EndsTheMessageLoopAfterANestedLoopInTheSameMessage)
{
    auto* messageManager = juce::MessageManager::getInstance();
    bool nestedLoopRan = false;

    juce::MessageManager::callAsync (
        [&]
        {
            messageManager->runDispatchLoopUntil (50);
            nestedLoopRan = true;
            Application::requestQuit();
        });

    {
        const Watchdog watchdog (std::chrono::seconds (10));
        messageManager->runDispatchLoop();
    }

    EXPECT_TRUE (nestedLoopRan);
    EXPECT_TRUE (messageManager->hasStopMessageBeenSent());

    juce::MessageManager::deleteInstance();
}
