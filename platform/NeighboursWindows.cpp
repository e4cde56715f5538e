#include "platform/Neighbours.h"

#include "platform/Ipv4.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

namespace platform
{
namespace
{
constexpr ULONG ethernetAddressLength = 6;

bool isComplete (const MIB_IPNET_ROW2& row)
{
    return row.PhysicalAddressLength == ethernetAddressLength && row.State != NlnsUnreachable
           && row.State != NlnsIncomplete;
}

juce::String formatHardwareAddress (const MIB_IPNET_ROW2& row)
{
    juce::StringArray pairs;
    for (ULONG i = 0; i < row.PhysicalAddressLength; ++i)
        pairs.add (juce::String::toHexString ((int) row.PhysicalAddress[i]).paddedLeft ('0', 2));

    const auto text = pairs.joinIntoString (":");
    return text == "00:00:00:00:00:00" ? juce::String() : text;
}

// The table's complete entry for the address, if it has one.
juce::String lookUpInTable (uint32_t wanted)
{
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2 (AF_INET, &table) != NO_ERROR || table == nullptr)
        return {};

    juce::String found;
    for (ULONG i = 0; i < table->NumEntries && found.isEmpty(); ++i)
    {
        const auto& row = table->Table[i];
        if (row.Address.si_family == AF_INET && row.Address.Ipv4.sin_addr.s_addr == wanted && isComplete (row))
            found = formatHardwareAddress (row);
    }

    FreeMibTable (table);
    return found;
}

// Asks the system to resolve the address on the link it lies on: for a
// peer that has just connected, this finds what the table already knows.
juce::String resolve (uint32_t wanted)
{
    MIB_IPNET_ROW2 row {};
    row.Address.si_family = AF_INET;
    row.Address.Ipv4.sin_family = AF_INET;
    row.Address.Ipv4.sin_addr.s_addr = wanted;

    if (ResolveIpNetEntry2 (&row, nullptr) != NO_ERROR || ! isComplete (row))
        return {};

    return formatHardwareAddress (row);
}
} // namespace

juce::String hardwareAddressOf (const juce::String& ipv4Address)
{
    const auto wanted = parseIpv4 (ipv4Address.toRawUTF8());
    if (wanted == 0xFFFFFFFF || wanted == 0)
        return {};

    if (auto found = lookUpInTable (wanted); found.isNotEmpty())
        return found;

    return resolve (wanted);
}
} // namespace platform
