#include "net/Initializer.h"

namespace
{
uint32_t directedBroadcast (const platform::InterfaceAddress& entry) { return entry.address | ~entry.netmask; }
} // namespace

Initializer::Initializer (InterfaceLister lister)
{
    result = findInterfaces (lister, addresses, broadcastAddresses, interfaces);
}

juce::String Initializer::getAddress (int index) const { return addresses.at ((size_t) index); }

juce::String Initializer::getBroadcastAddress (int index) const { return broadcastAddresses.at ((size_t) index); }

NetResult Initializer::findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                       std::vector<juce::String>& broadcastAddresses)
{
    std::vector<platform::InterfaceAddress> kept;
    return findInterfaces (lister, addresses, broadcastAddresses, kept);
}

NetResult Initializer::findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                       std::vector<juce::String>& broadcastAddresses,
                                       std::vector<platform::InterfaceAddress>& kept)
{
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
