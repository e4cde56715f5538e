/*
 * Tests an AlineButton painted through a BtnLookAndFeel into a RecordingRenderer, which keeps each
 * drawn glyph's font and colour as well as the pixels. The fixture sets the button up as the panel
 * sets up its buttons and paints it onto a canvas of the panel colour. Most tests read height,
 * boldness, colour and typeface from the recorded glyphs, or count pixels that differ from the
 * panel colour to see where ink lands. The last test installs a counting cached image to see which
 * calls ask for a repaint.
 */
#include "LookTestSupport.h"

#include "app/look/AlineButton.h"
#include "app/look/BtnLookAndFeel.h"
#include "resources/TxtLoader.h"
#include "tests/support/ExpectedTypefaces.h"

namespace
{
const juce::Colour panelColour { 0xFFEFEBDE };

class AlineButtonTest : public LookTest
{
protected:
    AlineButtonTest()
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setColour (juce::TextButton::buttonColourId, panelColour);
        button.setColour (juce::TextButton::buttonOnColourId, panelColour);
        // 15 combines JUCE's four ConnectedOn flags, so every side of the button counts as
        // connected.
        button.setConnectedEdges (15);
        button.setFontStyle (juce::Font::bold);
        button.setSize (120, 24);
    }

    // Detaches the look and feel so the button never points at a BtnLookAndFeel that is being
    // destroyed.
    ~AlineButtonTest() override { button.setLookAndFeel (nullptr); }

    // Each call makes a new canvas and recorder. The recorder is kept as a member so the pointer
    // handed back through recorderOut stays valid after return, until the next paint replaces it.
    juce::Image paint (RecordingRenderer*& recorderOut)
    {
        image = makeCanvas (button.getWidth(), button.getHeight(), panelColour);
        recorder = std::make_unique<RecordingRenderer> (image);
        juce::Graphics g (*recorder);
        button.paintButton (g, false, false);
        recorderOut = recorder.get();
        return image;
    }

    BtnLookAndFeel lookAndFeel;
    AlineButton button { "button1" };
    juce::Image image;
    std::unique_ptr<RecordingRenderer> recorder;
};

TEST_F (AlineButtonTest, StartsWithItsNameAsText)
{
    EXPECT_EQ (button.getButtonText(), "button1");
    EXPECT_EQ (button.getName(), "button1");
}

TEST_F (AlineButtonTest, LabelHeightIsSixTenthsOfTheButtonUpToFifteen)
{
    struct Case
    {
        int buttonHeight;
        float fontHeight;
    };

    // Label height is 0.6 of the button height, capped at 15: 24 gives 14.4, 20 gives 12.0, 25
    // reaches the cap exactly at 15.0, and 40 stays at 15.
    const Case cases[] = { { 24, 14.4f }, { 25, 15.0f }, { 40, 15.0f }, { 20, 12.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonHeight);
        button.setSize (120, c.buttonHeight);
        button.setText ("OK");

        RecordingRenderer* drawn = nullptr;
        paint (drawn);

        ASSERT_FALSE (drawn->glyphs.empty());
        for (const auto& glyph : drawn->glyphs)
        {
            EXPECT_NEAR (glyph.font.getHeight(), c.fontHeight, 1.0e-4f);
            EXPECT_TRUE (glyph.font.isBold());
        }
    }
}

TEST_F (AlineButtonTest, LabelIsBlackAndFadesWhenTheButtonOrAParentIsDisabled)
{
    struct Case
    {
        const char* name;
        bool buttonEnabled;
        bool parentEnabled;
        float alpha;
    };

    const Case cases[] = {
        { "enabled", true, true, 1.0f },
        { "button disabled", false, true, 0.4f },
        { "parent disabled", true, false, 0.4f },
    };

    juce::Component parent;
    parent.addAndMakeVisible (button);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setEnabled (c.buttonEnabled);
        parent.setEnabled (c.parentEnabled);

        RecordingRenderer* drawn = nullptr;
        paint (drawn);

        ASSERT_FALSE (drawn->glyphs.empty());
        for (const auto& glyph : drawn->glyphs)
        {
            // Alpha is forced to 1 before comparing, so the RGB part must be pure black whatever
            // the state, and the fade shows only in the alpha: 0.4 when either the button or its
            // parent is disabled.
            EXPECT_EQ (glyph.colour.withAlpha (1.0f), juce::Colours::black);
            EXPECT_NEAR (glyph.colour.getFloatAlpha(), c.alpha, 0.01f);
        }
    }

    // The parent is a local, so the button is taken out of it before the parent is destroyed at
    // the end of the test.
    parent.removeChildComponent (&button);
}

TEST_F (AlineButtonTest, LabelUsesTheInstalledFaceOfTheLanguageSetLast)
{
    // The language is set twice, and only the second call, English, may decide the face.
    button.setLanguage (TxtLoader::japanese);
    button.setLanguage (TxtLoader::english);
    button.setText ("OK");

    RecordingRenderer* drawn = nullptr;
    paint (drawn);

    ASSERT_FALSE (drawn->glyphs.empty());
    EXPECT_EQ (drawn->glyphs.front().font.getTypefaceName(), expectedtypeface::arial);
}

TEST_F (AlineButtonTest, LongLabelStaysInsideTheFourPixelMargin)
{
    button.setSize (120, 30);
    button.setText ("A label much too long to fit on a button of this width at all");

    RecordingRenderer* drawn = nullptr;
    const auto painted = paint (drawn);

    // This is the 120 x 30 button less a 4-pixel margin on each side: x from 4 to 116, y from 4 to
    // 26. Ink outside it is the whole image's ink minus the inner ink, and it must be 0 however
    // long the text is.
    const auto inner = juce::Rectangle<int> (4, 4, 112, 22);
    const auto everything = painted.getBounds();
    const auto outside = countInk (painted, everything, panelColour) - countInk (painted, inner, panelColour);

    EXPECT_GT (countInk (painted, inner, panelColour), 50);
    EXPECT_EQ (outside, 0);
}

TEST_F (AlineButtonTest, JapaneseLabelIsLegibleInTheJapaneseTypeface)
{
    button.setLanguage (TxtLoader::japanese);
    button.setText (japaneseLanguageName());

    RecordingRenderer* drawn = nullptr;
    const auto painted = paint (drawn);

    // Three ideographs at 14.4 points leave far more ink than a missing-glyph
    // box or nothing at all.
    EXPECT_GT (countInk (painted, { 4, 4, 112, 16 }, panelColour), 60);
}

// Notes every repaint that the button asks for.
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Each invalidation counts one repaint. The pre-increment makes the result true, so the
    // component treats the request as handled.
    bool invalidateAll() override { return ++repaints > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
    void releaseResources() override {}

    int repaints = 0;
};

TEST_F (AlineButtonTest, SetTextRepaintsEvenWhenTheTextIsUnchanged)
{
    button.setText ("START");
    button.setVisible (true);

    auto* counter = new RepaintCounter();
    button.setCachedComponentImage (counter); // the button owns it; installing it repaints
    // Installing the image already counted a repaint, so the count restarts here. From this point
    // setLanguage alone must not repaint, setText must repaint even with the same text, and a new
    // text must repaint at least once more.
    counter->repaints = 0;

    button.setLanguage (TxtLoader::japanese);
    EXPECT_EQ (counter->repaints, 0);

    button.setText ("START");
    EXPECT_EQ (counter->repaints, 1);
    EXPECT_EQ (button.getButtonText(), "START");

    button.setText ("EXIT");
    EXPECT_GE (counter->repaints, 2);
    EXPECT_EQ (button.getButtonText(), "EXIT");
}
} // namespace
