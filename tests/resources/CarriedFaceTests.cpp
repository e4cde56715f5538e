#include "resources/EmbeddedData.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"
#include "tests/support/GlyphPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::Font carriedFont()
{
    return juce::Font (
        juce::Typeface::createSystemTypefaceFor (EmbeddedData::japaneseFace, EmbeddedData::japaneseFaceSize));
}

// Every character the Japanese screens can show: the catalogue, the guide
// table's Japanese column, both language names (the list shows them side by
// side), the characters filled into the texts (numbers, addresses, units)
// and the ellipsis that shortens the address list.
std::set<juce::juce_wchar> japaneseScreenCharacters()
{
    juce::StringArray texts = TxtLoader::readEntries (TxtLoader::japanese);
    const TxtLoader loader (0x0411, true);

    for (unsigned int language = 0; language < (unsigned int) TxtLoader::numLanguages; ++language)
        texts.add (loader.getLanguageName (language));

    for (auto* row = GuideTexts::begin(); row != GuideTexts::end(); ++row)
        texts.add (juce::String::fromUTF8 (row->japanese));

    texts.add ("0123456789.:%/-, " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));

    std::set<juce::juce_wchar> characters;

    for (const auto& text : texts)
        for (auto c : text)
            if (c > 0x20 && c != 0x3000 && c != 0xFEFF)
                characters.insert (c);

    return characters;
}
} // namespace

// A text that gains a character the carried face lacks fails here until the
// face is made again (resources/fonts/make-japanese-subset.py).
TEST (CarriedFace, DrawsEveryCharacterOfTheJapaneseScreensAsARealGlyph)
{
    const auto font = carriedFont();
    const auto characters = japaneseScreenCharacters();
    ASSERT_GT (characters.size(), 200u);

    for (auto c : characters)
        EXPECT_TRUE (glyphpictures::isRealGlyph (font, c))
            << juce::String::charToString (c) << " U+" << juce::String::toHexString ((int) c).toUpperCase();
}

TEST (CarriedFace, IsATrueTypeFaceNamedApartFromItsSource)
{
    // Quadratic (glyf) outlines, which the Windows build's GDI path reads;
    // a renamed family, never taken for an installed Noto face.
    ASSERT_GT (EmbeddedData::japaneseFaceSize, 12u);
    const auto* bytes = EmbeddedData::japaneseFace;
    EXPECT_EQ ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3], 0x00010000);
    EXPECT_EQ (carriedFont().getTypefacePtr()->getName(), "ZRV Sans JP");
}

TEST (CarriedFace, LacksWhatNoJapaneseTextUses)
{
    // The subset holds the texts' characters, not the whole source face; and
    // the check above does see a missing character.
    const auto font = carriedFont();

    for (auto c : { (juce::juce_wchar) 0x9B31, (juce::juce_wchar) 0xAC00 }) // a rare ideograph, a Hangul syllable
        EXPECT_FALSE (glyphpictures::isRealGlyph (font, c)) << (int) c;
}
