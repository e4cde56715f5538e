#include "platform/Typefaces.h"

namespace platform
{
juce::String resolveTypefaceName (const juce::String& requestedName)
{
    // The texts name Windows typefaces, which Windows has installed.
    return requestedName;
}

juce::StringArray typefaceCandidates (const juce::String& requestedName)
{
    // Where the Japanese face the texts name is missing (an English Windows
    // may lack it), the Japanese user-interface faces of later Windows
    // versions may be there.
    // A family that is not installed is mapped by the system to a font of its
    // own locale, which the caller judges like any other.
    juce::StringArray candidates { resolveTypefaceName (requestedName) };

    if (requestedName.equalsIgnoreCase (japaneseUiTypeface))
        candidates.addArray ({ "Yu Gothic UI", "Meiryo UI", "Meiryo", "MS Gothic" });

    return candidates;
}

} // namespace platform
