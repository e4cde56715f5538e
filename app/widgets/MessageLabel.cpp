#include "app/widgets/MessageLabel.h"

#include "app/widgets/LineBreaker.h"

MessageLabel::MessageLabel() : juce::Label ("Message Label", juce::String()) {}

juce::String MessageLabel::getWrappedText (const juce::Font& font, int width) const
{
    const auto& text = getText();
    const auto lines = LineBreaker::wrap (text, font, (float) width);

    // A text that needs no wrapping is drawn as it is, exactly as before.
    if (lines.size() == juce::StringArray::fromLines (text).size())
        return text;

    return lines.joinIntoString ("\n");
}

void MessageLabel::paint (juce::Graphics& g)
{
    // The framework's label drawing, with the text wrapped beforehand: lines
    // that fit are not wrapped again.
    auto& look = getLookAndFeel();
    g.fillAll (findColour (backgroundColourId));

    if (isBeingEdited())
        return;

    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    const auto font = look.getLabelFont (*this);
    const auto area = look.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());

    g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    g.drawFittedText (getWrappedText (font, area.getWidth()), area, getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), getMinimumHorizontalScale());

    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds());
}
