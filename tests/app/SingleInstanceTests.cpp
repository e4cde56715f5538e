#include "MessageLoopSupport.h"

#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace
{
// A name of this test process's own, so that nothing else answers.
juce::String channelName (const char* role)
{
    return "zrv-app-tests-" + juce::String (role) + "-" + juce::String ((int) getpid());
}

TEST (SingleInstance, SecondStartReachesTheRunningInstanceOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto name = channelName ("running");
    int calls = 0;
    bool onMessageThread = false;

    platform::listenForOtherInstances (name,
                                       [&]
                                       {
                                           ++calls;
                                           onMessageThread =
                                               juce::MessageManager::getInstance()->isThisTheMessageThread();
                                       });

    EXPECT_TRUE (platform::notifyRunningInstance (name));
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 1; }));
    EXPECT_TRUE (onMessageThread);

    EXPECT_TRUE (platform::notifyRunningInstance (name));
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 2; }));

    platform::stopListeningForOtherInstances();
    EXPECT_FALSE (platform::notifyRunningInstance (name));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 2);
}

// Takes every free descriptor of this process under a lowered limit but the
// given number of spare ones; gives them and the limit back when it goes.
class DescriptorsRunOut
{
public:
    explicit DescriptorsRunOut (int spare)
    {
        getrlimit (RLIMIT_NOFILE, &saved);
        auto lowered = saved;
        lowered.rlim_cur = std::min<rlim_t> (saved.rlim_cur, 512);
        setrlimit (RLIMIT_NOFILE, &lowered);

        for (auto copy = dup (0); copy >= 0; copy = dup (0))
            taken.push_back (copy);

        for (; spare > 0 && ! taken.empty(); --spare)
        {
            close (taken.back());
            taken.pop_back();
        }
    }

    ~DescriptorsRunOut()
    {
        for (auto copy : taken)
            close (copy);

        setrlimit (RLIMIT_NOFILE, &saved);
    }

private:
    rlimit saved {};
    std::vector<int> taken;
};

TEST (SingleInstance, RunningInstanceKeepsServingAfterAnAcceptFailedForWantOfDescriptors)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own checks need descriptors: run in the plain build";
#endif
    juce::ScopedJuceInitialiser_GUI gui;
    const auto name = channelName ("starved");
    int calls = 0;

    {
        // The listening socket takes the one spare descriptor, so the first
        // accept finds none.
        const DescriptorsRunOut starved (1);
        platform::listenForOtherInstances (name, [&] { ++calls; });
        juce::Thread::sleep (300);
    }

    EXPECT_TRUE (platform::notifyRunningInstance (name));
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 1; })) << "the channel stopped serving";
    platform::stopListeningForOtherInstances();
}

TEST (SingleInstance, NobodyToReachWithoutARunningInstance)
{
    EXPECT_FALSE (platform::notifyRunningInstance (channelName ("absent")));
}

TEST (SingleInstance, ChannelsOfOtherApplicationsStaySeparate)
{
    juce::ScopedJuceInitialiser_GUI gui;
    int calls = 0;
    platform::listenForOtherInstances (channelName ("one"), [&] { ++calls; });

    EXPECT_FALSE (platform::notifyRunningInstance (channelName ("two")));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 0);

    platform::stopListeningForOtherInstances();
}
} // namespace
