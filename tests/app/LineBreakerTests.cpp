#include "app/widgets/LineBreaker.h"
#include "platform/Platform.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::Font japaneseFont() { return juce::Font (platform::resolveTypefaceName ("MS UI Gothic"), 12.8f, 0); }

const char* const texts[] = {
    "このソフトウェアはZRVにファームウェアをダウンロードします。\nZRV-417KLVをアップデートする場合は開始を選択してください。\n"
    "ZRV-417KLVをアップデートしない場合は終了を選択してください。",
    "まだミキサーから接続がありません。ファイアウォールでこのプログラムの通信（受信 TCP 54000、送信 UDP "
    "56000）を許可し、「ミキサー」につながっていないアダプターは無効にしてください。",
    "No mixer has connected yet. Allow this program through the firewall (TCP 54000 in, UDP 56000 out).",
    "ZRV-417KLVと接続しました。\nファームウェアを送信中です。",
};

// The Japanese line-breaking rules (JIS X 4051): closing brackets, the
// comma and full stop, the middle dot, colon and semicolon, question and
// exclamation marks, the small kana and the prolonged sound mark never start
// a line; opening brackets never end one. Written out from the rules, not
// taken from the line breaker, so that a character dropped from its tables
// shows here.
const char* const neverStartsALine = "、。，．・：；？！）」』】〕〉》"
                                     "ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮー";
const char* const neverEndsALine = "（「『【〔〈《";

bool isAmong (juce::juce_wchar c, const char* characters) { return utf8 (characters).containsChar (c); }

juce::String withoutSpacesAndBreaks (const juce::String& text)
{
    return text.removeCharacters (" \n");
}
} // namespace

// Every width from very narrow to wide: the rules hold on every line, no
// character is lost or added, and each line fits unless it is one piece
// that cannot fit anywhere.
TEST (LineBreaker, NoLineStartsWithClosingOrEndsWithOpeningPunctuationAtAnyWidth)
{
    const auto font = japaneseFont();

    for (const auto* text : texts)
        for (float width = 30.0f; width <= 420.0f; width += 1.0f)
        {
            const auto lines = LineBreaker::wrap (utf8 (text), font, width);
            SCOPED_TRACE (juce::String (width) + ": " + lines.joinIntoString ("|"));

            EXPECT_EQ (withoutSpacesAndBreaks (lines.joinIntoString ("")), withoutSpacesAndBreaks (utf8 (text)));

            for (const auto& line : lines)
            {
                if (line.isEmpty())
                    continue;

                EXPECT_FALSE (isAmong (line[0], neverStartsALine)) << line;
                EXPECT_FALSE (isAmong (line.getLastCharacter(), neverEndsALine)) << line;
                EXPECT_FALSE (line.startsWithChar (' ') || line.endsWithChar (' '));

                // Only a piece that is wider than the line by itself (a word,
                // a character with its punctuation) may run over; every piece
                // of these texts is narrower than 80 pixels.
                if (font.getStringWidthFloat (line) > width)
                {
                    EXPECT_TRUE (width < 80.0f && ! line.containsChar (' ')) << line;
                }
            }
        }
}

TEST (LineBreaker, FullStopTakesThePreviousCharacterToTheNextLine)
{
    const auto font = japaneseFont();
    const auto text = utf8 ("選択してください。");
    const auto width = font.getStringWidthFloat (utf8 ("選択してください")) + 1.0f;

    EXPECT_EQ (LineBreaker::wrap (text, font, width), juce::StringArray (utf8 ("選択してくださ"), utf8 ("い。")));
}

TEST (LineBreaker, EnglishBreaksAtSpacesAndKeepsLineBreaksAndEmptyLines)
{
    const juce::Font font (12.8f);
    const auto width = font.getStringWidthFloat ("Finish sending") + 1.0f;

    EXPECT_EQ (LineBreaker::wrap ("Finish sending the firmware.\n\nOK", font, width),
               juce::StringArray ("Finish sending", "the firmware.", "", "OK"));
}

// The rules hold for every Japanese text that the window wraps, at widths
// from the narrowest box to the widest.
TEST (LineBreaker, TheProgramsJapaneseTextsKeepTheRulesAtEveryWidth)
{
    const auto font = japaneseFont();
    auto texts = TxtLoader::readEntries (TxtLoader::japanese);

    for (auto* row = GuideTexts::begin(); row != GuideTexts::end(); ++row)
        texts.add (utf8 (row->japanese));

    for (const auto& text : texts)
        for (float width = 40.0f; width <= 400.0f; width += 3.0f)
            for (const auto& line : LineBreaker::wrap (text, font, width))
            {
                if (line.isEmpty())
                    continue;

                EXPECT_FALSE (isAmong (line[0], neverStartsALine)) << width << ": " << line;
                EXPECT_FALSE (isAmong (line.getLastCharacter(), neverEndsALine)) << width << ": " << line;
            }
}
