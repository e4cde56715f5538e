#include "platform/Ipv4.h"

#include <cstring>

// Written out here rather than left to the system: the systems' own parsers
// disagree on forms beyond dotted decimal (shortened, octal, hexadecimal,
// trailing blanks) and on a null text, and the formatter of one of them
// writes into a buffer that it shares.

namespace platform
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// One decimal number of 0 to 255 at text, no leading zero; the character
// after it is returned through end. False for anything else.
bool readByte (const char* text, uint8_t& value, const char*& end)
{
    if (! isDigit (text[0]) || (text[0] == '0' && isDigit (text[1])))
        return false;

    int number = 0;
    int digits = 0;
    while (digits < 4 && isDigit (text[digits]))
        number = number * 10 + (text[digits++] - '0');

    if (number > 255)
        return false;

    value = (uint8_t) number;
    end = text + digits;
    return true;
}

uint32_t fromBytes (const uint8_t (&bytes)[4])
{
    uint32_t value = 0;
    std::memcpy (&value, bytes, sizeof (value));
    return value;
}
} // namespace

uint32_t parseIpv4 (const char* dotted)
{
    if (dotted == nullptr)
        return notAnAddress;

    uint8_t bytes[4] {};
    auto* position = dotted;

    for (int part = 0; part < 4; ++part)
    {
        if (part > 0 && *position++ != '.')
            return notAnAddress;

        if (! readByte (position, bytes[part], position))
            return notAnAddress;
    }

    return *position == '\0' ? fromBytes (bytes) : notAnAddress;
}

juce::String formatIpv4 (uint32_t address)
{
    uint8_t bytes[4] {};
    std::memcpy (bytes, &address, sizeof (bytes));
    return juce::String (bytes[0]) + "." + juce::String (bytes[1]) + "." + juce::String (bytes[2]) + "."
           + juce::String (bytes[3]);
}

uint32_t hostToNetwork32 (uint32_t value)
{
    const uint8_t bytes[4] = { (uint8_t) (value >> 24), (uint8_t) (value >> 16), (uint8_t) (value >> 8), (uint8_t) value };
    return fromBytes (bytes);
}

uint16_t hostToNetwork16 (uint16_t value)
{
    const uint8_t bytes[2] = { (uint8_t) (value >> 8), (uint8_t) value };
    uint16_t result = 0;
    std::memcpy (&result, bytes, sizeof (result));
    return result;
}

} // namespace platform
