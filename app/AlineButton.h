#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A push button that paints its own label: one line of black text in a
// typeface that follows the user-interface language, faded while the button
// is disabled. The body comes from the look-and-feel's drawButtonBackground.
class AlineButton : public juce::Button
{
public:
    explicit AlineButton (const juce::String& name);
    ~AlineButton() override;

    // Repaints even when the text is unchanged, so that a typeface set just
    // before with setFontName shows at once.
    void setText (const juce::String& newText);

    // Neither of these repaints; the panel follows them with setText.
    void setFontName (const juce::String& typefaceName);
    void setFontStyle (int styleFlags);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Font getLabelFont() const;

    juce::Justification justification { juce::Justification::centred };
    juce::String fontName { juce::Font::getDefaultSansSerifFontName() };
    int fontStyle = juce::Font::plain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlineButton)
};
