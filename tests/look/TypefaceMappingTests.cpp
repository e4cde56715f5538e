/*
 * Checks platform::resolveTypefaceName against the fonts on this machine. Any requested name,
 * known or not, resolves to an installed family. Installed names and the framework's placeholder
 * names map to themselves. Windows names map to fixed installed counterparts. installed() reads
 * the family list once into a function-local static, which every test shares.
 */
#include "LookTestSupport.h"

#include "platform/Platform.h"

namespace
{
class TypefaceMappingTest : public LookTest
{
protected:
    static const juce::StringArray& installed()
    {
        static const auto names = juce::Font::findAllTypefaceNames();
        return names;
    }
};

TEST_F (TypefaceMappingTest, EveryNameMapsToAnInstalledTypeface)
{
    ASSERT_FALSE (installed().isEmpty());

    // Covers an empty name, a lower-case spelling and names that are not installed.
    for (const auto* requested : { "Arial", "MS UI Gothic", "NoSuchFace", "", "ms ui gothic", "Osaka-Mono" })
    {
        const auto resolved = platform::resolveTypefaceName (requested);
        EXPECT_TRUE (installed().contains (resolved)) << requested << " -> " << resolved;
    }
}

TEST_F (TypefaceMappingTest, InstalledNamesAndFrameworkPlaceholdersMapToThemselves)
{
    for (const auto& name : installed())
        EXPECT_EQ (platform::resolveTypefaceName (name), name);

    // These placeholders are not installed family names, yet they must come back unchanged.
    for (const auto& placeholder : { juce::Font::getDefaultSansSerifFontName(), juce::Font::getDefaultSerifFontName(),
                                     juce::Font::getDefaultMonospacedFontName() })
        EXPECT_EQ (platform::resolveTypefaceName (placeholder), placeholder);
}

TEST_F (TypefaceMappingTest, WindowsNamesPreferTheirMetricCounterparts)
{
    // The fonts that scripts/setup.sh installs; the expected families are
    // written out, never taken from the mapping under test.
    ASSERT_TRUE (installed().contains ("Liberation Sans"));
    ASSERT_TRUE (installed().contains ("IPAGothic"));
    ASSERT_TRUE (installed().contains ("IPAPGothic"));
    ASSERT_TRUE (installed().contains ("DejaVu Sans"));

    struct Case
    {
        const char* requested;
        const char* expected;
    };
    // Anything else becomes the first Latin sans-serif installed; installed
    // names stay as they are.
    const Case cases[] = {
        { "Arial", "Liberation Sans" },  { "ARIAL", "Liberation Sans" },      { "MS UI Gothic", "IPAGothic" },
        { "ms ui gothic", "IPAGothic" }, { "NoSuchFace", "Liberation Sans" }, { "", "Liberation Sans" },
        { "IPAPGothic", "IPAPGothic" },  { "DejaVu Sans", "DejaVu Sans" },
    };

    // "ARIAL" and "ms ui gothic" expect the same results as their usual spelling, so matching
    // ignores case.
    for (const auto& c : cases)
        EXPECT_EQ (platform::resolveTypefaceName (c.requested), juce::String (c.expected)) << c.requested;

}

TEST_F (TypefaceMappingTest, JapaneseTextLeavesInkInTheMappedTypeface)
{
    auto canvas = makeCanvas (120, 30);
    {
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (platform::resolveTypefaceName ("MS UI Gothic"), 20.0f, juce::Font::plain));
        g.drawText (japaneseLanguageName(), 0, 0, 120, 30, juce::Justification::centredLeft);
    }

    // Three 20-point ideographs cover far more than a hundred dark pixels.
    EXPECT_GT (countInk (canvas, canvas.getBounds(), juce::Colours::white), 100);
}
} // namespace
