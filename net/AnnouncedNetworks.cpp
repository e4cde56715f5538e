#include "net/AnnouncedNetworks.h"

#include "net/Initializer.h"

namespace
{
const uint32_t linkLocalNetwork = platform::parseIpv4 ("169.254.0.0");
const uint32_t linkLocalMask = platform::parseIpv4 ("255.255.0.0");
const uint32_t notAnAddress = 0xFFFFFFFF;

bool isLinkLocal (uint32_t address) { return (address & linkLocalMask) == linkLocalNetwork; }

bool sameNetwork (uint32_t a, uint32_t b, uint32_t netmask) { return ((a ^ b) & netmask) == 0; }

bool adapterHolds (const platform::InterfaceAddress& adapter, uint32_t peer)
{
    // A link-local address is only ever on the link of a link-local adapter:
    // a wide netmask elsewhere (a /1) does not make it reachable there.
    if (isLinkLocal (peer) || isLinkLocal (adapter.address))
        return isLinkLocal (peer) && isLinkLocal (adapter.address);

    return sameNetwork (peer, adapter.address, adapter.netmask);
}
} // namespace

AnnouncedNetworks::AnnouncedNetworks (std::vector<platform::InterfaceAddress> adaptersToUse)
    : adapters (std::move (adaptersToUse))
{
}

AnnouncedNetworks AnnouncedNetworks::of (const Initializer& initializer)
{
    return AnnouncedNetworks (initializer.getInterfaces());
}

juce::String AnnouncedNetworks::adapterFor (const juce::String& peer) const
{
    const auto peerAddress = platform::parseIpv4 (peer.toRawUTF8());

    // parseIpv4's failure value is also the limited broadcast address, which
    // no peer connects from.
    if (peerAddress == notAnAddress || peerAddress == 0)
        return {};

    for (const auto& adapter : adapters)
        if (adapterHolds (adapter, peerAddress))
            return platform::formatIpv4 (adapter.address);

    return {};
}
