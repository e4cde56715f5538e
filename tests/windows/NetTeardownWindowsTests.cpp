// Teardown of the network workers in the Windows build, where shutting a
// listening socket down does not end a wait for a connection: the listener
// and the fleet server wait in slices, and every teardown stays bounded.
// Run under Wine inside a network namespace of its own, on loopback.

#include "net/FleetServer.h"
#include "net/Listener.h"
#include "net/Update.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto giveUpAt = now() + timeoutMs;
    while (! condition())
    {
        if (now() > giveUpAt)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

std::unique_ptr<juce::StreamingSocket> connectMixer()
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto mixer = std::make_unique<juce::StreamingSocket>();
        if (mixer->connect ("127.0.0.1", Listener::listenPort, 200))
            return mixer;
        juce::Thread::sleep (20);
    }
    return nullptr;
}

// True when a listener started now gets the port, i.e. nobody holds it.
bool aListenerGetsThePort()
{
    Listener probe;
    probe.startThread();
    juce::Thread::sleep (300);
    return probe.getResult() != Listener::cannotListen;
}

// True once the connection has ended: the peer closed it or reset it.
bool seesConnectionEnd (juce::StreamingSocket& mixer, int timeoutMs)
{
    const auto giveUpAt = now() + timeoutMs;
    char buffer[4096];
    while (now() < giveUpAt)
    {
        const auto ready = mixer.waitUntilReady (true, 50);
        if (ready < 0)
            return true;
        if (ready == 1 && mixer.read (buffer, (int) sizeof (buffer), false) <= 0)
            return true;
    }
    return false;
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
        auto listener = std::make_unique<Listener>();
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
        EXPECT_LT (now() - before, 200.0) << "round " << round;

        if (mixer != nullptr)
        {
            EXPECT_TRUE (seesConnectionEnd (*mixer, 2000)) << "round " << round;
        }
    }

    EXPECT_TRUE (aListenerGetsThePort());
}

TEST (WindowsTeardown, StoppingTheFleetServerEndsItsWaitWithinTheBoundAndFreesThePort)
{
    const auto image = writeImage (1000);
    FleetServer fleet (image, 5);
    fleet.startThread();
    ASSERT_TRUE (waitUntil ([&] { return fleet.isListening(); }, 5000));

    const auto before = now();
    fleet.stopAccepting();
    ASSERT_TRUE (waitUntil ([&] { return fleet.getResult() != -1; }, 2000));
    EXPECT_LT (now() - before, 200.0);
    EXPECT_EQ (fleet.getResult(), 0);
    EXPECT_TRUE (fleet.poll().empty());
    EXPECT_TRUE (aListenerGetsThePort());
    image.deleteFile();
}

TEST (WindowsTeardown, DestroyingATransferBlockedInASendEndsWithinTheBound)
{
    const auto image = writeImage (8 * 1024 * 1024);
    Listener listener;
    listener.startThread();
    auto mixer = connectMixer();
    ASSERT_NE (mixer, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return listener.getResult() != -1; }, 5000));
    ASSERT_EQ (listener.getResult(), 0);
    std::unique_ptr<juce::StreamingSocket> connection (listener.getConnection());

    // The mixer reads nothing: once the buffers are full the count stops
    // growing, as the send waits for room.
    auto update = std::make_unique<Update> (connection.get(), nullptr, image);
    update->startThread();
    auto sendBlocks = [&update]
    {
        const auto sent = update->getBytesSent();
        juce::Thread::sleep (300);
        return sent > 0 && update->getBytesSent() == sent;
    };
    ASSERT_TRUE (waitUntil (sendBlocks, 10000)) << "the send never blocked";
    ASSERT_EQ (update->getResult(), -1);

    const auto before = now();
    auto teardown = std::async (std::launch::async, [&update] { update.reset(); });
    const auto ended = teardown.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    const auto took = now() - before;

    // A mixer that goes away ends a send that is still blocked.
    mixer.reset();
    teardown = {};

    EXPECT_TRUE (ended) << "the teardown waited for the blocked send";
    EXPECT_LT (took, 200.0);
    image.deleteFile();
}
