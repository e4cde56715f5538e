/*
 * Tests the channel a running instance listens on, so that a second start can reach it.
 * Notifications arrive with their arguments through a callback on the message thread, which the
 * tests pump with dispatchUntil. Each listening test ends with stopListeningForOtherInstances
 * before the next one listens again. Other cases starve the process of descriptors while listening
 * begins, or write raw bytes to the channel's abstract Unix socket as a foreign peer. The last
 * cases check that channels with different names stay apart.
 */
#include "MessageLoopSupport.h"

#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A name of this test process's own, so that nothing else answers.
juce::String channelName (const char* role)
{
    // The process id keeps parallel test processes apart, and the role keeps each test's channel
    // apart, e.g. "zrv-app-tests-running-4242".
    return "zrv-app-tests-" + juce::String (role) + "-" + juce::String ((int) getpid());
}

TEST (SingleInstance, SecondStartReachesTheRunningInstanceOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto name = channelName ("running");
    int calls = 0;
    bool onMessageThread = false;

    platform::listenForOtherInstances (name,
                                       [&] (const juce::StringArray&)
                                       {
                                           ++calls;
                                           onMessageThread =
                                               juce::MessageManager::getInstance()->isThisTheMessageThread();
                                       });

    EXPECT_TRUE (platform::notifyRunningInstance (name, {}));
    // The callback count is awaited by pumping messages, not read as soon as notify returns.
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 1; }));
    EXPECT_TRUE (onMessageThread);

    EXPECT_TRUE (platform::notifyRunningInstance (name, {}));
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 2; }));

    platform::stopListeningForOtherInstances();
    // After stopping, notifying fails, and 50 ms of dispatching brings no further call.
    EXPECT_FALSE (platform::notifyRunningInstance (name, {}));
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
        // Lowered to at most 512 so that the dup loop below stops soon; a limit that is already
        // lower is kept.
        lowered.rlim_cur = std::min<rlim_t> (saved.rlim_cur, 512);
        setrlimit (RLIMIT_NOFILE, &lowered);

        // Duplicates descriptor 0 until dup fails, which fills every free slot under the lowered
        // limit.
        for (auto copy = dup (0); copy >= 0; copy = dup (0))
            taken.push_back (copy);

        // Gives back up to `spare` descriptors, or fewer if fewer were taken.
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

        // The limit is restored only after the taken descriptors are closed.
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
        platform::listenForOtherInstances (name, [&] (const juce::StringArray&) { ++calls; });
        // Held for 300 ms while descriptors are short; the end of the block then returns them
        // along with the limit.
        juce::Thread::sleep (300);
    }

    EXPECT_TRUE (platform::notifyRunningInstance (name, {}));
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 1; })) << "the channel stopped serving";
    platform::stopListeningForOtherInstances();
}

TEST (SingleInstance, TheSecondStartsArgumentsArriveWithIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto name = channelName ("arguments");
    std::vector<juce::StringArray> received;
    platform::listenForOtherInstances (name, [&] (const juce::StringArray& arguments) { received.push_back (arguments); });

    const juce::StringArray given[] = {
        { "/home/user/Firmware-2.atc" },
        {},
        { "/tmp/with space/a.atc", juce::String (juce::CharPointer_UTF8 ("/tmp/æ°.atc")) },
    };

    for (const auto& arguments : given)
        EXPECT_TRUE (platform::notifyRunningInstance (name, arguments));

    // Asserted so the indexed comparisons stay in range. Those comparisons also require the
    // argument lists to arrive in the order they were sent.
    ASSERT_TRUE (dispatchUntil ([&] { return received.size() == std::size (given); }));
    for (std::size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ (received[i], given[i]);

    platform::stopListeningForOtherInstances();
}

// A peer that connects as the channel's own second start does, writes the
// bytes, and closes (or, with keepOpen, stays until the running instance
// gives up on it).
void writeAsAPeer (const juce::String& name, const std::string& bytes, bool keepOpen = false)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The channel name plus '-' plus the user id, e.g. "zrv-app-tests-untrusted-4242-1000".
    const auto path = (name + "-" + juce::String ((juce::int64) getuid())).toStdString();
    // sun_path[0] stays zero, which on Linux selects the abstract namespace. The length counts
    // that byte and the name, with no terminator.
    std::memcpy (address.sun_path + 1, path.data(), path.size());
    const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + path.size());

    const auto handle = socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (connect (handle, reinterpret_cast<const sockaddr*> (&address), length), 0);
    // MSG_NOSIGNAL turns a write to a closed end into an error instead of SIGPIPE.
    EXPECT_EQ (send (handle, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t) bytes.size());

    if (keepOpen)
    {
        // Until the running instance closes its end.
        char byte;
        // recv returns 0 only when the running instance closes the connection in order.
        EXPECT_EQ (recv (handle, &byte, 1, 0), 0);
    }

    close (handle);
}

TEST (SingleInstance, WhatIsNoMessageOfOursStillRaisesTheWindowButNamesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto name = channelName ("untrusted");
    std::vector<juce::StringArray> received;
    platform::listenForOtherInstances (name, [&] (const juce::StringArray& arguments) { received.push_back (arguments); });

    // The encoding of an empty argument list, used as the start of the malformed cases.
    const auto heading = platform::encodeInstanceMessage ({});
    struct Case
    {
        const char* name;
        std::string bytes;
        bool keepOpen;
    };
    // Each case must raise the window exactly once and pass no arguments.
    const Case cases[] = {
        { "nothing written", "", false },
        { "another program's bytes", "GET / HTTP/1.0\r\n\r\n", false },
        { "a path with a line break", heading + std::string ("/x\n.atc") + '\0', false },
        { "more than a message may hold", heading + std::string (platform::maxInstanceMessageBytes, 'x'), false },
        { "a peer that never closes", platform::encodeInstanceMessage ({ "/x.atc" }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        received.clear();
        writeAsAPeer (name, c.bytes, c.keepOpen);
        // Asserted before received[0] is read.
        ASSERT_TRUE (dispatchUntil ([&] { return received.size() == 1; }));
        EXPECT_TRUE (received[0].isEmpty()) << received[0].joinIntoString ("|");
    }

    // And the channel still serves a real second start.
    received.clear();
    EXPECT_TRUE (platform::notifyRunningInstance (name, { "/y.atc" }));
    ASSERT_TRUE (dispatchUntil ([&] { return received.size() == 1; }));
    EXPECT_EQ (received[0], juce::StringArray { "/y.atc" });

    platform::stopListeningForOtherInstances();
}

TEST (SingleInstance, NobodyToReachWithoutARunningInstance)
{
    EXPECT_FALSE (platform::notifyRunningInstance (channelName ("absent"), {}));
}

TEST (SingleInstance, ChannelsOfOtherApplicationsStaySeparate)
{
    juce::ScopedJuceInitialiser_GUI gui;
    int calls = 0;
    platform::listenForOtherInstances (channelName ("one"), [&] (const juce::StringArray&) { ++calls; });

    // A second name with nobody listening: the notify fails, and the first channel's callback
    // never runs.
    EXPECT_FALSE (platform::notifyRunningInstance (channelName ("two"), {}));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 0);

    platform::stopListeningForOtherInstances();
}
} // namespace
