#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The PC's IPv4 interfaces with their directed broadcast addresses, as the
// prepare phase finds them once the firmware is unlocked.
// Read-only once constructed, so the broadcaster may read it from its own
// thread without a lock.
class Initializer
{
public:
    // Fills the caller's list with the configured interfaces (loopback included).
    using InterfaceLister = std::function<platform::InterfaceQuery (std::vector<platform::InterfaceAddress>&)>;

    // Lists the interfaces through the given lister.
    explicit Initializer (InterfaceLister lister = platform::listIpv4Interfaces);

    int32_t getResult() const noexcept { return result; }
    int32_t getAddressCount() const noexcept { return (int32_t) addresses.size(); }

    // Both throw std::out_of_range for an index at or past getAddressCount().
    juce::String getAddress (int index) const;
    juce::String getBroadcastAddress (int index) const;

    // The adapters kept, with their netmasks, in the order of the addresses.
    const std::vector<platform::InterfaceAddress>& getInterfaces() const noexcept { return interfaces; }

    // Lists the interfaces through the lister and keeps every one but
    // 127.0.0.1. Returns 0, or 5 (no query possible), 6 (query failed),
    // 9 (nothing left); the lists are empty unless it returns 0.
    static int32_t findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                   std::vector<juce::String>& broadcastAddresses);

    // As above, also filling the kept interfaces themselves.
    static int32_t findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                   std::vector<juce::String>& broadcastAddresses,
                                   std::vector<platform::InterfaceAddress>& kept);

    static constexpr int32_t cannotOpenQuery = 5;
    static constexpr int32_t queryFailed = 6;
    static constexpr int32_t noInterface = 9;

private:
    std::atomic<int32_t> result { 0 };
    std::vector<juce::String> addresses;
    std::vector<juce::String> broadcastAddresses;
    std::vector<platform::InterfaceAddress> interfaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Initializer)
};
