// The presence broadcaster on real sockets, inside the test's own network
// namespace.

#include "SocketTestHelpers.h"
#include "net/Broadcast.h"
#include "net/Initializer.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// An Initializer whose interfaces are the given address/netmask pairs.
std::unique_ptr<Initializer> initializerWith (std::vector<std::pair<const char*, const char*>> interfaces)
{
    return std::make_unique<Initializer> (
        [interfaces] (std::vector<platform::InterfaceAddress>& out)
        {
            for (const auto& [address, netmask] : interfaces)
                out.push_back ({ platform::parseIpv4 (address), platform::parseIpv4 (netmask) });
            return platform::InterfaceQuery::ok;
        });
}

juce::MemoryBlock blockOf (const Broadcast::Announcement& announcement)
{
    return juce::MemoryBlock (announcement.data(), announcement.size());
}

bool waitForResult (const Broadcast& broadcast, int timeoutMs)
{
    return nettest::waitUntil ([&] { return broadcast.getResult() != NetResult::pending; }, timeoutMs);
}

// Gives every UDP socket of this process bound to the announcement port the
// smallest send buffer the system allows; returns how many it found.
int shrinkSendBuffersOfAnnouncementSockets()
{
    int found = 0;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        const auto descriptor = std::stoi (entry.path().filename().string());
        sockaddr_in address {};
        socklen_t length = sizeof (address);
        int type = 0;
        socklen_t typeLength = sizeof (type);

        if (::getsockname (descriptor, (sockaddr*) &address, &length) != 0 || address.sin_family != AF_INET
            || ntohs (address.sin_port) != Broadcast::announcementPort
            || ::getsockopt (descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM)
            continue;

        const int smallest = 1;
        if (::setsockopt (descriptor, SOL_SOCKET, SO_SNDBUF, &smallest, sizeof (smallest)) == 0)
            ++found;
    }

    return found;
}

// True while some thread of this process waits in the kernel for room in a
// socket's send buffer.
bool someThreadWaitsForSendBufferRoom()
{
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stack = task.getChildFile ("stack").loadFileAsString();
        if (stack.contains ("sock_alloc_send") || stack.contains ("wait_for_wmem"))
            return true;
    }

    return false;
}
} // namespace

TEST (Broadcast, AnnouncesToTheDirectedBroadcastAddressFromPort56000)
{
    ASSERT_TRUE (nettest::addVethPair ("zb0", "10.63.0.1/24", "zb1", "10.63.0.2/24"));
    nettest::UdpReceiver receiver ("", Broadcast::announcementPort);
    ASSERT_TRUE (receiver.isBound());

    auto initializer = initializerWith ({ { "10.63.0.1", "255.255.255.0" } });
    ASSERT_EQ (initializer->getBroadcastAddress (0), "10.63.0.255");
    Broadcast broadcast (initializer.get());
    broadcast.startThread();

    const auto datagram = receiver.receive (nettest::mustHappenMs);
    ASSERT_TRUE (datagram.has_value());
    EXPECT_EQ (datagram->bytes, blockOf ({ 0x20, 0x00, 0xD2, 0xF0, 0x0A, 0x3F, 0x00, 0x01 }));
    EXPECT_EQ (datagram->sender, "10.63.0.1");
    EXPECT_EQ (datagram->senderPort, Broadcast::announcementPort);

    broadcast.stopThread (-1);
    EXPECT_EQ (broadcast.getResult(), NetResult::ok);
    netns::run ("ip link del zb0");
}

TEST (Broadcast, EveryPassAnnouncesEachInterfaceItsOwnAddressAbout100msApart)
{
    // The whole of 127.0.0.0/8 is local. A /32 netmask makes the broadcast address the interface's own, so each
    // receiver gets exactly one copy per pass.
    nettest::UdpReceiver first ("127.0.0.2", Broadcast::announcementPort);
    nettest::UdpReceiver second ("127.0.0.3", Broadcast::announcementPort);
    ASSERT_TRUE (first.isBound() && second.isBound());

    auto initializer = initializerWith ({ { "127.0.0.2", "255.255.255.255" }, { "127.0.0.3", "255.255.255.255" } });
    Broadcast broadcast (initializer.get());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    broadcast.startThread();
    juce::Thread::sleep (1000); // the passes are counted over however long it really ran
    broadcast.stopThread (-1);
    const auto ran = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ (broadcast.getResult(), NetResult::ok);

    // Counted from the receive queues, not timed on arrival: a test thread
    // kept from running lets datagrams pile up, but cannot change their number.
    const auto countPasses = [] (nettest::UdpReceiver& receiver, const char* address)
    {
        int passes = 0;
        for (; auto datagram = receiver.receive (0); ++passes)
            EXPECT_EQ (datagram->bytes, blockOf (Broadcast::buildAnnouncement (address)));
        return passes;
    };
    const auto passes = countPasses (first, "127.0.0.2");
    EXPECT_EQ (countPasses (second, "127.0.0.3"), passes) << "every pass covers every interface";

    // Loosely: the period is a 100 ms wait plus one pass. The run holds the
    // intervals between the passes and part of one more.
    ASSERT_GE (passes, 2);
    const auto meanInterval = ran / (passes - 1);
    EXPECT_GT (meanInterval, 70.0) << passes << " passes in " << ran << " ms";
    EXPECT_LT (meanInterval, 250.0) << passes << " passes in " << ran << " ms";
}

TEST (Broadcast, StopRequestDuringSetUpEndsWith0BeforeAnythingIsSent)
{
    nettest::UdpReceiver receiver ("127.0.0.2", Broadcast::announcementPort);
    ASSERT_TRUE (receiver.isBound());

    auto initializer = initializerWith ({ { "127.0.0.2", "255.255.255.255" } });
    Broadcast broadcast (initializer.get());

    // The request is there before the body runs, as when the stop arrives
    // while the sockets are being set up.
    broadcast.signalThreadShouldExit();
    broadcast.run();

    EXPECT_EQ (broadcast.getResult(), NetResult::ok);
    EXPECT_FALSE (receiver.receive (300).has_value());
}

TEST (Broadcast, StopRequestDuringTheWaitEndsItAtOnce)
{
    // Stopped just after a pass, a broadcaster that slept its wait out would
    // take nearly the whole period to end; woken, it ends at once. A loaded
    // machine can hold up any one stop, so the fastest of three counts.
    auto fastest = std::numeric_limits<double>::max();

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        SCOPED_TRACE (attempt);
        nettest::UdpReceiver receiver ("127.0.0.2", Broadcast::announcementPort);
        auto initializer = initializerWith ({ { "127.0.0.2", "255.255.255.255" } });
        Broadcast broadcast (initializer.get());
        broadcast.startThread();
        ASSERT_TRUE (receiver.receive (nettest::mustHappenMs).has_value());

        const auto before = juce::Time::getMillisecondCounterHiRes();
        broadcast.stopThread (-1);
        fastest = std::min (fastest, juce::Time::getMillisecondCounterHiRes() - before);

        EXPECT_EQ (broadcast.getResult(), NetResult::ok);
        while (receiver.receive (0).has_value()) // at most a datagram already in flight
            ;
        EXPECT_FALSE (receiver.receive (300).has_value());
    }

    EXPECT_LT (fastest, Broadcast::periodMs / 2.0);
}

TEST (Broadcast, AnAdapterThatCannotSendIsLeftOutAndTheOthersGoOn)
{
    // No route leads to 10.99.0.255 in this namespace, so sending there
    // fails; wherever that adapter stands among the others, first, between
    // them or last, the others go on announcing.
    for (const size_t failingAt : { 0u, 1u, 2u })
    {
        SCOPED_TRACE ("the failing adapter at " + std::to_string (failingAt));
        nettest::UdpReceiver first ("127.0.0.2", Broadcast::announcementPort);
        nettest::UdpReceiver second ("127.0.0.3", Broadcast::announcementPort);

        std::vector<std::pair<const char*, const char*>> interfaces { { "127.0.0.2", "255.255.255.255" },
                                                                      { "127.0.0.3", "255.255.255.255" } };
        interfaces.insert (interfaces.begin() + (std::ptrdiff_t) failingAt, { "10.99.0.1", "255.255.255.0" });
        auto initializer = initializerWith (interfaces);
        Broadcast broadcast (initializer.get());
        broadcast.startThread();

        for (int pass = 0; pass < 3; ++pass)
        {
            EXPECT_TRUE (first.receive (nettest::mustHappenMs).has_value()) << "pass " << pass;
            EXPECT_TRUE (second.receive (nettest::mustHappenMs).has_value()) << "pass " << pass;
        }

        EXPECT_EQ (broadcast.getResult(), NetResult::pending);
        const auto adapters = broadcast.getAdapters();
        ASSERT_EQ (adapters.size(), 3u);
        for (size_t i = 0; i < adapters.size(); ++i)
        {
            EXPECT_EQ (adapters[i].address, juce::String (interfaces[i].first));
            EXPECT_EQ (adapters[i].state, i == failingAt ? Broadcast::AdapterState::cannotSend
                                                         : Broadcast::AdapterState::announcing)
                << adapters[i].address;
        }
    }
}

TEST (Broadcast, AnAdapterWithoutCarrierIsNotSentOnAndAnnouncesOnceItsCableIsIn)
{
    // The lister answers the carrier this test sets; the adapter is an
    // address on the loopback, where the receiver sees what is sent.
    nettest::UdpReceiver receiver ("127.0.0.2", Broadcast::announcementPort);
    auto cablePulled = std::make_shared<std::atomic<bool>> (true);
    Initializer initializer (
        [cablePulled] (std::vector<platform::InterfaceAddress>& out)
        {
            platform::InterfaceAddress entry { platform::parseIpv4 ("127.0.0.2"), platform::parseIpv4 ("255.255.255.255") };
            entry.noCarrier = cablePulled->load();
            out.push_back (entry);
            return platform::InterfaceQuery::ok;
        });
    Broadcast broadcast (&initializer);
    broadcast.startThread();

    const auto stateIs = [&broadcast] (Broadcast::AdapterState expected)
    { return nettest::waitUntil ([&] { return broadcast.getAdapters().at (0).state == expected; }, nettest::mustHappenMs); };

    for (int plugging = 0; plugging < 2; ++plugging)
    {
        SCOPED_TRACE ("plugged in " + std::to_string (plugging) + " times before");
        ASSERT_TRUE (stateIs (Broadcast::AdapterState::noCarrier));
        while (receiver.receive (0).has_value()) // at most a datagram sent before the cable was pulled
            ;
        EXPECT_FALSE (receiver.receive (3 * Broadcast::periodMs).has_value()) << "sent on without a carrier";
        EXPECT_EQ (broadcast.getResult(), NetResult::pending) << "a missing cable ended the wait";

        cablePulled->store (false);
        const auto announcement = receiver.receive (nettest::mustHappenMs);
        ASSERT_TRUE (announcement.has_value()) << "nothing sent once the cable was in";
        EXPECT_EQ (announcement->bytes, blockOf (Broadcast::buildAnnouncement ("127.0.0.2")));
        EXPECT_TRUE (stateIs (Broadcast::AdapterState::announcing));

        cablePulled->store (true);
    }

    broadcast.stopThread (-1);
    EXPECT_EQ (broadcast.getResult(), NetResult::ok);
}

TEST (Broadcast, NoAdapterLeftToAnnounceOnEndsWith4)
{
    // Both fail to send: one has no route, one is a switched-off adapter
    // that keeps its address.
    ASSERT_TRUE (netns::run ("ip link add zd0 type veth peer name zd1"));
    ASSERT_TRUE (netns::run ("ip addr add 10.98.0.1/24 dev zd0"));
    auto initializer = initializerWith ({ { "10.99.0.1", "255.255.255.0" }, { "10.98.0.1", "255.255.255.0" } });
    Broadcast broadcast (initializer.get());
    broadcast.startThread();

    ASSERT_TRUE (waitForResult (broadcast, nettest::mustHappenMs));
    EXPECT_EQ (broadcast.getResult(), NetResult::cannotAnnounce);
    for (const auto& adapter : broadcast.getAdapters())
        EXPECT_EQ (adapter.state, Broadcast::AdapterState::cannotSend) << adapter.address;
    netns::run ("ip link del zd0");
}

TEST (Broadcast, SocketThatCannotBeCreatedEndsWith2BeforeAnythingIsSent)
{
    nettest::UdpReceiver receiver ("127.0.0.2", Broadcast::announcementPort);
    auto initializer = initializerWith ({ { "127.0.0.2", "255.255.255.255" }, { "127.0.0.3", "255.255.255.255" } });

    const auto setUpWithoutDescriptors = [&initializer]
    {
        Broadcast broadcast (initializer.get());

        // Use up every descriptor the child may have; the sockets come in run().
        const rlimit limit { 64, 64 };
        if (setrlimit (RLIMIT_NOFILE, &limit) != 0)
            std::_Exit (100);
        while (dup (0) >= 0)
            ;
        broadcast.run();
        std::_Exit (broadcast.getResult() == NetResult::cannotSetUpAnnouncement ? 0 : 1);
    };

    EXPECT_EXIT (setUpWithoutDescriptors(), ::testing::ExitedWithCode (0), "");
    EXPECT_FALSE (receiver.receive (200).has_value());
}

TEST (Broadcast, WithoutInterfacesItOnlyWaitsUntilStopped)
{
    auto initializer = initializerWith ({});
    ASSERT_EQ (initializer->getAddressCount(), 0);
    Broadcast broadcast (initializer.get());
    broadcast.startThread();

    juce::Thread::sleep (250);
    EXPECT_EQ (broadcast.getResult(), NetResult::pending);
    broadcast.stopThread (-1);
    EXPECT_EQ (broadcast.getResult(), NetResult::ok);
}

TEST (Broadcast, DestroyingARunningBroadcasterStopsItsThreadAndSending)
{
    nettest::UdpReceiver receiver ("127.0.0.2", Broadcast::announcementPort);
    auto initializer = initializerWith ({ { "127.0.0.2", "255.255.255.255" } });

    const auto threadsBefore = nettest::countThreads();
    auto broadcast = std::make_unique<Broadcast> (initializer.get());
    broadcast->startThread();
    ASSERT_TRUE (receiver.receive (nettest::mustHappenMs).has_value());
    EXPECT_EQ (nettest::countThreads(), threadsBefore + 1);

    broadcast.reset();
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    while (receiver.receive (0).has_value())
        ;
    EXPECT_FALSE (receiver.receive (300).has_value());
}

TEST (Broadcast, DestroyingItWhileASendBlocksEndsWithin200ms)
{
    // An adapter that takes nothing: a queue that lets one byte out per
    // second holds every announcement, and with the smallest send buffer the
    // broadcaster's next send waits for room that never comes.
    ASSERT_TRUE (nettest::addVethPair ("zs0", "10.66.0.1/24", "zs1", "10.66.0.2/24"));
    ASSERT_TRUE (netns::run ("tc qdisc add dev zs0 root tbf rate 8bit burst 1600 limit 100000000"));
    auto initializer = initializerWith ({ { "10.66.0.1", "255.255.255.0" } });

    const auto threadsBefore = nettest::countThreads();
    auto broadcast = std::make_unique<Broadcast> (initializer.get());
    broadcast->startThread();
    ASSERT_TRUE (
        nettest::waitUntil ([] { return shrinkSendBuffersOfAnnouncementSockets() == 1; }, nettest::mustHappenMs));
    ASSERT_TRUE (nettest::waitUntil (someThreadWaitsForSendBufferRoom, nettest::mustHappenMs))
        << "the send never blocked";
    EXPECT_EQ (broadcast->getResult(), NetResult::pending);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    auto teardown = std::async (std::launch::async, [&broadcast] { broadcast.reset(); });
    const auto ended = teardown.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;

    // Without its queue the adapter takes the announcements again, which
    // frees a send that is still blocked.
    netns::run ("ip link del zs0");
    teardown = {};

    EXPECT_TRUE (ended) << "the teardown waited for the blocked send";
    EXPECT_LT (took, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
}
