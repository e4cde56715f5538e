#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class UpdateFiles;

// The product of the prepare phase: whether the update file is ready and, if
// so, the PC's IPv4 interfaces with their directed broadcast addresses.
// Read-only once constructed, so the broadcaster may read it from its own
// thread without a lock.
class Initializer
{
public:
    // Fills the caller's list with the configured interfaces (loopback included).
    using InterfaceLister = std::function<platform::InterfaceQuery (std::vector<platform::InterfaceAddress>&)>;

    // Unlocks and checks the run's update file, then lists the interfaces
    // through the given lister.
    explicit Initializer (const UpdateFiles& files, InterfaceLister lister = platform::listIpv4Interfaces);

    // Discovery alone, for an update file that is known to be ready.
    explicit Initializer (InterfaceLister lister);

    int32_t getResult() const noexcept { return result; }
    int32_t getAddressCount() const noexcept { return (int32_t) addresses.size(); }

    // Both throw std::out_of_range for an index at or past getAddressCount().
    juce::String getAddress (int index) const;
    juce::String getBroadcastAddress (int index) const;

    // Lists the interfaces through the lister and keeps every one but
    // 127.0.0.1. Returns 0, or 5 (no query possible), 6 (query failed),
    // 9 (nothing left); the lists are empty unless it returns 0.
    static int32_t findInterfaces (const InterfaceLister& lister, std::vector<juce::String>& addresses,
                                   std::vector<juce::String>& broadcastAddresses);

    static constexpr int32_t updateFileMissing = 4;
    static constexpr int32_t cannotOpenQuery = 5;
    static constexpr int32_t queryFailed = 6;
    static constexpr int32_t noInterface = 9;

private:
    void discover (const InterfaceLister& lister);

    std::atomic<int32_t> result { 0 };
    std::vector<juce::String> addresses;
    std::vector<juce::String> broadcastAddresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Initializer)
};
