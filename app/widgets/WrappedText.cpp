/*
 * Keeps a text, font and colour and repaints on each change; getHeightForWidth and paint both take
 * their lines from LineBreaker, so they wrap the same way.
 */
#include "app/widgets/WrappedText.h"

#include "app/widgets/LineBreaker.h"

#include <cmath>

WrappedText::WrappedText()
{
    setInterceptsMouseClicks (false, false);
}

void WrappedText::setText (const juce::String& newText)
{
    // Equal text returns early, skipping the title update and the repaint.
    if (newText == text)
        return;

    text = newText;
    setTitle (text);
    repaint();
}

void WrappedText::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void WrappedText::setTextColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

int WrappedText::getHeightForWidth (int width) const
{
    if (text.isEmpty())
        return 0;

    const auto lines = LineBreaker::wrap (text, font, (float) width);
    // Lines times font height, rounded up: 3 lines at 12.8 give 38.4, so 39.
    return (int) std::ceil ((float) lines.size() * font.getHeight());
}

void WrappedText::paint (juce::Graphics& g)
{
    g.setColour (colour);
    drawWrapped (g, text, font, getLocalBounds());
}

void WrappedText::drawWrapped (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                               juce::Rectangle<int> area)
{
    g.setFont (font);
    auto y = (float) area.getY();

    for (const auto& line : LineBreaker::wrap (text, font, (float) area.getWidth()))
    {
        // A line that would pass the bottom by more than half a pixel stops drawing, and the lines
        // after it are dropped.
        if (y + font.getHeight() > (float) area.getBottom() + 0.5f)
            break;

        // The baseline is the row's top plus the ascent, rounded to a whole pixel.
        g.drawSingleLineText (line, area.getX(), (int) std::round (y + font.getAscent()));
        y += font.getHeight();
    }
}
