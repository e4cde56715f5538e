/*
 * Chooses, once per language, the typeface that can draw all of that language's texts, and hands
 * out fonts of it. choiceFor first tries each installed candidate for the requested name, then the
 * embedded Japanese face, and otherwise falls back to the resolved name. The result stays in
 * choices until forgetChoices clears it together with the loaded carried face. Coverage is tested
 * by comparing each character's glyph outline with the outline the face gives a noncharacter.
 * Language numbers out of range are treated as English.
 */
#include "app/look/LanguageFonts.h"

#include "platform/Platform.h"
#include "resources/EmbeddedData.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace
{
// A noncharacter: no face maps it, so every face draws its outline for a
// character it lacks (the .notdef glyph, or nothing at all).
constexpr juce::juce_wchar surelyMissing = 0xFDD0;

// Used only to obtain each candidate's typeface.
constexpr float probeHeight = 12.0f;

struct Choice
{
    bool made = false;
    juce::String name; // the installed family, when one covers the texts
    juce::Typeface::Ptr carried; // else the carried face, when it does
};

Choice choices[TxtLoader::numLanguages];
juce::Typeface::Ptr carried;

bool leavesNoInk (juce::juce_wchar c)
{
    // Control characters, the ideographic space, the byte-order mark and whitespace need no glyph,
    // so they are left out of the coverage test.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x3000 || c == 0xFEFF
           || juce::CharacterFunctions::isWhitespace (c);
}

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    juce::Path outline;

    // A character that maps to several glyphs, or to none, yields an empty outline and so counts
    // as lacking.
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs.getFirst(), outline);

    return outline;
}

const Choice& choiceFor (int language)
{
    auto& choice = choices[language];

    if (choice.made)
        return choice;

    // The choice is marked as made before the search, so even a search that fails is not repeated.
    choice.made = true;
    const auto requested = TxtLoader::getInstance()->getFontName ((unsigned int) language);
    const auto text = LanguageFonts::textsOf (language).joinIntoString ("\n");

    for (const auto& candidate : platform::typefaceCandidates (requested))
    {
        if (auto typeface = juce::Font (candidate, probeHeight, juce::Font::plain).getTypefacePtr();
            typeface != nullptr && LanguageFonts::covers (*typeface, text))
        {
            choice.name = candidate;
            return choice;
        }
    }

    // The carried face is loaded here only when no installed candidate covers the texts.
    if (auto face = LanguageFonts::carriedFace(); face != nullptr && LanguageFonts::covers (*face, text))
        choice.carried = face;
    else
        choice.name = platform::resolveTypefaceName (requested); // nothing draws them all: as the name alone

    return choice;
}

int validLanguage (int language)
{
    return juce::isPositiveAndBelow (language, TxtLoader::numLanguages) ? language : TxtLoader::english;
}
} // namespace

juce::Font LanguageFonts::font (int language, float height, int styleFlags)
{
    const auto& choice = choiceFor (validLanguage (language));

    if (choice.carried != nullptr)
        return juce::Font (choice.carried).withHeight (height);

    return juce::Font (choice.name, height, styleFlags);
}

juce::Font LanguageFonts::currentFont (float height, int styleFlags)
{
    return font (TxtLoader::getInstance()->getLanguage(), height, styleFlags);
}

void LanguageFonts::makeDefault (int language)
{
    const auto& choice = choiceFor (validLanguage (language));
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();

    // A named choice passes a null pointer here, which drops a face set for an earlier language
    // before the name takes effect.
    look.setDefaultSansSerifTypeface (choice.carried);

    if (choice.carried == nullptr)
        look.setDefaultSansSerifTypefaceName (choice.name);
}

juce::String LanguageFonts::typefaceName (int language)
{
    const auto& choice = choiceFor (validLanguage (language));
    return choice.carried != nullptr ? choice.carried->getName() : choice.name;
}

bool LanguageFonts::usesCarriedFace (int language) { return choiceFor (validLanguage (language)).carried != nullptr; }

juce::Typeface::Ptr LanguageFonts::carriedFace()
{
    if (carried == nullptr)
        carried = juce::Typeface::createSystemTypefaceFor (EmbeddedData::japaneseFace, EmbeddedData::japaneseFaceSize);

    return carried;
}

bool LanguageFonts::covers (juce::Typeface& typeface, const juce::String& text)
{
    std::set<juce::juce_wchar> characters;

    for (auto c : text)
        if (! leavesNoInk (c))
            characters.insert (c);

    // If the face draws nothing for a missing character, the reference outline is empty, and empty
    // outlines already fail the test below.
    const auto lacking = outlineOf (typeface, surelyMissing);

    for (auto c : characters)
    {
        const auto outline = outlineOf (typeface, c);

        if (outline.isEmpty() || outline == lacking)
            return false;
    }

    return true;
}

juce::StringArray LanguageFonts::textsOf (int language)
{
    auto texts = TxtLoader::readEntries (language);
    texts.add (TxtLoader::getInstance()->getLanguageName ((unsigned int) language));

    for (auto* row = GuideTexts::begin(); row != GuideTexts::end(); ++row)
        texts.add (juce::String::fromUTF8 (language == TxtLoader::japanese ? row->japanese : row->english));

    return texts;
}

void LanguageFonts::forgetChoices()
{
    for (auto& choice : choices)
        choice = {};

    carried = nullptr;
}
