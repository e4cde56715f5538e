#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// The hardware (MAC) address that the system's neighbour table holds for an
// IPv4 address on one of its links, as six lower-case hexadecimal pairs
// joined by colons ("02:5a:52:00:00:11"); empty when the table has no
// complete entry for it, or the text is not an IPv4 address. Never guessed.
// A peer that has just connected over a link is in the table: the system
// needed its address to answer it.
juce::String hardwareAddressOf (const juce::String& ipv4Address);
} // namespace platform
