#include "platform/Neighbours.h"

#include "platform/Ipv4.h"

namespace platform
{
namespace
{
// The kernel's IPv4 neighbour table of this process's network namespace, one
// entry a line after a heading: address, hardware type, flags, hardware
// address, mask, device.
constexpr const char* arpTable = "/proc/net/arp";

// The entry is complete: its hardware address was learnt or set.
constexpr int completeFlag = 0x2;
} // namespace

juce::String hardwareAddressOf (const juce::String& ipv4Address)
{
    const auto wanted = parseIpv4 (ipv4Address.toRawUTF8());
    if (wanted == 0xFFFFFFFF || wanted == 0)
        return {};

    juce::StringArray lines;
    lines.addLines (juce::File (arpTable).loadFileAsString());

    for (int i = 1; i < lines.size(); ++i)
    {
        juce::StringArray fields;
        fields.addTokens (lines[i], " \t", "");
        fields.removeEmptyStrings();

        if (fields.size() < 4 || parseIpv4 (fields[0].toRawUTF8()) != wanted)
            continue;

        const auto flags = fields[2].getHexValue32();
        const auto hardware = fields[3].toLowerCase();

        if ((flags & completeFlag) == 0 || hardware == "00:00:00:00:00:00" || hardware.length() != 17)
            continue;

        return hardware;
    }

    return {};
}
} // namespace platform
