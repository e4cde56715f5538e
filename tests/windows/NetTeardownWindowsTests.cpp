// Teardown of the network workers in the Windows build, where shutting a
// listening socket down does not end a wait for a connection: the acceptor
// waits in slices, and every teardown stays bounded.
// Run under Wine inside a network namespace of its own, on loopback.

#include "../net/SocketTestHelpers.h"
#include "../net/TestImages.h"
#include "net/Acceptor.h"
#include "net/Initializer.h"
#include "net/Update.h"
#include "net/UpdateSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr double teardownBoundMs = nettest::teardownPromiseMs + nettest::loadedMachineMarginMs;

std::unique_ptr<juce::StreamingSocket> connectMixer()
{
    return nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
}

// An acceptor of one mixer that lets go of whatever it is handed.
std::unique_ptr<Acceptor> acceptorOfOne()
{
    return std::make_unique<Acceptor> (1, nettest::loopbackNetwork(), [] {}, [] (std::unique_ptr<juce::StreamingSocket>) {});
}

// True when an acceptor started now gets the port, i.e. nobody holds it.
bool anAcceptorGetsThePort()
{
    auto probe = acceptorOfOne();
    probe->startThread();
    juce::Thread::sleep (300);
    return probe->getResult() != NetResult::cannotListen;
}
} // namespace

TEST (WindowsTeardown, DestroyingAWaitingAcceptorEndsWithinTheBoundAndFreesThePort)
{
    // Every other round a mixer connects just before the cancel: taken or
    // still queued, its connection must end.
    for (int round = 0; round < 10; ++round)
    {
        auto acceptor = acceptorOfOne();
        acceptor->startThread();

        std::unique_ptr<juce::StreamingSocket> mixer;
        if (round % 2 == 1)
        {
            mixer = connectMixer();
            ASSERT_NE (mixer, nullptr) << "round " << round;
        }
        else
        {
            juce::Thread::sleep (100);
            ASSERT_EQ (acceptor->getResult(), NetResult::pending) << "round " << round;
        }

        if (round == 0)
        {
            ASSERT_FALSE (anAcceptorGetsThePort()) << "the port probe cannot tell a held port";
        }

        const auto before = now();
        acceptor.reset();
        EXPECT_LT (now() - before, teardownBoundMs) << "round " << round;

        if (mixer != nullptr)
        {
            EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "round " << round;
        }
    }

    EXPECT_TRUE (anAcceptorGetsThePort());
}

TEST (WindowsTeardown, StoppingTheUpdateSessionEndsItsWaitWithinTheBoundAndFreesThePort)
{
    const auto image = nettest::randomImage (1000);
    Initializer noAdapters ([] (std::vector<platform::InterfaceAddress>&) { return platform::InterfaceQuery::ok; });
    UpdateSession::Options options;
    options.mixersWanted = 5;
    auto session = std::make_unique<UpdateSession> (image, noAdapters, options);
    session->start();
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->isListening(); }, nettest::mustHappenMs));

    const auto before = now();
    session->stopAccepting();
    ASSERT_TRUE (nettest::waitUntil ([&] { return ! session->isListening(); }, nettest::mustHappenMs));
    session.reset();
    EXPECT_LT (now() - before, teardownBoundMs);
    EXPECT_TRUE (anAcceptorGetsThePort());
}

TEST (WindowsTeardown, CancellingATransferToAStalledMixerEndsWithinTheBound)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    auto mixer = nettest::connectWithRetry ("127.0.0.1", listener.getBoundPort());
    ASSERT_NE (mixer, nullptr);
    std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
    ASSERT_NE (connection, nullptr);

    // The mixer reads nothing: once the buffers are full the count stops
    // growing, as the sends find no room.
    auto update = std::make_unique<Update> (nettest::randomImage (8 * 1024 * 1024));
    ASSERT_TRUE (update->start());
    update->add (std::move (connection));
    auto sendsFindNoRoom = [&update]
    {
        const auto sent = update->getStatus (0).bytesSent;
        juce::Thread::sleep (300);
        return sent > 0 && update->getStatus (0).bytesSent == sent;
    };
    ASSERT_TRUE (nettest::waitUntil (sendsFindNoRoom, nettest::mustHappenMs)) << "the mixer never stalled";
    ASSERT_EQ (update->getStatus (0).result, NetResult::pending);

    const auto before = now();
    update->cancelAll();
    EXPECT_EQ (update->getStatus (0).result, NetResult::cancelled);
    update.reset();
    EXPECT_LT (now() - before, teardownBoundMs);
    EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));
}
