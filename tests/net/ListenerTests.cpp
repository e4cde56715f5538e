// The connection listener on TCP port 54000, inside the test's own network
// namespace.

#include "SocketTestHelpers.h"
#include "net/Listener.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

namespace
{
// -1 means the listener is still waiting for a client; any other value is its final result.
bool waitForResult (const Listener& listener, int timeoutMs)
{
    return nettest::waitUntil ([&] { return listener.getResult() != -1; }, timeoutMs);
}

// True when a fresh socket can listen on the port, i.e. nobody holds it.
// Only for moments when no Listener may be starting: the probe takes the port.
bool portIsFree()
{
    // The probe is a local, so the port is released again when the function returns.
    juce::StreamingSocket probe;
    return probe.createListener (Listener::listenPort);
}

// True when some socket listens on the port; takes nothing.
bool someoneListens()
{
    // /proc/net/tcp writes ports as uppercase hexadecimal, so the port is converted the same way
    // before matching.
    const auto port = juce::String::toHexString (Listener::listenPort).toUpperCase();
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/net/tcp").loadFileAsString());

    for (const auto& line : lines)
    {
        // Splits each line on whitespace; fields[1] holds the local address:port and fields[3] the
        // socket state.
        auto fields = juce::StringArray::fromTokens (line, true);
        fields.removeEmptyStrings();
        if (fields.size() > 3 && fields[1].endsWith (":" + port) && fields[3] == "0A")
            return true;
    }

    return false;
}
} // namespace

TEST (Listener, AcceptsTheFirstClientOnAnyLocalAddressAndHandsTheConnectionOver)
{
    ASSERT_TRUE (nettest::addVethPair ("zl0", "10.64.0.1/24", "zl1", "10.64.0.2/24"));

    const AnnouncedNetworks loopbackAndVeth ({ { platform::parseIpv4 ("127.0.0.2"), platform::parseIpv4 ("255.0.0.0") },
                                               { platform::parseIpv4 ("10.64.0.1"), platform::parseIpv4 ("255.255.255.0") } });

    for (const auto* address : { "127.0.0.1", "127.0.0.2", "10.64.0.1" })
    {
        SCOPED_TRACE (address);
        // Counted before the listener starts, to show its thread is gone after destruction.
        const auto threadsBefore = nettest::countThreads();
        auto listener = std::make_unique<Listener> (loopbackAndVeth);
        // Nothing is handed over before a client has connected.
        EXPECT_EQ (listener->getConnection(), nullptr);
        listener->startThread();

        auto client = nettest::connectWithRetry (address, Listener::listenPort);
        ASSERT_NE (client, nullptr);
        ASSERT_TRUE (waitForResult (*listener, nettest::mustHappenMs));
        ASSERT_EQ (listener->getResult(), 0);

        // getConnection() passes ownership of the accepted socket to the caller, who must now
        // delete it.
        std::unique_ptr<juce::StreamingSocket> connection (listener->getConnection());
        ASSERT_NE (connection, nullptr);
        EXPECT_TRUE (connection->isConnected());

        // Destroying the listener leaves the handed-over connection open.
        listener.reset();
        EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
        // The handed-over socket still carries bytes to the client after the listener and its
        // thread are gone.
        ASSERT_EQ (connection->write ("ZRV", 3), 3);
        EXPECT_EQ (nettest::readExactly (*client, 3, nettest::mustHappenMs), juce::MemoryBlock ("ZRV", 3));
    }

    // Deletes the veth pair added at the start.
    netns::run ("ip link del zl0");
}

TEST (Listener, ClosesAConnectionThatNobodyTookOver)
{
    // A cancel can meet the mixer's connect: the accepted socket must not
    // outlive the listener unowned.
    auto listener = std::make_unique<Listener> (nettest::loopbackNetwork());
    listener->startThread();
    auto client = nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
    ASSERT_NE (client, nullptr);
    ASSERT_TRUE (waitForResult (*listener, nettest::mustHappenMs));
    ASSERT_EQ (listener->getResult(), 0);

    // The accepted connection was never taken, so destroying the listener has to close it.
    listener.reset();

    char byte = 0;
    // The test recognises the closed connection by the socket becoming ready and then reading 0
    // bytes.
    ASSERT_EQ (client->waitUntilReady (true, nettest::mustHappenMs), 1);
    EXPECT_EQ (client->read (&byte, 1, false), 0) << "the client should see the connection closed";
}

TEST (Listener, HandsTheConnectionOverOnlyOnce)
{
    Listener listener (nettest::loopbackNetwork());
    listener.startThread();
    auto client = nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
    ASSERT_NE (client, nullptr);
    ASSERT_TRUE (waitForResult (listener, nettest::mustHappenMs));

    std::unique_ptr<juce::StreamingSocket> connection (listener.getConnection());
    EXPECT_NE (connection, nullptr);
    // A second call finds nothing left to hand over.
    EXPECT_EQ (listener.getConnection(), nullptr);
}

TEST (Listener, WaitsWithoutTimeOutAndDestructionEndsTheWait)
{
    const auto threadsBefore = nettest::countThreads();
    auto listener = std::make_unique<Listener> (nettest::loopbackNetwork());
    listener->startThread();
    // Waits on /proc rather than portIsFree(), whose probe would take the port from the starting
    // listener.
    ASSERT_TRUE (nettest::waitUntil (someoneListens, nettest::mustHappenMs));

    // With no client for 300 ms the result is still -1, since the wait has no timeout. Exactly one
    // extra thread, the listener's, is running.
    juce::Thread::sleep (300);
    EXPECT_EQ (listener->getResult(), -1);
    EXPECT_EQ (nettest::countThreads(), threadsBefore + 1);

    // Destruction must end the blocking wait within the promised teardown time plus a margin for a
    // busy machine.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    listener.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before,
               nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    // The probe may take the port now that no listener exists.
    EXPECT_TRUE (portIsFree());
}

TEST (Listener, CancelsLeaveNoDescriptorAndNoHalfOpenMixer)
{
    // Every other round a mixer connects just as the wait is cancelled: the
    // listener either took it or had it queued, and either way it must end.
    const auto descriptorsBefore = nettest::countDescriptors();

    // 200 rounds, so a connect racing the cancel is met at many different moments.
    for (int round = 0; round < 200; ++round)
    {
        auto listener = std::make_unique<Listener> (nettest::loopbackNetwork());
        listener->startThread();
        ASSERT_TRUE (nettest::waitUntil (someoneListens, nettest::mustHappenMs)) << "round " << round;

        std::unique_ptr<juce::StreamingSocket> mixer;
        if (round % 2 == 1)
        {
            mixer = nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
            ASSERT_NE (mixer, nullptr) << "round " << round;
        }

        listener.reset();

        if (mixer != nullptr)
        {
            ASSERT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "round " << round;
        }
    }

    // Every socket accepted or queued over all rounds must have been closed.
    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
}

TEST (Listener, DestructionRightAfterTheStartNeverHangs)
{
    // Races the destructor against the thread's set-up at varied moments.
    const auto threadsBefore = nettest::countThreads();
    for (int round = 0; round < 30; ++round)
    {
        auto listener = std::make_unique<Listener> (nettest::loopbackNetwork());
        listener->startThread();
        // round % 3 picks the delay before destruction: none, a yield, or 1 ms.
        if (round % 3 == 1)
            juce::Thread::yield();
        if (round % 3 == 2)
            juce::Thread::sleep (1);
        listener.reset();
        ASSERT_TRUE (nettest::threadCountSettlesAt (threadsBefore)) << "round " << round;
    }

    // No leftover thread from the 30 rounds may still hold the port.
    EXPECT_TRUE (portIsFree());
}

TEST (Listener, PortAlreadyTakenGivesCode1)
{
    juce::StreamingSocket other;
    // Another socket holds the port before the listener starts.
    ASSERT_TRUE (other.createListener (Listener::listenPort));

    Listener listener (nettest::loopbackNetwork());
    listener.startThread();
    ASSERT_TRUE (waitForResult (listener, nettest::mustHappenMs));
    // The listener reports cannotListen instead of waiting, and has no connection to hand over.
    EXPECT_EQ (listener.getResult(), Listener::cannotListen);
    EXPECT_EQ (listener.getConnection(), nullptr);
}
