// The acceptor of mixer connections on TCP port 54000, inside the test's own
// network namespace.

#include "SocketTestHelpers.h"
#include "net/Acceptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/socket.h>

namespace
{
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

// A peer that connects and leaves at once, the way a port scan does: with a
// close, or with a reset (no lingering).
void connectAndLeave (bool reset)
{
    auto peer = nettest::connectWithRetry ("127.0.0.1", Acceptor::listenPort);
    ASSERT_NE (peer, nullptr);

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
        1, [&] { portHeldWhenTold = ! portIsFree(); }, taken.handler());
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
    for (const auto reset : { false, true })
    {
        SCOPED_TRACE (reset ? "reset" : "closed");
        Taken taken;
        Acceptor acceptor (1, {}, taken.handler());
        acceptor.startThread();

        connectAndLeave (reset);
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
    Acceptor acceptor (8, {}, taken.handler());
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
        auto acceptor = std::make_unique<Acceptor> (5, std::function<void()> {}, taken.handler());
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
        auto acceptor = std::make_unique<Acceptor> (5, std::function<void()> {}, taken.handler());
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
    Acceptor acceptor (1, [&] { told = true; }, taken.handler());
    acceptor.startThread();
    ASSERT_TRUE (nettest::waitUntil ([&] { return acceptor.getResult() != NetResult::pending; }, nettest::mustHappenMs));
    EXPECT_EQ (acceptor.getResult(), NetResult::cannotListen);
    EXPECT_FALSE (acceptor.isListening());
    EXPECT_FALSE (told);
}
