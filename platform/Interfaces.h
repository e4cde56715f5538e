#pragma once

// The configured IPv4 interfaces.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace platform
{
struct InterfaceAddress
{
    uint32_t address = 0; // network byte order
    uint32_t netmask = 0; // network byte order
    // Switched on, but without a link: the cable is unplugged. A switched-off
    // adapter is not flagged; its sends fail instead.
    bool noCarrier = false;
};

enum class InterfaceQuery
{
    ok,
    cannotOpen,  // the query could not be set up
    queryFailed  // the query itself failed, or the list was too long for it
};

// The configured IPv4 interfaces in the platform's own order, loopback
// included. The list holds at most maxInterfaceRecords entries; a longer one
// is a failed query.
constexpr int maxInterfaceRecords = 20;
InterfaceQuery listIpv4Interfaces (std::vector<InterfaceAddress>& interfaces);
} // namespace platform
