#include "resources/EmbeddedData.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr int canvasSize = 48;

juce::Typeface::Ptr carriedFace()
{
    return juce::Typeface::createSystemTypefaceFor (EmbeddedData::japaneseFace, EmbeddedData::japaneseFaceSize);
}

// One character drawn black on white at 32 pixels.
juce::Image draw (const juce::Typeface::Ptr& face, juce::juce_wchar c)
{
    juce::Image image (juce::Image::RGB, canvasSize, canvasSize, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (face).withHeight (32.0f));
    g.drawSingleLineText (juce::String::charToString (c), 8, 36);
    return image;
}

int inkIn (const juce::Image& image)
{
    int ink = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++ink;

    return ink;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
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
    const auto face = carriedFace();
    ASSERT_NE (face, nullptr);

    // A noncharacter, which no face maps: what the face draws for a
    // character it lacks.
    const auto lacking = draw (face, 0xFDD0);
    const auto characters = japaneseScreenCharacters();
    ASSERT_GT (characters.size(), 200u);

    for (auto c : characters)
    {
        const auto drawn = draw (face, c);
        SCOPED_TRACE (juce::String::charToString (c) + " U+" + juce::String::toHexString ((int) c).toUpperCase());
        EXPECT_GT (inkIn (drawn), 0);
        EXPECT_FALSE (samePixels (drawn, lacking));
    }
}

TEST (CarriedFace, IsATrueTypeFaceNamedApartFromItsSource)
{
    // Quadratic (glyf) outlines, which the Windows build's GDI path reads;
    // a renamed family, never taken for an installed Noto face.
    ASSERT_GT (EmbeddedData::japaneseFaceSize, 12u);
    const auto* bytes = EmbeddedData::japaneseFace;
    EXPECT_EQ ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3], 0x00010000);

    const auto face = carriedFace();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "ZRV Sans JP");
}

TEST (CarriedFace, LacksWhatNoJapaneseTextUses)
{
    // The subset holds the texts' characters, not the whole source face.
    const auto face = carriedFace();
    const auto lacking = draw (face, 0xFDD0);

    for (auto c : { (juce::juce_wchar) 0x9F98, (juce::juce_wchar) 0xAC00 }) // a rare ideograph, a Hangul syllable
        EXPECT_TRUE (samePixels (draw (face, c), lacking)) << (int) c;
}
