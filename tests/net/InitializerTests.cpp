#include "net/Initializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
// Parses both dotted strings with parseIpv4 and builds the entry in address, netmask order.
platform::InterfaceAddress interfaceOf (const char* address, const char* netmask)
{
    return { platform::parseIpv4 (address), platform::parseIpv4 (netmask) };
}

// The lambda captures the list and status by value, so the initializer may call it any number of
// times. It fills the output even when the status reports a failure, which lets tests check that a
// failed query's entries are ignored.
Initializer::InterfaceLister listerOf (std::vector<platform::InterfaceAddress> list,
                                       platform::InterfaceQuery status = platform::InterfaceQuery::ok)
{
    return [list, status] (std::vector<platform::InterfaceAddress>& out)
    {
        out = list;
        return status;
    };
}

// Reads every kept address through the indexed accessor, from 0 to getAddressCount() - 1, as plain
// strings that compare directly with the expected texts.
std::vector<std::string> addressesOf (const Initializer& initializer)
{
    std::vector<std::string> texts;
    for (int i = 0; i < initializer.getAddressCount(); ++i)
        texts.push_back (initializer.getAddress (i).toStdString());
    return texts;
}

// Same walk over the broadcast addresses; both lists share one count.
std::vector<std::string> broadcastsOf (const Initializer& initializer)
{
    std::vector<std::string> texts;
    for (int i = 0; i < initializer.getAddressCount(); ++i)
        texts.push_back (initializer.getBroadcastAddress (i).toStdString());
    return texts;
}

// One table row: interfaces is what the lister returns, and the three expected fields describe the
// initializer afterwards.
struct DiscoveryCase
{
    const char* name;
    std::vector<platform::InterfaceAddress> interfaces;
    NetResult expectedResult;
    std::vector<std::string> expectedAddresses;
    std::vector<std::string> expectedBroadcasts;
};
} // namespace

TEST (Initializer, DiscoveryKeepsEveryInterfaceButExactly127001InPlatformOrder)
{
    const DiscoveryCase cases[] = {
        { "worked example /24",
          { interfaceOf ("127.0.0.1", "255.0.0.0"), interfaceOf ("192.168.1.5", "255.255.255.0") },
          NetResult::ok,
          { "192.168.1.5" },
          { "192.168.1.255" } },
        { "worked example /16",
          { interfaceOf ("192.168.1.5", "255.255.0.0") },
          NetResult::ok,
          { "192.168.1.5" },
          { "192.168.255.255" } },
        { "/32 broadcasts to itself",
          { interfaceOf ("10.1.2.3", "255.255.255.255") },
          NetResult::ok,
          { "10.1.2.3" },
          { "10.1.2.3" } },
        { "/0 broadcasts to all", { interfaceOf ("10.1.2.3", "0.0.0.0") }, NetResult::ok, { "10.1.2.3" }, { "255.255.255.255" } },
        { "odd mask /27", { interfaceOf ("172.16.5.70", "255.255.255.224") }, NetResult::ok, { "172.16.5.70" }, { "172.16.5.95" } },
        { "127.0.0.2 is kept, other 127/8 too",
          { interfaceOf ("127.0.0.2", "255.0.0.0"), interfaceOf ("127.0.0.1", "255.0.0.0"),
            interfaceOf ("127.1.0.1", "255.255.0.0") },
          NetResult::ok,
          { "127.0.0.2", "127.1.0.1" },
          { "127.255.255.255", "127.1.255.255" } },
        { "platform order kept, loopback in the middle",
          { interfaceOf ("192.168.1.5", "255.255.255.0"), interfaceOf ("127.0.0.1", "255.0.0.0"),
            interfaceOf ("10.0.0.7", "255.0.0.0"), interfaceOf ("172.20.0.1", "255.255.0.0") },
          NetResult::ok,
          { "192.168.1.5", "10.0.0.7", "172.20.0.1" },
          { "192.168.1.255", "10.255.255.255", "172.20.255.255" } },
        { "texts have no leading zeros",
          { interfaceOf ("10.0.0.9", "255.255.255.0") },
          NetResult::ok,
          { "10.0.0.9" },
          { "10.0.0.255" } },
        { "only the loopback", { interfaceOf ("127.0.0.1", "255.0.0.0") }, NetResult::noInterface, {}, {} },
        { "loopback twice",
          { interfaceOf ("127.0.0.1", "255.0.0.0"), interfaceOf ("127.0.0.1", "255.255.255.255") },
          NetResult::noInterface,
          {},
          {} },
        { "empty list", {}, NetResult::noInterface, {}, {} },
    };

    for (const auto& c : cases)
    {
        // Tags any failure below with the case name.
        SCOPED_TRACE (c.name);
        // Discovery runs in the constructor, so the results are there as soon as the object
        // exists.
        const Initializer initializer (listerOf (c.interfaces));

        EXPECT_EQ (initializer.getResult(), c.expectedResult);
        EXPECT_EQ (addressesOf (initializer), c.expectedAddresses);
        EXPECT_EQ (broadcastsOf (initializer), c.expectedBroadcasts);
    }
}

TEST (Initializer, QueryFailuresGiveTheirCodesAndEmptyLists)
{
    struct Case
    {
        platform::InterfaceQuery status;
        NetResult expected;
    };
    // Each failure status of the query maps to its own NetResult.
    const Case cases[] = {
        { platform::InterfaceQuery::cannotOpen, NetResult::cannotQueryInterfaces },
        { platform::InterfaceQuery::queryFailed, NetResult::interfaceQueryFailed },
    };

    // A lister that reports a failure but left entries behind must not have them used.
    const std::vector<platform::InterfaceAddress> leftovers { interfaceOf ("192.168.1.5", "255.255.255.0") };

    for (const auto& c : cases)
    {
        // The lister returns the leftover entry together with the failing status.
        const Initializer initializer (listerOf (leftovers, c.status));
        EXPECT_EQ (initializer.getResult(), c.expected);
        // No address from a failed query may be kept.
        EXPECT_EQ (initializer.getAddressCount(), 0);
    }
}

TEST (Initializer, FindInterfacesClearsListsThatAreNotEmpty)
{
    // Both lists start filled, with different lengths, to show that findInterfaces replaces their
    // contents rather than appending.
    std::vector<juce::String> addresses { "1.2.3.4" }, broadcasts { "1.2.3.255", "x" };
    const auto code =
        Initializer::findInterfaces (listerOf ({ interfaceOf ("10.0.0.7", "255.0.0.0") }), addresses, broadcasts);

    EXPECT_EQ (code, NetResult::ok);
    EXPECT_EQ (addresses, std::vector<juce::String> { "10.0.0.7" });
    EXPECT_EQ (broadcasts, std::vector<juce::String> { "10.255.255.255" });
}

TEST (Initializer, AccessorsPastTheEndThrowOutOfRange)
{
    const Initializer initializer (listerOf ({ interfaceOf ("10.0.0.7", "255.0.0.0") }));
    ASSERT_EQ (initializer.getAddressCount(), 1);

    EXPECT_EQ (initializer.getAddress (0), "10.0.0.7");
    // Index 1 is one past the end; -1 below checks the lower bound too.
    EXPECT_THROW (initializer.getAddress (1), std::out_of_range);
    EXPECT_THROW (initializer.getBroadcastAddress (1), std::out_of_range);
    EXPECT_THROW (initializer.getAddress (-1), std::out_of_range);

    // With no interfaces, even index 0 is out of range.
    const Initializer empty (listerOf ({}));
    EXPECT_THROW (empty.getAddress (0), std::out_of_range);
    EXPECT_THROW (empty.getBroadcastAddress (0), std::out_of_range);
}

// The carriers are matched to the kept adapters by address, in the kept
// order, whatever order the fresh list has; what the fresh list no longer
// holds, or an empty list from a failed query, flags nothing.
TEST (Initializer, UnpluggedAdaptersAreFoundByAddressInTheFreshList)
{
    // Copies an ordinary entry and marks it as having no carrier.
    const auto unplugged = [] (const char* address, const char* netmask)
    {
        auto entry = interfaceOf (address, netmask);
        entry.noCarrier = true;
        return entry;
    };
    const std::vector<platform::InterfaceAddress> kept { interfaceOf ("10.1.0.1", "255.255.255.0"),
                                                         interfaceOf ("10.2.0.1", "255.255.0.0"),
                                                         interfaceOf ("192.168.7.3", "255.255.255.0") };

    struct Case
    {
        const char* name;
        std::vector<platform::InterfaceAddress> listed;
        std::vector<bool> expected;
    };
    // Each expected vector has one flag per kept adapter, in kept order, however many entries the
    // fresh list holds.
    const Case cases[] = {
        { "every cable in", kept, { false, false, false } },
        { "the middle one unplugged",
          { kept[0], unplugged ("10.2.0.1", "255.255.0.0"), kept[2] },
          { false, true, false } },
        { "listed in another order",
          { unplugged ("192.168.7.3", "255.255.255.0"), kept[1], unplugged ("10.1.0.1", "255.255.255.0") },
          { true, false, true } },
        { "one no longer listed", { kept[0], unplugged ("10.2.0.1", "255.255.0.0") }, { false, true, false } },
        { "an unplugged stranger", { unplugged ("10.9.0.1", "255.255.255.0") }, { false, false, false } },
        { "a failed query", {}, { false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Initializer::unpluggedAmong (kept, c.listed), c.expected);
    }
}

// The initializer reads the carriers again through its own lister, so a
// cable plugged in after the adapters were found is seen.
TEST (Initializer, ReadsTheCarriersAgainThroughItsLister)
{
    // Shared, so the test can change the cable state after the lister has been copied into the
    // initializer.
    auto cablePulled = std::make_shared<bool> (true);
    const Initializer initializer (
        [cablePulled] (std::vector<platform::InterfaceAddress>& out)
        {
            out = { interfaceOf ("127.0.0.1", "255.0.0.0"), interfaceOf ("10.1.0.1", "255.255.255.0"),
                    interfaceOf ("10.2.0.1", "255.255.255.0") };
            out[2].noCarrier = *cablePulled;
            return platform::InterfaceQuery::ok;
        });

    // Each readUnplugged() call queries the lister again, so the second flag follows the cable
    // state at that moment.
    EXPECT_EQ (initializer.readUnplugged(), (std::vector<bool> { false, true }));
    *cablePulled = false;
    EXPECT_EQ (initializer.readUnplugged(), (std::vector<bool> { false, false }));
}
