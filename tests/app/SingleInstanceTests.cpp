#include "MessageLoopSupport.h"

#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <unistd.h>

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
