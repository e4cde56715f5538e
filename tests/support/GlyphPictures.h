#pragma once

// Pictures of single characters, for telling a real glyph from what a face
// draws for a character it lacks: its box (the .notdef glyph) or nothing.
// Judged from pixels, never from the font code under test.

#include <juce_graphics/juce_graphics.h>

namespace glyphpictures
{
// A noncharacter: no face maps it, so every face draws for it what it draws
// for a character it lacks.
constexpr juce::juce_wchar lackedByEveryFace = 0xFDD0;

// The character alone, black on white, 32 pixels high.
inline juce::Image drawAlone (const juce::Font& font, juce::juce_wchar c)
{
    juce::Image image (juce::Image::RGB, 48, 48, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font.withHeight (32.0f));
    g.drawSingleLineText (juce::String::charToString (c), 8, 36);
    return image;
}

// Pixels of the area less than half as bright as the background.
inline int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background = juce::Colours::white)
{
    int ink = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < background.getBrightness() * 0.5f)
                ++ink;

    return ink;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// The character drawn alone leaves ink and differs from the face's drawing
// of a character it lacks.
inline bool isRealGlyph (const juce::Font& font, juce::juce_wchar c)
{
    const auto drawn = drawAlone (font, c);
    return inkIn (drawn, drawn.getBounds()) > 0 && ! samePixels (drawn, drawAlone (font, lackedByEveryFace));
}
} // namespace glyphpictures
