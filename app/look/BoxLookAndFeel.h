#pragma once

#include "app/look/BtnLookAndFeel.h"

// The look of the message boxes: the panel's light background, black text
// and the panel's buttons, instead of the framework's dark default.
class BoxLookAndFeel : public BtnLookAndFeel
{
public:
    BoxLookAndFeel();

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoxLookAndFeel)
};
