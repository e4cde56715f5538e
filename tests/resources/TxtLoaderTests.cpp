/*
 * Tests TxtLoader from two sides: its public face, and its parsing helpers called directly. The
 * public tests switch a constructed loader between languages and check every catalogue entry, font
 * name and language name. They also check out-of-range lookups, how the start language is chosen
 * from a UI language id and a Japanese-installed flag, how often entries are reloaded, and the
 * life of the single instance. The parsing tests feed unquote and loadSection exact byte ranges,
 * with no terminator, through the Load helper, whose target slots start as "old" so that any slot
 * loadSection leaves alone shows in the result.
 */
#include "resources/EmbeddedData.h"
#include "resources/TxtLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One expected row: index is passed to getString, english is expected while the language is 0, and
// japanese otherwise.
struct CatalogueEntry
{
    unsigned int index;
    const char* english;
    const char* japanese;
};

// The message catalogue with its escapes resolved by the C++ compiler.
const CatalogueEntry catalogue[] = {
    { 0, "", "" },
    { 1, "ZRV Firmware Downloader", "ZRV Firmware Downloader" },
    { 2, "OK", "OK" },
    { 3, "START", "開始" },
    { 4, "Cancel", "中断" },
    { 5, "EXIT", "終了" },
    { 6, "Please choose a language used.", "ご使用になる言語を選択してください。" },
    { 7,
      "This software downloads the firmware for ZRV.\nIf you want to update ZRV-417KLV, push START.\nIf you don't want to update ZRV-417KLV, push EXIT.",
      "このソフトウェアはZRVにファームウェアをダウンロードします。\nZRV-417KLVをアップデートする場合は開始を選択してください。\nZRV-417KLVをアップデートしない場合は終了を選択してください。" },
    { 8, "Waiting from ZRV-417KLV connection.", "ZRV-417KLVとの接続待機中です。" },
    { 9, "ZRV-417KLV Connected.\nSending the firmware.", "ZRV-417KLVと接続しました。\nファームウェアを送信中です。" },
    { 10,
      "Finish sending the firmware.\nExit this download software.\nplease confirm a screen on ZRV-417KLV, and reboot after the end.\n",
      "ファームウェアの送信が終了しました。\nこのソフトウェアを終了してください。\nZRV-417KLV上の画面を確認し、終了後再起動して下さい。\n" },
    { 11, "Initialize cancel.", "初期化を中断しました。" },
    { 12, "Connecting cancel.", "接続を中断しました。" },
    { 13, "Sending cancel.", "送信を中断しました。" },
    { 14, "Cannot find the EXE file_I1", "起動された場所を特定できません_I1" },
    { 15, "Cannot find the EXE file_I2", "起動された場所を特定できません_I2" },
    { 16, "Cannot find the EXE file_I3", "起動された場所を特定できません_I3" },
    { 17, "Cannot find the UpdateFile_I4", "アップデートファイルがないか、壊れています_I4" },
    { 18, "Cannot connect to the MIXER_I5", "ミキサーと接続できません_I5" },
    { 19, "Cannot find the Network Interface_I6", "インターフェースが見つかりません_I6" },
    { 20, "Cannot get the Host name_I7", "ホスト名取得に失敗しました_I7" },
    { 21, "Cannot get the IP Address_I8", "IPアドレスが取得できません_I8" },
    { 22, "Cannot find the Network Interface_I9", "ネットワークI/Fが見つかりません_I9" },
    { 23, "Cannot connect the MIXER_C1", "ミキサーと接続できません_C1" },
    { 24, "Cannot connect the MIXER_C2", "ミキサーと接続できません_C2" },
    { 25, "Cannot connect the MIXER_C3", "ミキサーと接続できません_C3" },
    { 26, "Cannot send the update data_C4", "データの送信に失敗しました_C4" },
    { 27, "Connect error_C5", "接続失敗_C5" },
    { 28, "Connect error_C6", "接続失敗_C6" },
    { 29, "Connect error_C7", "接続失敗_C7" },
    { 30, "Connect error_C8", "接続失敗_C8" },
    { 31, "Connect error_C9", "接続失敗_C9" },
    { 32, "Cannot find the UpdateFile_S1", "アップデートファイルが見つかりません_S1" },
    { 33, "Cannot find the UpdateFile_S2", "ファイル送信時に問題が発生しました_S2" },
    { 34, "Cannot find the UpdateFile_S3", "ファイル送信時に問題が発生しました_S3" },
    { 35, "Send error 4", "送信失敗_S4" },
    { 36, "Send error 5", "送信失敗_S5" },
    { 37, "Send error 6", "送信失敗_S6" },
    { 38, "Send error 7", "送信失敗_S7" },
    { 39, "Send error 8", "送信失敗_S8" },
    { 40, "Send error 9", "送信失敗_S9" },
};

// Reads the literal's bytes as UTF-8, so that the Japanese texts compare as their characters
// rather than as single bytes.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The start-language cases below show that chooseLanguage reads only the low byte of such an id,
// here 0x09 and 0x11.
constexpr uint16_t englishUs = 0x0409;
constexpr uint16_t japaneseUi = 0x0411;

// Runs loadSection over text (no NUL inside the given length) into a target
// of `size` strings that start out as "old".
struct Load
{
    // A size of 4 with limit 4 leaves room to see both a fourth entry being written and one being
    // left out.
    Load (const std::string& text, TxtLoader::Section wanted, int limit, int size = 4)
        : target (static_cast<size_t> (size), "old")
    {
        // Exactly the document's bytes, so that a read past its end shows
        // under the address sanitizer.
        const std::vector<char> bytes (text.begin(), text.end());
        // bytes holds no terminating NUL, so loadSection must stop at bytes.size() on its own.
        count = TxtLoader::loadSection (bytes.data(), bytes.size(), wanted, target.data(), limit);
    }

    // One slot per possible entry, still "old" wherever loadSection stored nothing.
    std::vector<juce::String> target;
    // loadSection's result: the entries stored, never more than the limit.
    int count = 0;
};

// Builds an expected target from UTF-8 literals, in order.
std::vector<juce::String> strings (std::initializer_list<const char*> texts)
{
    std::vector<juce::String> result;

    for (const auto* text : texts)
        result.push_back (utf8 (text));

    return result;
}
} // namespace

// English, then Japanese, then English again, so that the last pass catches texts kept from the
// previous language instead of reloaded.
TEST (TxtLoader, BothDocumentsLoadToTheCatalogue)
{
    TxtLoader loader (englishUs, true);
    // Without this, a catalogue shorter than the loader's table would leave entries unchecked
    // unnoticed.
    ASSERT_EQ (std::size (catalogue), static_cast<size_t> (TxtLoader::numEntries));

    for (int language : { TxtLoader::english, TxtLoader::japanese, TxtLoader::english })
    {
        loader.setLanguage (language);
        ASSERT_EQ (loader.getLanguage(), language);

        for (const auto& entry : catalogue)
            EXPECT_EQ (loader.getString (entry.index), utf8 (language == 0 ? entry.english : entry.japanese))
                << "language " << language << ", entry " << entry.index;
    }
}

// The entry's escapes must be resolved: it ends in a real line break and keeps no CR from the CRLF
// line end, no quote and no backslash.
TEST (TxtLoader, Entry10EndsWithALineBreakInBothLanguages)
{
    TxtLoader loader (japaneseUi, true);

    for (int language : { TxtLoader::japanese, TxtLoader::english })
    {
        loader.setLanguage (language);
        const auto& text = loader.getString (10);
        EXPECT_TRUE (text.endsWith ("\n")) << language;
        EXPECT_FALSE (text.containsAnyOf ("\r\"\\")) << language;
    }
}

// 41 is the first index past entry 40, and 0xFFFFFFFF checks that a huge index gives the empty
// text rather than wrapping.
TEST (TxtLoader, IndicesBeyondTheTablesGiveTheEmptyText)
{
    TxtLoader loader (englishUs, true);

    for (unsigned int index : { 41u, 42u, 1000u, 0xFFFFFFFFu })
    {
        EXPECT_TRUE (loader.getString (index).isEmpty());
        // Every out-of-range index returns the same object, so the empty text is one shared string
        // rather than a new one per call.
        EXPECT_EQ (&loader.getString (index), &loader.getString (41));
    }

    EXPECT_TRUE (loader.getLanguageName (2).isEmpty());
    EXPECT_TRUE (loader.getFontName (2).isEmpty());
    EXPECT_TRUE (loader.getFontName (0xFFFFFFFFu).isEmpty());
    EXPECT_FALSE (loader.isLanguageAvailable (2));
    EXPECT_FALSE (loader.isLanguageAvailable (-1));
}

// Constructed with Japanese not installed, yet setLanguage still switches to it and the current
// font follows the language.
TEST (TxtLoader, FontAndLanguageNamesComeFromTheCommonText)
{
    TxtLoader loader (englishUs, false);

    EXPECT_EQ (loader.getFontName (0), "Arial");
    EXPECT_EQ (loader.getFontName (1), "MS UI Gothic");
    EXPECT_EQ (loader.getLanguageName (0), "English");
    EXPECT_EQ (loader.getLanguageName (1), utf8 ("日本語"));

    EXPECT_EQ (loader.getCurrentFontName(), "Arial");
    loader.setLanguage (TxtLoader::japanese);
    EXPECT_EQ (loader.getCurrentFontName(), "MS UI Gothic");
}

// The limit of 4 leaves room beyond the two expected names, so entries read from any other section
// would raise count above 2 or change slots 2 and 3.
TEST (TxtLoader, FontMacSectionIsNeverRead)
{
    const auto* common = reinterpret_cast<const char*> (EmbeddedData::commonText);
    // Copies exactly commonTextSize bytes, so loadSection again gets a range with no terminator.
    Load fonts (std::string (common, EmbeddedData::commonTextSize), TxtLoader::Section::fonts, 4);

    EXPECT_EQ (fonts.count, 2);
    EXPECT_EQ (fonts.target, strings ({ "Arial", "MS UI Gothic", "old", "old" }));
}

// Each case checks chooseLanguage and a constructed loader against each other. The loader must
// start in the chosen language, list English as always available and Japanese only when flagged,
// and load entries once.
TEST (TxtLoader, StartLanguageFollowsTheUiLanguageAndTheInstalledLocales)
{
    struct Case
    {
        uint16_t uiLanguage;
        bool japaneseInstalled;
        int expected;
    };

    const Case cases[] = {
        { 0x0411, true, TxtLoader::japanese }, // Japanese with a Japanese locale
        { 0x0811, true, TxtLoader::japanese }, // only the primary language counts
        { 0x0411, false, TxtLoader::english }, // Japanese UI, no Japanese locale
        { 0x0407, true, TxtLoader::english }, // German
        { 0x0809, true, TxtLoader::english }, // English (United Kingdom)
        { 0x0409, false, TxtLoader::english }, { 0x0000, true, TxtLoader::english },
        { 0x1100, true, TxtLoader::english }, // 0x11 in the high byte is a sub-language
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::hex << c.uiLanguage << " japaneseInstalled " << c.japaneseInstalled);
        EXPECT_EQ (TxtLoader::chooseLanguage (c.uiLanguage, c.japaneseInstalled), c.expected);

        TxtLoader loader (c.uiLanguage, c.japaneseInstalled);
        EXPECT_EQ (loader.getLanguage(), c.expected);
        EXPECT_TRUE (loader.isLanguageAvailable (TxtLoader::english));
        EXPECT_EQ (loader.isLanguageAvailable (TxtLoader::japanese), c.japaneseInstalled);
        EXPECT_EQ (loader.getString (3), utf8 (c.expected == TxtLoader::japanese ? "開始" : "START"));
        // Construction loads the entries exactly once, whatever language it picks.
        EXPECT_EQ (loader.getEntryLoadCount(), 1);
    }
}

// The load count rises only when the language actually changes. An index outside the language
// table is ignored, leaving both language and count as they were.
TEST (TxtLoader, SetLanguageReloadsOnlyOnAChange)
{
    TxtLoader loader (englishUs, true);
    ASSERT_EQ (loader.getEntryLoadCount(), 1);

    loader.setLanguage (TxtLoader::english);
    EXPECT_EQ (loader.getEntryLoadCount(), 1);

    loader.setLanguage (TxtLoader::japanese);
    EXPECT_EQ (loader.getEntryLoadCount(), 2);
    loader.setLanguage (TxtLoader::japanese);
    EXPECT_EQ (loader.getEntryLoadCount(), 2);
    EXPECT_EQ (loader.getString (4), utf8 ("中断"));

    // Not a row of the language table: nothing changes.
    for (int index : { -1, 2, 100 })
    {
        loader.setLanguage (index);
        EXPECT_EQ (loader.getLanguage(), TxtLoader::japanese);
        EXPECT_EQ (loader.getEntryLoadCount(), 2);
    }
}

// getInstance returns the same object until deleteInstance, and afterwards makes a new one. The
// last call leaves no instance behind for later tests.
TEST (TxtLoader, SingleInstanceLivesUntilDeleted)
{
    auto* first = TxtLoader::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (TxtLoader::getInstance(), first);
    EXPECT_EQ (first->getString (2), "OK");

    TxtLoader::deleteInstance();
    TxtLoader::deleteInstance(); // a second call finds nothing to delete

    auto* second = TxtLoader::getInstance();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getFontName (0), "Arial");
    TxtLoader::deleteInstance();
}

// For example, "\a"after" keeps the backslash and the a, then the unescaped quote ends the text,
// giving \a. In "\\"after", the pair becomes one backslash and the following quote ends the text.
TEST (TxtLoaderUnquote, ResolvesEscapesAndStopsAtTheClosingQuote)
{
    struct Case
    {
        std::string line;
        std::string expected;
    };

    const Case cases[] = {
        { R"("plain")", "plain" },
        { R"(  leading "text" trailing)", "text" },
        { R"("a\rb\nc\td")", "a\rb\nc\td" },
        { R"("say \"hi\"")", "say \"hi\"" },
        { R"("back\\slash")", "back\\slash" },
        { R"("\\")", "\\" },
        { R"("\x\y")", "\\x\\y" }, // other characters keep the backslash
        { R"("\a"after")", "\\a" }, // ... and are read as usual
        { R"("\\"after")", "\\" }, // an escaped backslash does not escape the quote
        { R"("no closing quote\n)", "no closing quote\n" },
        { R"("ends in a backslash\)", "ends in a backslash\\" },
        { R"("")", "" },
        { R"(")", "" },
        { "\"tab comment\"\t\t//\tcomment \"quoted\"", "tab comment" },
        { "no quote at all", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        // Exactly the line's bytes: a read past its end shows under the sanitizer.
        const std::vector<char> bytes (c.line.begin(), c.line.end());
        // Exactly the line's bytes with no NUL, so that a read past the end shows under the
        // sanitizer.
        EXPECT_EQ (TxtLoader::unquote (bytes.data(), bytes.size()), c.expected) << c.line;
    }
}

// A marker line naming two markers counts as the one tested first: EOF before STR, FONT_WIN before
// LANG, LANG before STR. An unknown marker closes the section, and EOF ends the whole reading.
TEST (TxtLoaderSections, MarkersAreTestedInOrder)
{
    using Section = TxtLoader::Section;

    struct Case
    {
        const char* name;
        std::string document;
        Section wanted;
        std::vector<juce::String> expected;
    };

    const Case cases[] = {
        { "EOF wins over STR", ":STR\r\n\"a\"\r\n:STR_EOF\r\n\"b\"\r\n", Section::entries,
          strings ({ "a", "old", "old", "old" }) },
        { "FONT_WIN wins over LANG", ":FONT_WIN_LANG\r\n\"f\"\r\n", Section::fonts,
          strings ({ "f", "old", "old", "old" }) },
        { "LANG wins over STR", ":LANG_STR\r\n\"l\"\r\n", Section::languageNames,
          strings ({ "l", "old", "old", "old" }) },
        { "LANG is not STR", ":LANG_STR\r\n\"l\"\r\n", Section::entries, strings ({ "old", "old", "old", "old" }) },
        { "unknown marker closes the section", ":STR\r\n\"a\"\r\n:FONT_MAC\r\n\"x\"\r\n:STR\r\n\"b\"\r\n",
          Section::entries, strings ({ "a", "b", "old", "old" }) },
        { "nothing after EOF", ":STR\r\n\"a\"\r\n:EOF\r\n:STR\r\n\"b\"\r\n", Section::entries,
          strings ({ "a", "old", "old", "old" }) },
        { "lines before a marker belong to no section", "\xEF\xBB\xBF\r\n\"x\"\r\n:LANG\r\n\"y\"\r\n",
          Section::languageNames, strings ({ "y", "old", "old", "old" }) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Load (c.document, c.wanted, 4).target, c.expected) << c.name;
}

// Blank lines and lines starting with # are neither stored nor counted, even when they hold a
// quoted text.
TEST (TxtLoaderSections, SkipsBlankAndCommentLinesWithoutCountingThem)
{
    Load load (":STR\r\n\r\n# a comment \"q\"\r\n\"a\"\r\n\r\n\r\n#\r\n\"b\"\r\n", TxtLoader::Section::entries, 4);
    EXPECT_EQ (load.count, 2);
    EXPECT_EQ (load.target, strings ({ "a", "b", "old", "old" }));
}

// The limit caps both storing and count: with 3 entries, limit 2 stores a and b, limit 4 stores
// all 3 and leaves slot 3 "old", and limit 0 stores nothing.
TEST (TxtLoaderSections, EntriesBeyondTheLimitArePassedOverAndMissingOnesKeepTheirValues)
{
    const std::string document = ":STR\r\n\"a\"\r\n\"b\"\r\n\"c\"\r\n";

    Load limited (document, TxtLoader::Section::entries, 2);
    EXPECT_EQ (limited.count, 2);
    EXPECT_EQ (limited.target, strings ({ "a", "b", "old", "old" }));

    Load short_ (document, TxtLoader::Section::entries, 4);
    EXPECT_EQ (short_.count, 3);
    EXPECT_EQ (short_.target, strings ({ "a", "b", "c", "old" }));

    Load none (document, TxtLoader::Section::entries, 0);
    EXPECT_EQ (none.count, 0);
    EXPECT_EQ (none.target, strings ({ "old", "old", "old", "old" }));
}

// A line with no quote still counts: unquote gives the empty text for it.
TEST (TxtLoaderSections, AnEntryLineWithoutAQuoteIsAnEmptyEntry)
{
    Load load (":STR\r\nno quote here\r\n\"b\"\r\n", TxtLoader::Section::entries, 4);
    EXPECT_EQ (load.count, 2);
    EXPECT_EQ (load.target, strings ({ "", "b", "old", "old" }));
}

// The line is 3002 bytes. The first 2047 are the opening quote and 2046 x's, and with no closing
// quote among them, all 2046 are kept. The rest of the line up to its line end is dropped rather
// than read as a further entry, so count is 2.
TEST (TxtLoaderSections, ALineLongerThan2047BytesIsCutThere)
{
    const std::string longText (3000, 'x');
    Load load (":STR\r\n\"" + longText + "\"\r\n\"next\"\r\n", TxtLoader::Section::entries, 4);

    EXPECT_EQ (load.count, 2);
    EXPECT_EQ (load.target[0], juce::String (std::string (2046, 'x'))); // 2047 bytes less the opening quote
    EXPECT_EQ (load.target[1], "next");
}

TEST (TxtLoaderSections, ReadsNoFurtherThanTheLengthOrTheFirstNul)
{
    // Lines without a final line end, LF-only line ends, and a NUL inside.
    Load noLineEnd (":STR\r\n\"a\"\r\n\"b\" tail", TxtLoader::Section::entries, 4);
    EXPECT_EQ (noLineEnd.target, strings ({ "a", "b", "old", "old" }));

    Load unterminated (":STR\r\n\"abc", TxtLoader::Section::entries, 4);
    EXPECT_EQ (unterminated.target, strings ({ "abc", "old", "old", "old" }));

    Load lfOnly (":STR\n\"a\"\n\"b\"\n", TxtLoader::Section::entries, 4);
    EXPECT_EQ (lfOnly.target, strings ({ "a", "b", "old", "old" }));

    // The explicit length of 20 keeps the NUL at byte 13 and reaches the closing quote of "c", so
    // only the NUL keeps "c" out.
    Load nul (std::string (":STR\r\n\"a\"\r\n\"b\0\"\r\n\"c\"\r\n", 20), TxtLoader::Section::entries, 4);
    EXPECT_EQ (nul.target, strings ({ "a", "b", "old", "old" }));

    // 10 bytes are ":STR\r\n" plus the opening quote and abc, so the entry is cut to abc with no
    // closing quote.
    Load cutByLength (std::string (":STR\r\n\"abcdef\"\r\n").substr (0, 10), TxtLoader::Section::entries, 4);
    EXPECT_EQ (cutByLength.target, strings ({ "abc", "old", "old", "old" }));

    Load empty ("", TxtLoader::Section::entries, 4);
    EXPECT_EQ (empty.count, 0);
}

// Entry 0 is a three-byte lead with one continuation byte, and entry 1 a lone four-byte lead. The
// intact é in entry 2, which ends with no line end, shows that neither broken entry took bytes
// from the entries after it.
TEST (TxtLoaderSections, MalformedUtf8LoadsWithoutReadingBeyondTheEntry)
{
    // Lead bytes that promise more continuation bytes than the entry holds.
    Load load (":STR\r\n\"\xE3\x81\"\r\n\"\xF0\"\r\n\"\xC3\xA9\"", TxtLoader::Section::entries, 4);
    EXPECT_EQ (load.count, 3);
    EXPECT_EQ (load.target[2], juce::String (juce::CharPointer_UTF8 ("\xC3\xA9")));
}
