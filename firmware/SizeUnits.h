#pragma once

#include <juce_core/juce_core.h>

// The units in which the window and the tools show an image's size:
// decimal ones, so that 2,000,000 bytes are "2.0 MB" everywhere, as the
// README gives them.
namespace SizeUnits
{
constexpr juce::int64 bytesPerKilobyte = 1000;
constexpr juce::int64 bytesPerMegabyte = 1000 * bytesPerKilobyte;
} // namespace SizeUnits
