#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

std::set<juce::String> placeholdersIn (const juce::String& text)
{
    std::set<juce::String> found;

    for (const auto* placeholder : { "%1", "%2" })
        if (text.contains (placeholder))
            found.insert (placeholder);

    return found;
}

bool isAscii (const char* text)
{
    for (auto* c = text; *c != 0; ++c)
        if ((unsigned char) *c >= 0x80)
            return false;

    return true;
}
} // namespace

TEST (GuideTexts, EveryRowHasAUniqueKeyBothLanguagesAndTheSamePlaceholders)
{
    std::set<std::string> keys;

    for (const auto* row = GuideTexts::begin(); row != GuideTexts::end(); ++row)
    {
        SCOPED_TRACE (row->key);
        EXPECT_TRUE (keys.insert (row->key).second);
        EXPECT_NE (*row->english, 0);
        EXPECT_NE (*row->japanese, 0);
        EXPECT_TRUE (isAscii (row->english));
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (row->japanese, 1 << 20));
        EXPECT_EQ (placeholdersIn (utf8 (row->english)), placeholdersIn (utf8 (row->japanese)));
    }
}

TEST (GuideTexts, PlaceholdersAreFilledInOnePass)
{
    struct Case
    {
        const char* key;
        int language;
        const char* arg1;
        const char* arg2;
        const char* expected;
    };
    const Case cases[] = {
        { "progress.amount", TxtLoader::english, "1.2 MB", "4.0 MB", "1.2 MB of 4.0 MB" },
        { "progress.amount", TxtLoader::japanese, "1.2 MB", "4.0 MB", "1.2 MB / 4.0 MB 送信済み" },
        { "progress.amount", TxtLoader::english, "%2", "x", "%2 of x" },
        { "time.minutes", TxtLoader::japanese, "1", "05", "1 分 05 秒" },
        { "progress.mixer", TxtLoader::english, "10.77.0.2", "", "Mixer at 10.77.0.2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (GuideTexts::get (c.key, c.language, utf8 (c.arg1), utf8 (c.arg2)), utf8 (c.expected));
    }
}

TEST (GuideTexts, EveryCodeTheProgramRaisesIsExplainedAndNoOther)
{
    const std::set<juce::String> raised = { "I4", "I5", "I6", "I9", "C1", "C2", "C4", "S1", "S2", "S3" };

    for (const auto* phase : { "I", "C", "S" })
        for (int number = 1; number <= 9; ++number)
        {
            const auto code = phase + juce::String (number);
            SCOPED_TRACE (code);

            for (const auto language : { TxtLoader::english, TxtLoader::japanese })
                EXPECT_EQ (GuideTexts::explain (code, language).isNotEmpty(), raised.count (code) == 1);
        }
}
