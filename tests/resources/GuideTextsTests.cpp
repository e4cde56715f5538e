/*
 * Checks the compiled guide table row by row. Each key must appear once and both language columns
 * must be filled, with English in plain ASCII and Japanese in valid UTF-8. Every Japanese text
 * except the unit rows must hold kana or kanji, and both columns must carry the same %1/%2
 * placeholders. A second test fills placeholders through GuideTexts::get and compares whole
 * results, including a case where an argument itself looks like a placeholder.
 */
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Only %1 and %2 are looked for, and the set records presence, not count, so a text using %1 twice
// matches one that uses it once.
std::set<juce::String> placeholdersIn (const juce::String& text)
{
    std::set<juce::String> found;

    for (const auto* placeholder : { "%1", "%2" })
        if (text.contains (placeholder))
            found.insert (placeholder);

    return found;
}

// True when the text holds a kana or a kanji: a Japanese row that is the
// English text, or any other text without them, is no translation.
bool holdsJapanese (const char* text)
{
    const juce::String decoded = utf8 (text);
    for (auto c = decoded.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto code = (uint32_t) *c;
        // The ranges are the Hiragana and Katakana blocks and the main CJK ideograph block, so a
        // text of Latin letters, digits and full-width punctuation alone counts as untranslated.
        if ((code >= 0x3040 && code <= 0x30FF) || (code >= 0x4E00 && code <= 0x9FFF))
            return true;
    }
    return false;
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
        // insert reports false for a key already seen, which fails that row.
        EXPECT_TRUE (keys.insert (row->key).second);
        EXPECT_NE (*row->english, 0);
        EXPECT_NE (*row->japanese, 0);
        EXPECT_TRUE (isAscii (row->english));
        // 1 << 20 only caps how many bytes the validity check may read.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (row->japanese, 1 << 20));
        // Units ("KB", "MB") read the same in both languages; every other row is a sentence.
        if (! juce::String (row->key).startsWith ("unit."))
        {
            EXPECT_TRUE (holdsJapanese (row->japanese)) << "not translated";
        }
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
    // The third case passes "%2" as the first argument: a result of "%2 of x" shows that text put
    // in for %1 is not scanned again for %2.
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
