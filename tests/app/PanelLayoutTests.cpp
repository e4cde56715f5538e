/*
 * Tests the recording panel's fixed layout, its language box, the label and button properties, and
 * what it paints. The fixture first points the locale variables at a generated Japanese locale and
 * only then builds the panel, because the box's items are checked straight after construction. One
 * test instead builds the panel in a child process, under a Japanese LANG with the machine's
 * locales hidden. It judges that panel by the child's exit code and stderr.
 */
#include "PanelTestSupport.h"

#include "app/look/BtnLookAndFeel.h"
#include "app/look/LangLookAndFeel.h"
#include "resources/ImageLoader.h"
#include "tests/support/LocaleEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace
{
// The colour expected for both button colours and for every background pixel the panel paints.
const juce::Colour panelColour { 0xffefebde };

class PanelLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        japaneseAvailable = makeJapaneseAvailable();
        panel = makeRecordingPanel (juce::File(), workflow);
    }

    // Fixture members are destroyed after TearDown, so the panel goes while the JUCE GUI
    // initialiser is still alive.
    void TearDown() override { panel.reset(); }

    juce::ScopedJuceInitialiser_GUI gui;
    bool japaneseAvailable = false;
    std::unique_ptr<MainComponent> panel;
    // Set by makeRecordingPanel to the workflow that the panel owns; it dangles once the panel is
    // reset.
    RecordingWorkflow* workflow = nullptr;
};

TEST_F (PanelLayout, ChildrenInOrderWithFixedBoundsWhateverThePanelSize)
{
    EXPECT_EQ (panel->getWidth(), 480);
    EXPECT_EQ (panel->getHeight(), 200);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };

    // Listed in child index order, because the loop below compares each getChildComponent (i) by
    // its position.
    const Case children[] = {
        { "langs", { 280, 140, 190, 24 } },
        { "Message Label", { 80, 20, 390, 110 } },
        { "button1", { 220, 185, 120, 24 } },
        { "button2", { 350, 185, 120, 24 } },
        // Hidden until a second start names an archive; left of the
        // language box while that shows.
        { "notOpened", { 20, 134, 250, 48 } },
    };

    // Covers sizes above and below 480 by 200. The children keep the same bounds either way, even
    // where they fall outside a 100 by 50 panel.
    for (auto size : { juce::Point<int> (480, 200), juce::Point<int> (800, 600), juce::Point<int> (100, 50) })
    {
        panel->setSize (size.x, size.y);
        // An assert, so the index loop never reads past the expected list.
        ASSERT_EQ (panel->getNumChildComponents(), (int) std::size (children));

        for (int i = 0; i < (int) std::size (children); ++i)
        {
            EXPECT_EQ (panel->getChildComponent (i)->getName(), children[i].name);
            EXPECT_EQ (panel->getChildComponent (i)->getBounds(), children[i].bounds) << children[i].name;
        }
    }
}

TEST_F (PanelLayout, LanguageBoxListsTheAvailableLanguages)
{
    auto& box = *findChild<juce::ComboBox> (*panel, "langs");

    EXPECT_FALSE (box.getWantsKeyboardFocus());
    EXPECT_NE (dynamic_cast<LangLookAndFeel*> (&box.getLookAndFeel()), nullptr);
    EXPECT_EQ (box.getSelectedId(), 0);

    // Asserted before the item checks, so that a missing generated locale reports its cause rather
    // than a wrong item count.
    ASSERT_TRUE (japaneseAvailable) << "no Japanese locale could be generated";
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "English");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), juce::String (juce::CharPointer_UTF8 ("日本語")));
    EXPECT_EQ (box.getItemId (1), 2);
}

// The user asks for Japanese on a machine without any Japanese locale: the
// panel is made in a child that sees none of this machine's own locales.
TEST_F (PanelLayout, WithoutAJapaneseLocaleOnlyEnglishIsOffered)
{
    panel.reset();
    const localeenv::ScopedVariables user { { "LOCPATH", nullptr }, { "LANG", "ja_JP.UTF-8" } };

    // The child shows its box's items on stderr: "<id>=<text>;" each.
    const auto offerInChild = []
    {
        // Exit code 2 makes EXPECT_EXIT fail when the locales cannot be hidden.
        if (! localeenv::hideInstalledLocales())
            std::_Exit (2);

        RecordingWorkflow* childWorkflow = nullptr;
        const auto child = makeRecordingPanel (juce::File(), childWorkflow);
        auto& box = *findChild<juce::ComboBox> (*child, "langs");
        juce::String items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items << box.getItemId (i) << "=" << box.getItemText (i) << ";";
        std::fprintf (stderr, "offered: %s\n", items.toRawUTF8());
        std::_Exit (0);
    };
    // The anchored pattern must match the child's whole stderr: a single item, id 1, named
    // English.
    EXPECT_EXIT (offerInChild(), testing::ExitedWithCode (0), "^offered: 1=English;\n$");
}

TEST_F (PanelLayout, LabelAndButtonsCarryTheirFixedProperties)
{
    auto& label = *findChild<juce::Label> (*panel, "Message Label");
    EXPECT_EQ (label.getJustificationType().getFlags(), 9);
    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());
    EXPECT_TRUE (label.getText().isEmpty());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::black);

    for (auto* name : { "button1", "button2" })
    {
        auto& button = *findChild<juce::Button> (*panel, name);
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), panelColour) << name;
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), panelColour) << name;
        EXPECT_EQ (button.getConnectedEdgeFlags(), 15) << name;
        EXPECT_NE (dynamic_cast<BtnLookAndFeel*> (&button.getLookAndFeel()), nullptr) << name;
    }
}

// The panel paints its colour and the mark unscaled at (20, 15).
TEST_F (PanelLayout, PaintsBackgroundAndMarkAtItsPlace)
{
    const auto* mark = ImageLoader::getInstance()->getImage (0);
    ASSERT_NE (mark, nullptr);
    // The 48 by 48 size is asserted because the insideMark box below assumes it.
    ASSERT_EQ (mark->getWidth(), 48);
    ASSERT_EQ (mark->getHeight(), 48);

    // Cleared to transparent at the panel's own 480 by 200 size, so any pixel that paint leaves
    // untouched fails the background check.
    juce::Image canvas (juce::Image::ARGB, 480, 200, true);
    {
        juce::Graphics g (canvas);
        panel->paint (g);
    }

    int opaqueMarkPixels = 0;

    for (int y = 0; y < 200; ++y)
    {
        for (int x = 0; x < 480; ++x)
        {
            const auto painted = canvas.getPixelAt (x, y);
            // With the 48-pixel mark at (20, 15), this covers x from 20 to 67 and y from 15 to 62.
            const bool insideMark = x >= 20 && x < 68 && y >= 15 && y < 63;

            if (! insideMark)
            {
                ASSERT_EQ (painted, panelColour) << x << ", " << y;
                continue;
            }

            const auto markPixel = mark->getPixelAt (x - 20, y - 15);
            // Only fully opaque mark pixels are compared; partly transparent ones blend with the
            // background, and their result is not pinned here.
            if (markPixel.getAlpha() == 255)
            {
                ++opaqueMarkPixels;
                ASSERT_EQ (painted, markPixel) << x << ", " << y;
            }
        }
    }

    // Guards against a mark with no opaque pixel, which would leave the comparison above
    // unchecked.
    EXPECT_GT (opaqueMarkPixels, 0);
}
} // namespace
