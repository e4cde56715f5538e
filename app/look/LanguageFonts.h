#pragma once

#include <juce_graphics/juce_graphics.h>

// The typeface that draws each language's texts. The texts name a Windows
// typeface per language (platform::japaneseUiTypeface for Japanese); the first installed
// counterpart of that name that has a real glyph for every character of the
// language's texts (its catalogue, its guide texts and its language name)
// draws them, exactly as the name alone would. Where no installed typeface
// does, the Japanese face that the program carries draws them, if it can.
// The choice is made once per language, on first use, and kept.
// Message thread only.
class LanguageFonts
{
public:
    // A font of the language's typeface. The carried face has one style only,
    // so there styleFlags are ignored.
    static juce::Font font (int language, float height, int styleFlags = juce::Font::plain);

    // The same for the current language of the program's TxtLoader.
    static juce::Font currentFont (float height, int styleFlags = juce::Font::plain);

    // Makes the language's typeface the default sans-serif typeface of the
    // default look-and-feel, which every font built without a typeface name
    // uses (the message label's and the message boxes').
    static void makeDefault (int language);

    // The typeface name that the language's fonts carry: the installed
    // family's name, or the carried face's.
    static juce::String typefaceName (int language);

    // True when the language's texts are drawn with the carried face.
    static bool usesCarriedFace (int language);

    // The face the program carries, loaded once.
    static juce::Typeface::Ptr carriedFace();

    // True when every character of text, whitespace and control characters
    // aside, has a glyph in the typeface whose outline is neither empty nor
    // the outline the typeface draws for a character it lacks.
    static bool covers (juce::Typeface& typeface, const juce::String& text);

    // Every text of a language that the window may show.
    static juce::StringArray textsOf (int language);

    // Forgets the choices, so the next use chooses again (tests).
    static void forgetChoices();
};
