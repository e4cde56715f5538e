#include "net/AnnouncedNetworks.h"
#include "net/Initializer.h"

#include <gtest/gtest.h>

namespace
{
// Builds an adapter entry from dotted address and netmask strings through platform::parseIpv4.
platform::InterfaceAddress adapter (const char* address, const char* netmask)
{
    return { platform::parseIpv4 (address), platform::parseIpv4 (netmask) };
}

struct PeerCase
{
    const char* name;
    std::vector<platform::InterfaceAddress> adapters;
    const char* peer;
    const char* expectedAdapter; // "" for a refused peer
};
} // namespace

TEST (AnnouncedNetworks, APeerCountsOnlyOnTheNetworkOfAnAnnouncedAdapter)
{
    const PeerCase cases[] = {
        { "same /24", { adapter ("10.50.0.1", "255.255.255.0") }, "10.50.0.23", "10.50.0.1" },
        { "routed from another /24", { adapter ("10.50.0.1", "255.255.255.0") }, "10.60.0.2", "" },
        { "just past the /24", { adapter ("10.50.0.1", "255.255.255.0") }, "10.50.1.23", "" },
        { "inside a /16", { adapter ("192.168.1.5", "255.255.0.0") }, "192.168.200.9", "192.168.1.5" },
        { "a /30's last host", { adapter ("172.16.4.1", "255.255.255.252") }, "172.16.4.2", "172.16.4.1" },
        { "past a /30", { adapter ("172.16.4.1", "255.255.255.252") }, "172.16.4.5", "" },
        { "a /32 holds only itself", { adapter ("10.9.9.9", "255.255.255.255") }, "10.9.9.10", "" },
        { "the second adapter's network",
          { adapter ("10.50.0.1", "255.255.255.0"), adapter ("192.168.7.1", "255.255.255.0") },
          "192.168.7.40",
          "192.168.7.1" },
        { "the first of two that hold it",
          { adapter ("10.0.0.1", "255.0.0.0"), adapter ("10.50.0.1", "255.255.255.0") },
          "10.50.0.9",
          "10.0.0.1" },
        { "no adapter at all", {}, "10.50.0.23", "" },
        { "link-local peer, link-local adapter",
          { adapter ("169.254.10.1", "255.255.0.0") },
          "169.254.200.7",
          "169.254.10.1" },
        { "link-local peer beyond a narrow link-local netmask",
          { adapter ("169.254.10.1", "255.255.255.0") },
          "169.254.200.7",
          "169.254.10.1" },
        { "link-local peer, no link-local adapter", { adapter ("10.50.0.1", "255.255.255.0") }, "169.254.3.3", "" },
        { "link-local peer inside a wide non-link-local network",
          { adapter ("128.0.0.1", "128.0.0.0") },
          "169.254.3.3",
          "" },
        { "other peer, link-local adapter only", { adapter ("169.254.10.1", "255.255.0.0") }, "10.50.0.23", "" },
        { "not an address", { adapter ("10.50.0.1", "255.255.255.0") }, "mixer.local", "" },
        { "empty", { adapter ("10.50.0.1", "255.255.255.0") }, "", "" },
        { "unspecified address", { adapter ("0.0.0.1", "0.0.0.0") }, "0.0.0.0", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const AnnouncedNetworks networks (c.adapters);
        EXPECT_EQ (networks.adapterFor (c.peer), juce::String (c.expectedAdapter));
        // holds must be true exactly when adapterFor names an adapter.
        EXPECT_EQ (networks.holds (c.peer), juce::String (c.expectedAdapter).isNotEmpty());
    }
}

TEST (AnnouncedNetworks, AreTheInitializersAdaptersWithout127001)
{
    const Initializer initializer (
        [] (std::vector<platform::InterfaceAddress>& out)
        {
            out = { adapter ("127.0.0.1", "255.0.0.0"), adapter ("10.50.0.1", "255.255.255.0") };
            return platform::InterfaceQuery::ok;
        });

    const auto networks = AnnouncedNetworks::of (initializer);
    EXPECT_EQ (networks.adapterFor ("10.50.0.77"), "10.50.0.1");
    EXPECT_FALSE (networks.holds ("127.0.0.5")) << "the skipped loopback must not let local peers in";
}
