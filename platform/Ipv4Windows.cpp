#include "platform/Ipv4.h"

// Windows Sockets 2 must come before windows.h, which would bring in the
// first version of the sockets interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace platform
{
namespace
{
// Dotted text written by hand, for the one case where the Windows Sockets
// formatter gives nothing back.
juce::String formatIpv4ByHand (uint32_t address)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (&address);
    return juce::String (bytes[0]) + "." + juce::String (bytes[1]) + "." + juce::String (bytes[2]) + "."
           + juce::String (bytes[3]);
}
} // namespace

uint32_t parseIpv4 (const char* dotted)
{
    if (dotted == nullptr)
        return INADDR_NONE;

    return (uint32_t) inet_addr (dotted);
}

juce::String formatIpv4 (uint32_t address)
{
    in_addr value {};
    value.s_addr = address;

    // inet_ntoa's buffer belongs to the calling thread and lasts until its
    // next Windows Sockets call: copy it at once.
    if (const auto* text = inet_ntoa (value))
        return juce::String (text);

    return formatIpv4ByHand (address);
}

uint32_t hostToNetwork32 (uint32_t value) { return htonl (value); }

uint16_t hostToNetwork16 (uint16_t value) { return htons (value); }

} // namespace platform
