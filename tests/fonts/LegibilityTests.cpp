// Whether the window's Japanese is drawn with real glyphs on this machine's
// fonts. ctest runs these on the machine as it is and, through
// hide-fonts.sh, as a desktop whose only Japanese fonts are the Noto CJK
// collections and as a machine without any Japanese font.
// ZRV_EXPECTED_JAPANESE_FACE names the family that must draw the Japanese
// texts there, written out by the test's registration.

#include "tests/app/PanelTestSupport.h"

#include "app/look/AlineButton.h"
#include "app/look/LangLookAndFeel.h"
#include "app/widgets/WaitingHelp.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"
#include "tests/look/LookTestSupport.h"
#include "tests/support/GlyphPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::String expectedJapaneseFace()
{
    const auto* face = std::getenv ("ZRV_EXPECTED_JAPANESE_FACE");
    return face != nullptr ? juce::String (face) : juce::String();
}

// Text drawn in a font, as a piece of the window draws it.
struct Drawn
{
    juce::String piece;
    juce::String text;
    juce::Font font;
};

// Every character of the text, drawn alone in the font, leaves ink and
// differs from what the font draws for a character it lacks (a box, or
// nothing); the whole text takes width.
void expectRealGlyphs (const Drawn& drawn)
{
    SCOPED_TRACE (drawn.piece + ": " + drawn.text);
    ASSERT_TRUE (drawn.text.isNotEmpty());
    EXPECT_GT (drawn.font.getStringWidthFloat (drawn.text), 0.0f);

    std::set<juce::juce_wchar> characters;

    for (auto c : drawn.text)
        if (c > 0x20 && c != 0x3000)
            characters.insert (c);

    for (auto c : characters)
        EXPECT_TRUE (glyphpictures::isRealGlyph (drawn.font, c)) << juce::String::charToString (c);
}

class Legibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (makeJapaneseAvailable()) << "no Japanese locale could be generated";
        ASSERT_TRUE (expectedJapaneseFace().isNotEmpty()) << "ZRV_EXPECTED_JAPANESE_FACE is not set";
        folder = juce::File::createTempFile ("legibility-tests");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        panel.reset();
        folder.deleteRecursively();
        setenv ("LANG", "en_US.UTF-8", 1);
    }

    void startIn (int language)
    {
        setenv ("LANG", language == TxtLoader::japanese ? "ja_JP.UTF-8" : "en_US.UTF-8", 1);
        panel = makeRecordingPanel (folder.getChildFile ("ZRV417KLV_UPDATE.upd"), workflow);
        window.addAndMakeVisible (*panel);
        workflow->nextPhase();
        dispatchPendingMessages();
    }

    void choose (int language)
    {
        languageBox().setSelectedId (language + 1, juce::sendNotificationSync);
        dispatchPendingMessages();
    }

    juce::Label& messageLabel() { return *findChild<juce::Label> (*panel, "Message Label"); }
    juce::ComboBox& languageBox() { return *findChild<juce::ComboBox> (*panel, "langs"); }
    AlineButton& button (const char* name) { return *findChild<AlineButton> (*panel, name); }

    juce::Font comboBoxFont()
    {
        for (auto* child : languageBox().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getFont();

        ADD_FAILURE() << "the language box has no label";
        return {};
    }

    // The list entry as the open list draws it: the font of its glyphs, and
    // the ink it leaves.
    Drawn listEntry (const juce::String& text, int& ink)
    {
        auto& look = dynamic_cast<LangLookAndFeel&> (languageBox().getLookAndFeel());
        auto image = juce::Image (juce::Image::ARGB, 190, 20, true);
        image.clear (image.getBounds(), juce::Colours::white);
        RecordingRenderer recorder (image);
        {
            juce::Graphics g (recorder);
            look.drawPopupMenuItem (g, { 0, 0, 190, 20 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        }
        ink = glyphpictures::inkIn (image, image.getBounds(), juce::Colours::white);
        EXPECT_FALSE (recorder.glyphs.empty()) << text;
        return { "list entry", text, recorder.glyphs.empty() ? juce::Font() : recorder.glyphs.front().font };
    }

    // What the window shows in Japanese now, each with the font it is drawn in.
    std::vector<Drawn> japanesePieces()
    {
        auto* help = findChild<WaitingHelp> (messageLabel(), "waiting help");
        EXPECT_NE (help, nullptr);

        return {
            { "message", messageLabel().getText(), messageLabel().getFont() },
            { "button1", button ("button1").getButtonText(), button ("button1").getLabelFont() },
            { "button2", button ("button2").getButtonText(), button ("button2").getLabelFont() },
            { "language box", languageBox().getText(), comboBoxFont() },
            // Message boxes and every font built without a typeface name.
            { "message box", GuideTexts::explain ("I4", TxtLoader::japanese), juce::Font (15.0f) },
            { "waiting hint", GuideTexts::get ("waiting.hint"),
              help != nullptr ? help->getHint().getFont() : juce::Font() },
        };
    }

    void expectLegibleJapaneseScreen()
    {
        ASSERT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::japanese);

        for (const auto& piece : japanesePieces())
        {
            EXPECT_EQ (piece.font.getTypefacePtr()->getName(), expectedJapaneseFace()) << piece.piece;
            expectRealGlyphs (piece);
        }

        // The later phases' messages, the guides and the boxes' explanations
        // come in the same fonts: every Japanese text of the catalogue and the
        // guide table, in the message's font and in the message boxes'.
        juce::StringArray everyText = TxtLoader::readEntries (TxtLoader::japanese);

        for (auto* row = GuideTexts::begin(); row != GuideTexts::end(); ++row)
            everyText.add (utf8 (row->japanese));

        const auto joined = everyText.joinIntoString ("\n");
        expectRealGlyphs ({ "every text, as the message", joined, messageLabel().getFont() });
        expectRealGlyphs ({ "every text, as a message box", joined, juce::Font (15.0f) });

        int ink = 0;
        const auto entry = listEntry (utf8 ("日本語"), ink);
        EXPECT_EQ (entry.font.getTypefacePtr()->getName(), expectedJapaneseFace());
        expectRealGlyphs (entry);
        EXPECT_GT (ink, 40);

        const auto english = listEntry ("English", ink);
        expectRealGlyphs (english);
        EXPECT_GT (ink, 40);

        // The panel as the screen shows it: ink where the message and both
        // buttons' labels are.
        const auto shot = panel->createComponentSnapshot (panel->getLocalBounds());
        const juce::Colour panelColour { 0xffefebde };
        EXPECT_GT (glyphpictures::inkIn (shot, messageLabel().getBounds().withHeight (40), panelColour), 150);
        EXPECT_GT (glyphpictures::inkIn (shot, button ("button1").getBounds().reduced (4), panelColour), 30);
        EXPECT_GT (glyphpictures::inkIn (shot, button ("button2").getBounds().reduced (4), panelColour), 30);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    juce::File folder;
    std::unique_ptr<MainComponent> panel;
    RecordingWorkflow* workflow = nullptr;
};
} // namespace

TEST_F (Legibility, JapaneseStartDrawsEveryJapaneseTextWithRealGlyphs)
{
    startIn (TxtLoader::japanese);
    expectLegibleJapaneseScreen();
}

TEST_F (Legibility, SwitchFromEnglishDrawsEveryJapaneseTextWithRealGlyphs)
{
    startIn (TxtLoader::english);
    ASSERT_EQ (TxtLoader::getInstance()->getLanguage(), TxtLoader::english);
    choose (TxtLoader::japanese);
    expectLegibleJapaneseScreen();

    // And back: the English screen is drawn as an English start draws it.
    choose (TxtLoader::english);
    EXPECT_NE (messageLabel().getFont().getTypefacePtr()->getName(), "ZRV Sans JP");
    expectRealGlyphs ({ "English message", messageLabel().getText(), messageLabel().getFont() });
}
