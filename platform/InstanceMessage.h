#pragma once

// What a second start hands to the running instance over the single-instance
// channel: its arguments. The running instance takes messages from any
// process of its user, so what arrives is checked before it is believed.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

namespace platform
{
// A message longer than this is not read to its end and counts as damaged.
constexpr std::size_t maxInstanceMessageBytes = 16384;
constexpr int maxInstanceMessageArguments = 16;

// A heading, then each argument in UTF-8 followed by a zero byte.
std::string encodeInstanceMessage (const juce::StringArray& arguments);

// The arguments, or nothing for a message that is not one of ours: a wrong
// heading, more bytes or arguments than allowed, an empty argument or one
// that is not UTF-8 or holds a control character, bytes after the last zero.
std::optional<juce::StringArray> decodeInstanceMessage (const std::string& bytes);
} // namespace platform
