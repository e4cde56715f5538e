#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// The Windows typeface that the texts name for Japanese; each platform
// offers its own stand-ins for it.
inline constexpr const char* japaneseUiTypeface = "MS UI Gothic";

// The installed typeface to use for a typeface name that the texts give
// ("Arial", japaneseUiTypeface). Where those names are installed, the name itself.
juce::String resolveTypefaceName (const juce::String& requestedName);

// The typefaces that may stand in for a typeface name, best first:
// resolveTypefaceName's answer, then the name's other counterparts (where
// the framework finds only installed families, the installed ones and then
// the other installed sans-serif typefaces). Never empty.
juce::StringArray typefaceCandidates (const juce::String& requestedName);
} // namespace platform
