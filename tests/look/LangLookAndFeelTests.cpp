/*
 * Tests how LangLookAndFeel draws one popup-menu row: which typeface each language name gets, how
 * row height sets font size and left border, the text colour, the highlight and the tick. The
 * fixture's draw() paints one Entry onto a fresh white canvas through a RecordingRenderer, so a
 * test can check both the glyphs it noted (font, colour, position) and the pixels. Tests first set
 * the framework's default sans-serif face with makeDefaultTypeface. LookTest's TearDown clears
 * that face after every test, and the destructor deletes the TxtLoader instance.
 */
#include "LookTestSupport.h"

#include "app/look/LangLookAndFeel.h"
#include "platform/Platform.h"
#include "resources/TxtLoader.h"
#include "tests/support/ExpectedTypefaces.h"

namespace
{
class LangLookAndFeelTest : public LookTest
{
protected:
    // Deletes the TxtLoader instance after every test, so no test sees one that an earlier test
    // left behind.
    ~LangLookAndFeelTest() override { TxtLoader::deleteInstance(); }

    // The defaults give an active, plain, unticked "English" row of 190 by 20 with no given
    // colour; each case changes only what it tests.
    struct Entry
    {
        juce::String text { "English" };
        bool active = true;
        bool highlighted = false;
        bool ticked = false;
        const juce::Colour* textColour = nullptr;
        int width = 190;
        int height = 20;
    };

    // Each call replaces the canvas and the recorder, so the returned reference is only valid
    // until the next draw().
    const std::vector<RecordingRenderer::Glyph>& draw (const Entry& entry)
    {
        image = makeCanvas (entry.width, entry.height);
        // juce::Image shares its pixel data, so what the recorder paints lands in image.
        recorder = std::make_unique<RecordingRenderer> (image);
        juce::Graphics g (*recorder);
        // Passes false for separator and submenu, an empty shortcut and no icon, so only the text,
        // tick and highlight can leave ink.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, entry.width, entry.height }, false, entry.active, entry.highlighted,
                                       entry.ticked, false, entry.text, {}, nullptr, entry.textColour);
        return recorder->glyphs;
    }

    // "Arial" becomes whatever installed family platform::resolveTypefaceName maps it to, not the
    // literal name.
    static void makeDefaultTypeface (const juce::String& textsName)
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (
            platform::resolveTypefaceName (textsName));
    }

    // "English" in the framework's default font, for telling whether the
    // default typeface changed.
    static juce::Image renderWithDefaultFont()
    {
        auto canvas = makeCanvas (120, 24);
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (15.0f));
        g.drawText ("English", 0, 0, 120, 24, juce::Justification::centredLeft);
        return canvas;
    }

    LangLookAndFeel lookAndFeel;
    juce::Image image;
    std::unique_ptr<RecordingRenderer> recorder;
};

// Each case sets one language's face as the default, then checks every glyph of the entry against
// the face of the language the entry names.
TEST_F (LangLookAndFeelTest, EachLanguageNameIsDrawnInItsOwnTypefaceWhateverTheCurrentOne)
{
    struct Case
    {
        const char* currentLanguageFont;
        juce::String entry;
        juce::String typeface;
    };

    const Case cases[] = {
        { "Arial", japaneseLanguageName(), expectedtypeface::msUiGothic },
        { "MS UI Gothic", japaneseLanguageName(), expectedtypeface::msUiGothic },
        { "MS UI Gothic", "English", expectedtypeface::arial },
        { "Arial", "English", expectedtypeface::arial },
        { "Arial", "Deutsch", juce::Font::getDefaultSansSerifFontName() }, // names no language
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.currentLanguageFont + (" / " + c.entry));
        makeDefaultTypeface (c.currentLanguageFont);

        Entry entry;
        entry.text = c.entry;
        const auto& glyphs = draw (entry);

        // Without this guard the loop below would pass when nothing was drawn.
        ASSERT_FALSE (glyphs.empty());
        for (const auto& glyph : glyphs)
            EXPECT_EQ (glyph.font.getTypefaceName(), c.typeface);
    }
}

TEST_F (LangLookAndFeelTest, JapaneseEntryLeavesInkWhileEnglishIsCurrent)
{
    makeDefaultTypeface ("Arial");

    Entry entry;
    entry.text = japaneseLanguageName();
    draw (entry);

    // A glyph record alone doesn't show that the face has the ideographs; more than 60 dark pixels
    // right of the 25-pixel border does.
    EXPECT_GT (countInk (image, { 25, 0, 161, 20 }, juce::Colours::white), 60);
}

TEST_F (LangLookAndFeelTest, DefaultTypefaceIsTheSameAfterDrawingALanguageEntry)
{
    makeDefaultTypeface ("Arial");
    const auto before = renderWithDefaultFont();

    Entry entry;
    entry.text = japaneseLanguageName();
    draw (entry);

    // Drawing a language entry must restore the default face it found.
    EXPECT_TRUE (glyphpictures::samePixels (renderWithDefaultFont(), before));

    // The comparison does tell the typefaces apart.
    makeDefaultTypeface ("MS UI Gothic");
    // Proves the pixel comparison above could fail at all.
    EXPECT_FALSE (glyphpictures::samePixels (renderWithDefaultFont(), before));
}

TEST_F (LangLookAndFeelTest, RowHeightCapsTheFontAndSetsTheLeftBorder)
{
    struct Case
    {
        int rowHeight;
        float fontHeight;
        int leftBorder;
    };

    // The framework's popup font is 17 high; a row of 20 caps it at 15.385,
    // a row of 13 at 10.
    const Case cases[] = { { 20, 15.3846f, 25 }, { 30, 17.0f, 37 }, { 13, 10.0f, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rowHeight);
        Entry entry;
        entry.height = c.rowHeight;
        const auto& glyphs = draw (entry);

        ASSERT_FALSE (glyphs.empty());
        // Starts from the first glyph and keeps the smallest x over all glyphs.
        auto leftmost = glyphs.front().position.x;

        for (const auto& glyph : glyphs)
        {
            EXPECT_NEAR (glyph.font.getHeight(), c.fontHeight, 1.0e-3f);
            leftmost = juce::jmin (leftmost, glyph.position.x);
        }

        // The leftmost glyph must start within one pixel right of the border, and nothing may be
        // inked left of it.
        EXPECT_GE (leftmost, (float) c.leftBorder);
        EXPECT_LT (leftmost, (float) c.leftBorder + 1.0f);
        EXPECT_EQ (countInk (image, { 0, 0, c.leftBorder, c.rowHeight }, juce::Colours::white), 0);
    }
}

// Rows set these colours so they differ from the given red and from each other, making each case's
// source visible.
TEST_F (LangLookAndFeelTest, TextColourFollowsHighlightGivenColourAndActiveState)
{
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::darkgreen);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::yellow);
    const auto given = juce::Colours::red;

    struct Case
    {
        const char* name;
        bool highlighted, active;
        const juce::Colour* textColour;
        juce::Colour expected;
    };

    // Highlighting wins over a given colour; being inactive keeps the hue but drops alpha to 0.3.
    const Case cases[] = {
        { "plain", false, true, nullptr, juce::Colours::darkgreen },
        { "given colour", false, true, &given, juce::Colours::red },
        { "highlighted", true, true, &given, juce::Colours::yellow },
        { "inactive", false, false, nullptr, juce::Colours::darkgreen.withAlpha (0.3f) },
        { "inactive highlighted", true, false, nullptr, juce::Colours::yellow.withAlpha (0.3f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Entry entry;
        entry.highlighted = c.highlighted;
        entry.active = c.active;
        entry.textColour = c.textColour;
        const auto& glyphs = draw (entry);

        ASSERT_FALSE (glyphs.empty());
        // Hue and alpha are compared apart: 0.3 stored in 8 bits is 76 or 77 of 255, about 0.298
        // or 0.302, hence the 0.01 tolerance.
        EXPECT_EQ (glyphs.front().colour.withAlpha (1.0f), c.expected.withAlpha (1.0f));
        EXPECT_NEAR (glyphs.front().colour.getFloatAlpha(), c.expected.getFloatAlpha(), 0.01f);
    }
}

TEST_F (LangLookAndFeelTest, HighlightIsFixedNavyInsetByOnePixel)
{
    // Set to red to show the drawn highlight ignores this colour.
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::red);

    Entry entry;
    entry.highlighted = true;
    // Empty text, so only the highlight paints the row.
    entry.text = {};
    draw (entry);

    const juce::Colour navy (0xFF000040);
    const auto white = juce::Colours::white;

    // (1,1) and (188,18) are the corners of the 190-by-20 row inset by one pixel, while the outer
    // edge pixels checked below stay white.
    EXPECT_EQ (image.getPixelAt (1, 1), navy);
    EXPECT_EQ (image.getPixelAt (188, 18), navy);
    EXPECT_EQ (image.getPixelAt (95, 10), navy);

    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (95, 0), juce::Point<int> (189, 19),
                    juce::Point<int> (0, 10), juce::Point<int> (95, 19) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), white) << p.toString();
}

TEST_F (LangLookAndFeelTest, TickSitsLeftOfTheTextWithinTheBorder)
{
    Entry entry;
    entry.ticked = true;
    entry.text = {};
    draw (entry);

    // With no text, all ink comes from the tick; it must sit within x 2 to 22 and leave x 24
    // onwards clean.
    EXPECT_GT (countInk (image, { 2, 0, 21, 20 }, juce::Colours::white), 5);
    EXPECT_EQ (countInk (image, { 24, 0, 166, 20 }, juce::Colours::white), 0);
}
} // namespace
