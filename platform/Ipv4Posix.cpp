/*
 * Maps the address helpers directly onto inet_addr, inet_ntop, htonl and htons. INET_ADDRSTRLEN
 * fits the longest dotted address together with its terminating zero.
 */
#include "platform/Ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform
{
uint32_t parseIpv4 (const char* dotted)
{
    return inet_addr (dotted);
}

juce::String formatIpv4 (uint32_t address)
{
    in_addr value {};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop (AF_INET, &value, text, sizeof (text));
    return juce::String (text);
}

uint32_t hostToNetwork32 (uint32_t value)
{
    return htonl (value);
}

uint16_t hostToNetwork16 (uint16_t value)
{
    return htons (value);
}

} // namespace platform
