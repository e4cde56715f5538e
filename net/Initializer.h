#pragma once

#include "net/NetResult.h"
#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The PC's IPv4 interfaces with their directed broadcast addresses, as the
// prepare phase finds them once the firmware is unlocked.
// Read-only once constructed, so the broadcaster may read it from its own
// thread without a lock; only the carriers are read again, through the same
// lister.
class Initializer
{
public:
    // Fills the caller's list with the configured interfaces (loopback included).
    using InterfaceLister = std::function<platform::InterfaceQuery (std::vector<platform::InterfaceAddress>&)>;

    // Lists the interfaces through the given lister.
    explicit Initializer (InterfaceLister lister = platform::listIpv4Interfaces);

    // ok, or why no interface is to be had.
    NetResult getResult() const noexcept { return result; }
    int32_t getAddressCount() const noexcept { return (int32_t) addresses.size(); }

    // Both throw std::out_of_range for an index at or past getAddressCount().
    juce::String getAddress (int index) const;
    juce::String getBroadcastAddress (int index) const;

    // The adapters kept, with their netmasks, in the order of the addresses.
    const std::vector<platform::InterfaceAddress>& getInterfaces() const noexcept { return interfaces; }

    // One flag per kept adapter, in their order: true where the adapter has
    // no carrier now (the cable is unplugged). Lists the interfaces again
    // through the lister, so it is as current as the system's list.
    std::vector<bool> readUnplugged() const;

    // The same for a given list: an adapter is unplugged when the list holds
    // its address flagged so. An address the list no longer holds, or a
    // failed query (an empty list), flags nothing: the sends decide.
    static std::vector<bool> unpluggedAmong (const std::vector<platform::InterfaceAddress>& kept,
                                             const std::vector<platform::InterfaceAddress>& listed);

    // Lists the interfaces through the lister and keeps every one but
    // 127.0.0.1. Returns ok, cannotQueryInterfaces, interfaceQueryFailed or
    // noInterface (nothing left); the lists are empty unless it returns ok.
    static NetResult findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                   std::vector<juce::String>& broadcastAddresses);

    // As above, also filling the kept interfaces themselves.
    static NetResult findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                     std::vector<juce::String>& broadcastAddresses,
                                     std::vector<platform::InterfaceAddress>& kept);

private:
    InterfaceLister lister;
    NetResult result = NetResult::ok;
    std::vector<juce::String> addresses;
    std::vector<juce::String> broadcastAddresses;
    std::vector<platform::InterfaceAddress> interfaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Initializer)
};
