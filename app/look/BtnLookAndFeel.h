#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws button bodies as flat, evenly filled shapes with a thin darker
// outline. A side on which the button is connected to a neighbour is drawn
// straight; a corner between two free sides is rounded, so a button without
// connections becomes a pill.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    BtnLookAndFeel() = default;

    // How a body shows the keyboard focus: not at all, with a livelier
    // colour, or with that colour and a ring inside the outline (the mark of
    // keyboard navigation).
    enum class Focus
    {
        none,
        focused,
        marked
    };

    // Draws the body with the focus shown as the button's own focus says.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonBody (juce::Graphics& g, juce::Button& button, juce::Colour backgroundColour, bool highlighted,
                         bool down, Focus focus);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BtnLookAndFeel)
};
