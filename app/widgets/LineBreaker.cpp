/*
 * Wraps text one paragraph at a time. Each input line is split into pieces that must stay
 * together, and the pieces are packed greedily into lines measured with the font. A piece too wide
 * for any line is cut character by character. The two punctuation tables decide which characters
 * stick to the piece before or after them, both when splitting and when cutting.
 */
#include "app/widgets/LineBreaker.h"

#include <vector>

namespace
{
// A piece of text that stays on one line: a word, one Japanese character
// with the punctuation held to it, or a run of spaces.
struct Piece
{
    juce::String text;
    bool isSpace;
};

// Characters in these ranges allow a break on either side, so each one starts a piece of its own
// unless punctuation holds it.
bool isBreakableEverywhere (juce::juce_wchar c) noexcept
{
    return (c >= 0x2E80 && c <= 0x9FFF) // CJK punctuation, kana, ideographs
           || (c >= 0xF900 && c <= 0xFAFF) // compatibility ideographs
           || (c >= 0xFF00 && c <= 0xFFEF); // full-width forms
}

std::vector<Piece> splitIntoPieces (const juce::String& paragraph)
{
    std::vector<Piece> pieces;

    for (auto p = paragraph.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto space = juce::CharacterFunctions::isWhitespace (c);
        const auto own = isBreakableEverywhere (c);
        auto* last = pieces.empty() ? nullptr : &pieces.back();

        const auto lastEnd = last != nullptr ? last->text.getLastCharacter() : 0;
        // A character joins the last piece when both are word characters, when both are spaces,
        // when it is closing punctuation, or when the last piece ends in an opening bracket. For
        // 「日本」。 the pieces are 「日 and 本」。.
        const auto joinsWord = last != nullptr && ! last->isSpace && ! space && ! own
                               && ! isBreakableEverywhere (lastEnd);
        const auto joinsSpace = last != nullptr && last->isSpace && space;
        const auto heldBack = last != nullptr && ! last->isSpace && ! space && LineBreaker::mayNotStartLine (c);
        const auto heldForward = last != nullptr && ! last->isSpace && ! space && LineBreaker::mayNotEndLine (lastEnd);

        if (joinsWord || joinsSpace || heldBack || heldForward)
            last->text += c;
        else
            pieces.push_back ({ juce::String::charToString (c), space });
    }

    return pieces;
}

// Cuts a piece that is wider than a line into lines of its own, the last of
// which stays open for what follows. The punctuation rules still hold: where
// they forbid every cut, the line runs over.
void cutOversizedPiece (const juce::String& text, const juce::Font& font, float width, juce::StringArray& lines,
                        juce::String& line)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto mayCut = line.isNotEmpty() && ! LineBreaker::mayNotStartLine (c)
                            && ! LineBreaker::mayNotEndLine (line.getLastCharacter());

        // A cut is allowed only before a character that may start a line and after one that may
        // end it, so a line can run past width.
        if (mayCut && font.getStringWidthFloat (line + juce::String::charToString (c)) > width)
        {
            lines.add (line);
            line.clear();
        }

        line += c;
    }
}

void wrapParagraph (const juce::String& paragraph, const juce::Font& font, float width, juce::StringArray& lines)
{
    juce::String line, pendingSpace;

    for (const auto& piece : splitIntoPieces (paragraph))
    {
        if (piece.isSpace)
        {
            // Spaces at the start of a line are dropped. A run of spaces between pieces is kept
            // only if the next piece lands on the same line.
            if (line.isNotEmpty())
                pendingSpace = piece.text;

            continue;
        }

        const auto candidate = line + pendingSpace + piece.text;

        // The piece stays on this line with its space if it fits; otherwise it starts a new line,
        // or is cut if it is wider than a whole line.
        if (font.getStringWidthFloat (candidate) <= width)
            line = candidate;
        else if (font.getStringWidthFloat (piece.text) <= width)
        {
            if (line.isNotEmpty())
                lines.add (line);

            line = piece.text;
        }
        else
        {
            if (line.isNotEmpty())
                lines.add (line);

            line.clear();
            cutOversizedPiece (piece.text, font, width, lines, line);
        }

        pendingSpace.clear();
    }

    // The last line is added even when empty, so an empty paragraph keeps its blank line.
    lines.add (line);
}
} // namespace

juce::StringArray LineBreaker::wrap (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;

    // fromLines splits at the line breaks, so each paragraph is wrapped on its own and the breaks
    // survive.
    for (const auto& paragraph : juce::StringArray::fromLines (text))
        wrapParagraph (paragraph, font, width, lines);

    return lines;
}

bool LineBreaker::mayNotStartLine (juce::juce_wchar c) noexcept
{
    static const juce::String closing (
        juce::CharPointer_UTF8 (",.:;!?)]}%、。，．・：；？！゛゜ー…‥」』）］｝】〕〉》’”々"
                                "ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"));
    return closing.containsChar (c);
}

bool LineBreaker::mayNotEndLine (juce::juce_wchar c) noexcept
{
    static const juce::String opening (juce::CharPointer_UTF8 ("([{「『（［｛【〔〈《‘“"));
    return opening.containsChar (c);
}
