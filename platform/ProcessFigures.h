#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// Measurements

// Processor time this process has used so far, user and system, in seconds.
double processCpuSeconds();

// Memory this process keeps resident now, in bytes; 0 where unknown.
juce::int64 residentBytes();
} // namespace platform
