#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A block of text wrapped by LineBreaker into the component's width, drawn
// from the top left in one colour.
class WrappedText : public juce::Component
{
public:
    WrappedText();

    void setText (const juce::String& newText);
    void setFont (const juce::Font& newFont);
    void setTextColour (juce::Colour newColour);

    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }

    // The height the text needs at the given width.
    int getHeightForWidth (int width) const;

    void paint (juce::Graphics& g) override;

    // Draws wrapped text into an area, one line per font height, cut off at
    // the area's bottom.
    static void drawWrapped (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                             juce::Rectangle<int> area);

private:
    juce::String text;
    juce::Font font;
    juce::Colour colour { juce::Colours::black };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedText)
};
