#pragma once

#include <juce_graphics/juce_graphics.h>

// Wraps text into lines that fit a width, by the usual rules for Japanese
// and English together: a break may fall at a space or between two Japanese
// characters, but a line never starts with closing punctuation (。、」）…,
// small kana) and never ends with an opening bracket. A word or a run of
// characters that fits on no line is cut where it must. Line breaks in the
// text are kept.
class LineBreaker
{
public:
    static juce::StringArray wrap (const juce::String& text, const juce::Font& font, float width);

    static bool mayNotStartLine (juce::juce_wchar c) noexcept;
    static bool mayNotEndLine (juce::juce_wchar c) noexcept;
};
