// Teardown of the network workers in the Windows build, where shutting a
// listening socket down does not end a wait for a connection: the listener
// and the update session's acceptor wait in slices, and every teardown stays
// bounded.
// Run under Wine inside a network namespace of its own, on loopback.

#include "../net/SocketTestHelpers.h"
#include "net/Initializer.h"
#include "net/Listener.h"
#include "net/Update.h"
#include "net/UpdateSession.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr double teardownBoundMs = nettest::teardownPromiseMs + nettest::loadedMachineMarginMs;

std::unique_ptr<juce::StreamingSocket> connectMixer()
{
    return nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
}

// True when a listener started now gets the port, i.e. nobody holds it.
bool aListenerGetsThePort()
{
    Listener probe;
    probe.startThread();
    juce::Thread::sleep (300);
    return probe.getResult() != Listener::cannotListen;
}

juce::File writeImage (int size)
{
    auto file = juce::File::createTempFile (".upd");
    juce::MemoryBlock bytes ((size_t) size, true);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

TEST (WindowsTeardown, DestroyingAWaitingListenerEndsWithinTheBoundAndFreesThePort)
{
    // Every other round a mixer connects just before the cancel: taken or
    // still queued, its connection must end.
    for (int round = 0; round < 10; ++round)
    {
        auto listener = std::make_unique<Listener> (nettest::loopbackNetwork());
        listener->startThread();

        std::unique_ptr<juce::StreamingSocket> mixer;
        if (round % 2 == 1)
        {
            mixer = connectMixer();
            ASSERT_NE (mixer, nullptr) << "round " << round;
        }
        else
        {
            juce::Thread::sleep (100);
            ASSERT_EQ (listener->getResult(), -1) << "round " << round;
        }

        if (round == 0)
        {
            ASSERT_FALSE (aListenerGetsThePort()) << "the port probe cannot tell a held port";
        }

        const auto before = now();
        listener.reset();
        EXPECT_LT (now() - before, teardownBoundMs) << "round " << round;

        if (mixer != nullptr)
        {
            EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "round " << round;
        }
    }

    EXPECT_TRUE (aListenerGetsThePort());
}

TEST (WindowsTeardown, StoppingTheUpdateSessionEndsItsWaitWithinTheBoundAndFreesThePort)
{
    const auto image = writeImage (1000);
    Initializer noAdapters ([] (std::vector<platform::InterfaceAddress>&) { return platform::InterfaceQuery::ok; });
    UpdateSession::Options options;
    options.mixersWanted = 5;
    options.deleteFileWhenSent = false;
    auto session = std::make_unique<UpdateSession> (image, noAdapters, options);
    session->start();
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->isListening(); }, nettest::mustHappenMs));

    const auto before = now();
    session->stopAccepting();
    ASSERT_TRUE (nettest::waitUntil ([&] { return ! session->isListening(); }, nettest::mustHappenMs));
    session.reset();
    EXPECT_LT (now() - before, teardownBoundMs);
    EXPECT_TRUE (aListenerGetsThePort());
    image.deleteFile();
}

TEST (WindowsTeardown, DestroyingATransferBlockedInASendEndsWithinTheBound)
{
    const auto image = writeImage (8 * 1024 * 1024);
    Listener listener (nettest::loopbackNetwork());
    listener.startThread();
    auto mixer = connectMixer();
    ASSERT_NE (mixer, nullptr);
    ASSERT_TRUE (nettest::waitUntil ([&] { return listener.getResult() != -1; }, nettest::mustHappenMs));
    ASSERT_EQ (listener.getResult(), 0);
    std::unique_ptr<juce::StreamingSocket> connection (listener.getConnection());

    // The mixer reads nothing: once the buffers are full the count stops
    // growing, as the send waits for room.
    auto update = std::make_unique<Update> (connection.get(), image);
    update->startThread();
    auto sendBlocks = [&update]
    {
        const auto sent = update->getBytesSent();
        juce::Thread::sleep (300);
        return sent > 0 && update->getBytesSent() == sent;
    };
    ASSERT_TRUE (nettest::waitUntil (sendBlocks, nettest::mustHappenMs)) << "the send never blocked";
    ASSERT_EQ (update->getResult(), -1);

    const auto before = now();
    auto teardown = std::async (std::launch::async, [&update] { update.reset(); });
    const auto ended = teardown.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    const auto took = now() - before;

    // A mixer that goes away ends a send that is still blocked.
    mixer.reset();
    teardown = {};

    EXPECT_TRUE (ended) << "the teardown waited for the blocked send";
    EXPECT_LT (took, teardownBoundMs);
    image.deleteFile();
}
