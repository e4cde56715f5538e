#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace platform
{
// IPv4 addresses. Addresses are 32-bit values in network byte order, as they
// travel on the wire.

// What parseIpv4 gives for a text that is not an address (and, as it must,
// for "255.255.255.255").
constexpr uint32_t notAnAddress = 0xFFFFFFFF;

// Dotted-decimal text to address: four numbers of 0 to 255 without leading
// zeros, separated by dots, nothing before or after; notAnAddress for
// anything else, a null pointer included. The same on every system.
uint32_t parseIpv4 (const char* dotted);

// Address to dotted-decimal text without leading zeros ("192.168.1.5").
juce::String formatIpv4 (uint32_t address);

// True for a text of one or more of the digits 0 to 9 and nothing else: the
// numbers the command line, the environment and dotted addresses carry.
inline bool isDigitsOnly (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

uint32_t hostToNetwork32 (uint32_t value);
uint16_t hostToNetwork16 (uint16_t value);
} // namespace platform
