/*
 * Gives message boxes the panel's light background, black text and outline, and inherits the
 * button drawing of BtnLookAndFeel. The buttons in a box use the panel background in both toggle
 * states, so only their outline and shading set them apart.
 */
#include "app/look/BoxLookAndFeel.h"

#include "app/look/PanelColours.h"

BoxLookAndFeel::BoxLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, PanelColours::background);
    setColour (juce::AlertWindow::textColourId, juce::Colours::black);
    setColour (juce::AlertWindow::outlineColourId, PanelColours::outline);
    setColour (juce::TextButton::buttonColourId, PanelColours::background);
    setColour (juce::TextButton::buttonOnColourId, PanelColours::background);
    setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    setColour (juce::TextButton::textColourOnId, juce::Colours::black);
}

void BoxLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    textLayout.draw (g, textArea.toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds(), 1);
}

juce::Font BoxLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font follows the button's height up to 15 points: a 24-pixel button gets 14.4, and a
    // 30-pixel one gets 15.
    return juce::Font (juce::jmin (15.0f, (float) buttonHeight * 0.6f), juce::Font::bold);
}
