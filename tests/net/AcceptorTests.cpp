// The acceptor of mixer connections on TCP port 54000, inside the test's own
// network namespace.

#include "SocketTestHelpers.h"
#include "net/Acceptor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A connection to the acceptor's port from the given loopback address, as a
// plain descriptor (-1 when it could not be made), closed when it goes.
struct PeerFrom
{
    explicit PeerFrom (const char* source)
    {
        handle = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton (AF_INET, source, &local.sin_addr);
        sockaddr_in remote {};
        remote.sin_family = AF_INET;
        remote.sin_port = htons (Acceptor::listenPort);
        ::inet_pton (AF_INET, "127.0.0.1", &remote.sin_addr);

        if (::bind (handle, reinterpret_cast<sockaddr*> (&local), sizeof (local)) != 0
            || ::connect (handle, reinterpret_cast<sockaddr*> (&remote), sizeof (remote)) != 0)
        {
            ::close (handle);
            handle = -1;
        }
    }

    ~PeerFrom()
    {
        if (handle >= 0)
            ::close (handle);
    }

    // What the peer reads until the acceptor's side closes, or the time is
    // up; closed is true when it saw the end.
    std::string readUntilEnd (int timeoutMs, bool& closed) const
    {
        std::string received;
        closed = false;
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        {
            pollfd watched { handle, POLLIN, 0 };
            if (::poll (&watched, 1, 20) <= 0)
                continue;

            char bytes[256];
            const auto got = ::recv (handle, bytes, sizeof (bytes), 0);
            if (got <= 0)
            {
                closed = true;
                break;
            }
            received.append (bytes, (size_t) got);
        }

        return received;
    }

    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (PeerFrom)
};

// True when a fresh socket can listen on the port, i.e. nobody holds it.
bool portIsFree()
{
    juce::StreamingSocket probe;
    return probe.createListener (Acceptor::listenPort);
}

// Collects what the acceptor hands over.
class Taken
{
public:
    Acceptor::MixerHandler handler()
    {
        return [this] (std::unique_ptr<juce::StreamingSocket> connection)
        {
            const std::lock_guard<std::mutex> guard (lock);
            connections.push_back (std::move (connection));
        };
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return connections.size();
    }

    // Closes what was handed over.
    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        connections.clear();
    }

private:
    std::mutex lock;
    std::vector<std::unique_ptr<juce::StreamingSocket>> connections;
};

// A peer that connects and leaves after the given time, the way a port scan
// does: with a close, or with a reset (no lingering).
void connectAndLeave (bool reset, int stayMs = 0)
{
    auto peer = nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
    ASSERT_NE (peer, nullptr);

    if (stayMs > 0)
        juce::Thread::sleep (stayMs);

    if (reset)
    {
        const linger abort { 1, 0 };
        ::setsockopt (peer->getRawSocketHandle(), SOL_SOCKET, SO_LINGER, &abort, sizeof (abort));
    }

    peer->close();
}
} // namespace

TEST (Acceptor, ListensBeforeItSaysSoAndHandsOverAProvenMixer)
{
    Taken taken;
    std::atomic<bool> portHeldWhenTold { false };
    auto acceptor = std::make_unique<Acceptor> (
        1, nettest::loopbackNetwork(), [&] { portHeldWhenTold = ! portIsFree(); }, taken.handler());
    acceptor->startThread();

    auto mixer = nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
    ASSERT_NE (mixer, nullptr);
    const auto connectedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (nettest::waitUntil ([&] { return taken.count() == 1; }, nettest::mustHappenMs));

    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - connectedAt, Acceptor::provingMs - 5.0)
        << "handed over before it proved itself";
    EXPECT_TRUE (portHeldWhenTold) << "the listening callback came before the port was held";
    ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor->getResult() != NetResult::pending; }, nettest::mustHappenMs));
    EXPECT_EQ (acceptor->getResult(), NetResult::ok) << "it stops once it has the mixers wanted";
    EXPECT_TRUE (acceptor->getLeftAddresses().isEmpty());
}

TEST (Acceptor, APeerThatLeavesAtOnceIsNoMixerAndTheWaitGoesOn)
{
    // A slow scanner that holds the connection for 40 ms is screened out too:
    // a mixer never closes before it has the length.
    struct Case
    {
        bool reset;
        int stayMs;
    };
    const Case cases[] = { { false, 0 }, { true, 0 }, { false, 40 }, { true, 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.reset ? "reset after " : "closed after ") + std::to_string (c.stayMs) + " ms");
        const auto reset = c.reset;
        Taken taken;
        Acceptor acceptor (1, nettest::loopbackNetwork(), {}, taken.handler());
        acceptor.startThread();

        connectAndLeave (reset, c.stayMs);
        ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor.getLeftAddresses().size() == 1; }, nettest::mustHappenMs));
        EXPECT_EQ (acceptor.getLeftAddresses()[0], "127.0.0.1");
        EXPECT_EQ (taken.count(), 0u);
        EXPECT_EQ (acceptor.getResult(), NetResult::pending);

        auto mixer = nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
        ASSERT_NE (mixer, nullptr);
        ASSERT_TRUE (nettest::waitUntil ([&] { return taken.count() == 1; }, nettest::mustHappenMs));
        EXPECT_EQ (acceptor.getLeftAddresses().size(), 1);
    }
}

TEST (Acceptor, ConnectionsOnProbationAreWatchedTogether)
{
    // Eight mixers at once prove themselves in one probation, not in eight
    // one after another.
    Taken taken;
    Acceptor acceptor (8, nettest::loopbackNetwork(), {}, taken.handler());
    acceptor.startThread();

    std::vector<std::unique_ptr<juce::StreamingSocket>> mixers;
    const auto firstAt = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 8; ++i)
        mixers.push_back (nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort));
    ASSERT_TRUE (nettest::waitUntil ([&] { return taken.count() == 8; }, nettest::mustHappenMs));

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - firstAt,
               4.0 * Acceptor::provingMs + nettest::loadedMachineMarginMs);
}

TEST (Acceptor, AMixerAcceptedJustAsItStopsIsClosedAndNothingLeaks)
{
    // The hook stops the acceptor between the accept and its check, so every
    // round reaches the branch where a mixer arrived just as it stopped.
    const auto descriptorsBefore = nettest::countDescriptors();
    const auto threadsBefore = nettest::countThreads();

    for (int round = 0; round < 50; ++round)
    {
        Taken taken;
        std::atomic<int> hooks { 0 };
        auto acceptor = std::make_unique<Acceptor> (5, nettest::loopbackNetwork(), std::function<void()> {}, taken.handler());
        auto* stopping = acceptor.get();
        acceptor->afterAcceptHook = [&hooks, stopping]
        {
            ++hooks;
            stopping->stopAccepting();
        };
        acceptor->startThread();

        auto mixer = nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
        ASSERT_NE (mixer, nullptr) << "round " << round;
        ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor->getResult() != NetResult::pending; },
                                         nettest::mustHappenMs))
            << "round " << round;
        acceptor.reset();

        EXPECT_EQ (hooks, 1) << "round " << round;
        EXPECT_EQ (taken.count(), 0u) << "round " << round;
        ASSERT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "round " << round;
    }

    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_TRUE (portIsFree());
}

TEST (Acceptor, StopsLeaveNoDescriptorAndNoHalfOpenMixer)
{
    // Mixers connect just as the acceptor is destroyed: queued, on probation
    // or not yet accepted, every one of them sees its connection end.
    const auto descriptorsBefore = nettest::countDescriptors();

    for (int round = 0; round < 100; ++round)
    {
        Taken taken;
        auto acceptor = std::make_unique<Acceptor> (5, nettest::loopbackNetwork(), std::function<void()> {}, taken.handler());
        acceptor->startThread();
        ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor->isListening(); }, nettest::mustHappenMs)) << "round " << round;

        std::unique_ptr<juce::StreamingSocket> mixer;
        if (round % 2 == 1)
        {
            mixer = nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
            ASSERT_NE (mixer, nullptr) << "round " << round;
            juce::Thread::sleep (round % 4 == 1 ? 0 : 30);
        }

        const auto before = juce::Time::getMillisecondCounterHiRes();
        acceptor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before,
                   nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);

        // A mixer that proved itself before the stop (a slow turn of this
        // thread) was handed over: its taker closes it.
        taken.clear();

        if (mixer != nullptr)
        {
            ASSERT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "round " << round;
        }
    }

    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
    EXPECT_TRUE (portIsFree());
}

TEST (Acceptor, PortAlreadyTakenGivesCannotListenAndAnnouncesNothing)
{
    juce::StreamingSocket other;
    ASSERT_TRUE (other.createListener (Acceptor::listenPort));

    Taken taken;
    std::atomic<bool> told { false };
    Acceptor acceptor (1, nettest::loopbackNetwork(), [&] { told = true; }, taken.handler());
    acceptor.startThread();
    ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor.getResult() != NetResult::pending; }, nettest::mustHappenMs));
    EXPECT_EQ (acceptor.getResult(), NetResult::cannotListen);
    EXPECT_FALSE (acceptor.isListening());
    EXPECT_FALSE (told);
}

TEST (Acceptor, APeerOffTheAnnouncedNetworksIsRefusedUnservedAndTheWaitGoesOn)
{
    // Only 127.0.0.2 is announced on: a peer from 127.0.0.1 is elsewhere.
    Taken taken;
    const AnnouncedNetworks only127002 ({ { platform::parseIpv4 ("127.0.0.2"), platform::parseIpv4 ("255.255.255.255") } });
    Acceptor acceptor (1, only127002, {}, taken.handler());
    acceptor.startThread();
    ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor.isListening(); }, nettest::mustHappenMs));

    const PeerFrom stranger ("127.0.0.1");
    ASSERT_GE (stranger.handle, 0);
    bool closed = false;
    EXPECT_EQ (stranger.readUntilEnd (nettest::mustHappenMs, closed), "");
    EXPECT_TRUE (closed) << "the refused peer's connection stayed open";
    EXPECT_EQ (acceptor.getRefusedAddresses(), juce::StringArray ({ "127.0.0.1" }));
    EXPECT_TRUE (acceptor.getLeftAddresses().isEmpty()) << "a refusal is not a peer that left";
    EXPECT_EQ (taken.count(), 0u);
    EXPECT_EQ (acceptor.getResult(), NetResult::pending);

    const PeerFrom mixer ("127.0.0.2");
    ASSERT_GE (mixer.handle, 0);
    ASSERT_TRUE (nettest::waitUntil ([&] { return taken.count() == 1; }, nettest::mustHappenMs));
    EXPECT_EQ (acceptor.getRefusedAddresses().size(), 1);
}
