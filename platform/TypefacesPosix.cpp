/*
 * Maps the typeface names the texts use onto families the framework reports as installed. It falls
 * back to fixed lists of Latin and Japanese sans-serif families, and finally to any installed
 * family. The installed list is read once and cached for the process, so families installed later
 * are not seen. resolveTypefaceName picks one name, and typefaceCandidates starts from that pick
 * and appends the other installed substitutes without duplicates.
 */
#include "platform/Typefaces.h"

#include "juce_graphics/juce_graphics.h"

#include <initializer_list>

namespace platform
{
// Typeface mapping. The framework finds typefaces here by their exact family
// names and knows nothing of fontconfig's aliases: asking it for one that is
// not installed leaves text invisible.

namespace
{
struct TypefaceSubstitutes
{
    const char* requested;
    std::initializer_list<const char*> candidates;
};

const std::initializer_list<const char*> japaneseSans { "IPAGothic", "IPAPGothic",  "IPAexGothic",
                                                        "VL Gothic", "TakaoGothic", "Droid Sans Fallback" };

const std::initializer_list<const char*> latinSans { "Liberation Sans", "Arimo",    "DejaVu Sans",
                                                     "Nimbus Sans",     "FreeSans", "Noto Sans" };

const TypefaceSubstitutes substitutes[] = {
    { japaneseUiTypeface, japaneseSans },
    { "Arial", latinSans },
};

const juce::StringArray& installedTypefaceNames()
{
    // A function-local static is filled on the first call with thread-safe initialisation and is
    // never refreshed.
    static const juce::StringArray names = juce::Font::findAllTypefaceNames();
    return names;
}

juce::String findInstalled (const juce::String& name)
{
    const auto& installed = installedTypefaceNames();
    // The lookup ignores case and returns the installed spelling, so "arial" yields "Arial" when
    // that is how the family is listed.
    const auto index = installed.indexOf (name, true);
    return index >= 0 ? installed[index] : juce::String();
}

juce::String firstInstalled (std::initializer_list<const char*> candidates)
{
    for (auto* candidate : candidates)
        if (auto name = findInstalled (candidate); name.isNotEmpty())
            return name;

    return {};
}

bool isFrameworkPlaceholder (const juce::String& name)
{
    // These are the framework's own aliases for its default faces rather than installed families,
    // so they pass through unchanged and get no substitutes.
    return name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName()
           || name == juce::Font::getDefaultMonospacedFontName();
}

juce::String anyInstalledSans()
{
    if (auto name = firstInstalled (latinSans); name.isNotEmpty())
        return name;

    if (auto name = firstInstalled (japaneseSans); name.isNotEmpty())
        return name;

    const auto& installed = installedTypefaceNames();
    // With nothing installed at all, the framework's default sans-serif name is the last resort,
    // which keeps the result non-empty.
    return installed.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : installed[0];
}
} // namespace

juce::String resolveTypefaceName (const juce::String& requestedName)
{
    if (isFrameworkPlaceholder (requestedName))
        return requestedName;

    if (auto name = findInstalled (requestedName); name.isNotEmpty())
        return name;

    // For example, with "MS UI Gothic" and IPAGothic missing but IPAPGothic present, this returns
    // IPAPGothic.
    for (const auto& substitute : substitutes)
        if (requestedName.equalsIgnoreCase (substitute.requested))
            if (auto name = firstInstalled (substitute.candidates); name.isNotEmpty())
                return name;

    return anyInstalledSans();
}

juce::StringArray typefaceCandidates (const juce::String& requestedName)
{
    juce::StringArray candidates { resolveTypefaceName (requestedName) };

    if (isFrameworkPlaceholder (requestedName))
        return candidates;

    for (const auto& substitute : substitutes)
        if (requestedName.equalsIgnoreCase (substitute.requested))
            for (auto* candidate : substitute.candidates)
                if (auto name = findInstalled (candidate); name.isNotEmpty())
                    candidates.addIfNotAlreadyThere (name);

    // Both fallback lists follow, Latin first, so a request for "Arial" may end with Japanese
    // faces after the Latin ones.
    for (const auto* family : { &latinSans, &japaneseSans })
        for (auto* candidate : *family)
            if (auto name = findInstalled (candidate); name.isNotEmpty())
                candidates.addIfNotAlreadyThere (name);

    return candidates;
}

} // namespace platform
