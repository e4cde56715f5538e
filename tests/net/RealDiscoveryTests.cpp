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
