#include "LookTestSupport.h"

#include "app/look/LanguageFonts.h"
#include "platform/Platform.h"
#include "resources/TxtLoader.h"
#include "tests/support/ExpectedTypefaces.h"

namespace
{
class LanguageFontsTest : public LookTest
{
protected:
    ~LanguageFontsTest() override
    {
        LanguageFonts::forgetChoices();
        TxtLoader::deleteInstance();
    }

    static juce::Typeface::Ptr installed (const juce::String& family)
    {
        return juce::Font (family, 12.0f, juce::Font::plain).getTypefacePtr();
    }

    static juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
};

// The rule on faces whose glyphs are known: a Latin face has no ideographs,
// the Japanese ones have them, and no face has a noncharacter. Spaces and
// line breaks, which leave no ink in any face, never count against it.
TEST_F (LanguageFontsTest, AFaceCoversATextWhenItHasARealGlyphForEveryVisibleCharacter)
{
    struct Case
    {
        juce::Typeface::Ptr face;
        const char* text;
        bool covered;
    };

    const auto latin = installed (expectedtypeface::arial);
    const auto japanese = installed (expectedtypeface::msUiGothic);
    const auto carried = LanguageFonts::carriedFace();
    ASSERT_NE (carried, nullptr);

    const Case cases[] = {
        { latin, "Finish sending the firmware.\r\n OK", true },
        { latin, "日本語", false },
        { latin, "OK 中断", false },
        { japanese, "日本語", true },
        { japanese, "ミキサー（受信 TCP 54000）", true },
        { carried, "ご使用になる言語を選択してください。", true },
        { carried, "10.77.0.1, 10.77.0.2, …", true },
        { carried, "鬱", false }, // a character no Japanese text of the program uses
        { carried, "한국어", false },
        { japanese, "\xef\xb7\x90", false }, // U+FDD0, a noncharacter
        { carried, "\xe3\x80\x80 \n", true }, // ideographic space, space, line break
    };

    for (const auto& c : cases)
        EXPECT_EQ (LanguageFonts::covers (*c.face, utf8 (c.text)), c.covered) << c.face->getName() << ": " << c.text;
}

// Where the texts' typefaces are installed, the language fonts are the very
// fonts the names alone give: the window looks exactly as it always did.
TEST_F (LanguageFontsTest, InstalledTypefacesThatCoverTheTextsAreUsedByName)
{
    struct Case
    {
        int language;
        const char* family;
    };

    const Case cases[] = { { TxtLoader::english, expectedtypeface::arial },
                           { TxtLoader::japanese, expectedtypeface::msUiGothic } };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (LanguageFonts::usesCarriedFace (c.language));
        EXPECT_EQ (LanguageFonts::typefaceName (c.language), c.family);
        EXPECT_EQ (LanguageFonts::font (c.language, 14.4f, juce::Font::bold),
                   juce::Font (c.family, 14.4f, juce::Font::bold));
    }
}

TEST_F (LanguageFontsTest, EveryTextOfALanguageIsJudged)
{
    const auto japanese = LanguageFonts::textsOf (TxtLoader::japanese).joinIntoString ("\n");

    // The catalogue, the guide table and the language's own name.
    EXPECT_TRUE (japanese.contains (utf8 ("ご使用になる言語を選択してください。")));
    EXPECT_TRUE (japanese.contains (utf8 ("ミキサーから接続がありません。")));
    EXPECT_TRUE (japanese.contains (utf8 ("日本語")));
    EXPECT_FALSE (japanese.contains ("Please choose a language used."));
}

TEST_F (LanguageFontsTest, CandidatesAreInstalledAndStartWithTheResolvedName)
{
    const auto installedNames = juce::Font::findAllTypefaceNames();

    for (const auto* requested : { "MS UI Gothic", "Arial", "NoSuchFace" })
    {
        const auto candidates = platform::typefaceCandidates (requested);
        ASSERT_FALSE (candidates.isEmpty()) << requested;
        EXPECT_EQ (candidates[0], platform::resolveTypefaceName (requested)) << requested;

        for (const auto& candidate : candidates)
            EXPECT_TRUE (installedNames.contains (candidate)) << requested << " -> " << candidate;
    }

    // The other Japanese face that setup.sh installs is the second choice.
    EXPECT_EQ (platform::typefaceCandidates ("MS UI Gothic")[1], "IPAPGothic");
}
} // namespace
