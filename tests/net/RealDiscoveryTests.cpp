// Discovery on this platform's real interface query, inside the test's own
// network namespace.

#include "SocketTestHelpers.h"
#include "net/Initializer.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

TEST (RealDiscovery, OnlyTheLoopbackGivesCode9)
{
    const Initializer initializer (platform::listIpv4Interfaces);
    EXPECT_EQ (initializer.getResult(), NetResult::noInterface);
    EXPECT_EQ (initializer.getAddressCount(), 0);
}

TEST (RealDiscovery, TwoAdaptersGiveTwoPairsInThePlatformsOrder)
{
    ASSERT_TRUE (nettest::addVethPair ("zd0", "10.61.0.1/24", "zd1", "10.62.0.1/16"));

    const Initializer initializer (platform::listIpv4Interfaces);
    ASSERT_EQ (initializer.getResult(), NetResult::ok);
    ASSERT_EQ (initializer.getAddressCount(), 2);

    // The order the system itself lists its addresses in, asked apart from
    // the query under test: "N: NAME inet ADDRESS/BITS ..." a line.
    juce::ChildProcess ip;
    ASSERT_TRUE (ip.start ("ip -4 -o addr show"));
    juce::StringArray lines;
    lines.addLines (ip.readAllProcessOutput());
    std::vector<juce::String> expectedOrder;
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        const auto inet = fields.indexOf ("inet");
        if (inet >= 0 && inet + 1 < fields.size())
            if (const auto address = fields[inet + 1].upToFirstOccurrenceOf ("/", false, false); address != "127.0.0.1")
                expectedOrder.push_back (address);
    }

    ASSERT_EQ (expectedOrder.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (initializer.getAddress (i), expectedOrder[(size_t) i]);
        const auto expectedBroadcast = initializer.getAddress (i) == "10.61.0.1" ? "10.61.0.255" : "10.62.255.255";
        EXPECT_EQ (initializer.getBroadcastAddress (i), expectedBroadcast);
    }

    netns::run ("ip link del zd0");
}

TEST (RealDiscovery, MoreThan20RecordsFailTheQueryWithCode6)
{
    // With 127.0.0.1, twenty addresses on the loopback make 21 records.
    for (int i = 2; i <= 21; ++i)
        ASSERT_TRUE (netns::run ("ip addr add 127.0.0." + juce::String (i) + "/8 dev lo"));

    const Initializer tooMany (platform::listIpv4Interfaces);
    EXPECT_EQ (tooMany.getResult(), NetResult::interfaceQueryFailed);
    EXPECT_EQ (tooMany.getAddressCount(), 0);

    ASSERT_TRUE (netns::run ("ip addr del 127.0.0.21/8 dev lo"));
    const Initializer twenty (platform::listIpv4Interfaces);
    EXPECT_EQ (twenty.getResult(), NetResult::ok);
    EXPECT_EQ (twenty.getAddressCount(), 19);

    for (int i = 2; i <= 20; ++i)
        netns::run ("ip addr del 127.0.0." + juce::String (i) + "/8 dev lo");
}

// A veth end is an adapter: switched on with its peer down, it has no
// carrier (the cable is unplugged); switched off, it is not flagged (its
// sends fail instead); with both ends up it has its carrier.
TEST (RealDiscovery, AnAdapterWithoutCarrierIsFlaggedAndLosesTheFlagOnceItsPeerIsUp)
{
    ASSERT_TRUE (netns::run ("ip link add zc0 type veth peer name zc1"));
    ASSERT_TRUE (netns::run ("ip addr add 10.63.0.1/24 dev zc0"));
    const auto address = platform::parseIpv4 ("10.63.0.1");

    const auto flagOf = [address]
    {
        std::vector<platform::InterfaceAddress> listed;
        EXPECT_EQ (platform::listIpv4Interfaces (listed), platform::InterfaceQuery::ok);
        for (const auto& entry : listed)
            if (entry.address == address)
                return std::string (entry.noCarrier ? "unplugged" : "not flagged");
        return std::string ("missing");
    };

    struct Step
    {
        const char* command;
        const char* expected;
    };
    const Step steps[] = {
        { "ip link set zc0 down", "not flagged" },
        { "ip link set zc0 up", "unplugged" },
        { "ip link set zc1 up", "not flagged" },
        { "ip link set zc1 down", "unplugged" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.command);
        ASSERT_TRUE (netns::run (step.command));
        // The carrier follows the peer within moments, not at once.
        EXPECT_TRUE (nettest::waitUntil ([&] { return flagOf() == step.expected; }, nettest::mustHappenMs))
            << flagOf();
    }

    netns::run ("ip link del zc0");
}
