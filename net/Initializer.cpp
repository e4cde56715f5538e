#include "net/Initializer.h"

#include <algorithm>
#include <utility>

namespace
{
uint32_t directedBroadcast (const platform::InterfaceAddress& entry) { return entry.address | ~entry.netmask; }
} // namespace

Initializer::Initializer (InterfaceLister listerToUse) : lister (std::move (listerToUse))
{
    result = findInterfaces (lister, addresses, broadcastAddresses, interfaces);
}

std::vector<bool> Initializer::readUnplugged() const
{
    std::vector<platform::InterfaceAddress> listed;

    // A lister may have filled part of the list before failing, so the list is emptied and nothing
    // is flagged.
    if (! lister || lister (listed) != platform::InterfaceQuery::ok)
        listed.clear();

    return unpluggedAmong (interfaces, listed);
}

std::vector<bool> Initializer::unpluggedAmong (const std::vector<platform::InterfaceAddress>& kept,
                                               const std::vector<platform::InterfaceAddress>& listed)
{
    std::vector<bool> unplugged;

    for (const auto& adapter : kept)
    {
        // Matches by address, not by position, since the new list may differ in order or length;
        // the first match wins.
        const auto same = std::find_if (listed.begin(), listed.end(),
                                        [&adapter] (const auto& entry) { return entry.address == adapter.address; });
        unplugged.push_back (same != listed.end() && same->noCarrier);
    }

    return unplugged;
}

juce::String Initializer::getAddress (int index) const { return addresses.at ((size_t) index); }

juce::String Initializer::getBroadcastAddress (int index) const { return broadcastAddresses.at ((size_t) index); }

NetResult Initializer::findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                       std::vector<juce::String>& broadcastAddresses)
{
    // The raw entries are only needed by the constructor, so here they are dropped.
    std::vector<platform::InterfaceAddress> kept;
    return findInterfaces (lister, addresses, broadcastAddresses, kept);
}

NetResult Initializer::findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                       std::vector<juce::String>& broadcastAddresses,
                                       std::vector<platform::InterfaceAddress>& kept)
{
    // Cleared first, so a failed query returns with all three lists empty.
    addresses.clear();
    broadcastAddresses.clear();
    kept.clear();

    std::vector<platform::InterfaceAddress> interfaces;

    switch (lister (interfaces))
    {
        case platform::InterfaceQuery::ok:
            break;
        case platform::InterfaceQuery::cannotOpen:
            return NetResult::cannotQueryInterfaces;
        case platform::InterfaceQuery::queryFailed:
            return NetResult::interfaceQueryFailed;
    }

    // Only this one address is the loopback to skip: 127.0.0.2 and the rest
    // of 127.0.0.0/8 are kept.
    const auto loopback = platform::parseIpv4 ("127.0.0.1");

    for (const auto& entry : interfaces)
    {
        if (entry.address == loopback)
            continue;

        addresses.push_back (platform::formatIpv4 (entry.address));
        broadcastAddresses.push_back (platform::formatIpv4 (directedBroadcast (entry)));
        kept.push_back (entry);
    }

    return addresses.empty() ? NetResult::noInterface : NetResult::ok;
}
