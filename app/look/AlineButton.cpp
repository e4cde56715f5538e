/*
 * Paints the body through the look-and-feel, then a one-line label inside a 4 px margin; the
 * label's size follows the button's height and its typeface the language set. The focus state that
 * focusGained and setFocusMarkShown keep is read only when painting.
 */
#include "app/look/AlineButton.h"

#include "app/look/BtnLookAndFeel.h"
#include "app/look/LanguageFonts.h"

namespace
{
constexpr float maxLabelHeight = 15.0f;
constexpr float labelHeightPerButtonHeight = 0.6f;
constexpr int labelMargin = 4;
constexpr float disabledLabelAlpha = 0.4f;
constexpr float minimumHorizontalScale = 0.7f;
} // namespace

AlineButton::AlineButton (const juce::String& name) : juce::Button (name) {}

AlineButton::~AlineButton() = default;

void AlineButton::setText (const juce::String& newText)
{
    if (newText == getButtonText())
        repaint();
    else
        setButtonText (newText);
}

void AlineButton::setLanguage (int language) { labelLanguage = language; }

void AlineButton::setFontStyle (int styleFlags) { fontStyle = styleFlags; }

juce::Font AlineButton::getLabelFont() const
{
    // Example: a 20 px button gives min(15, 12) = 12; from 25 px up the height stays at 15.
    const auto height = juce::jmin (maxLabelHeight, (float) getHeight() * labelHeightPerButtonHeight);
    if (labelLanguage < 0)
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, fontStyle);

    return LanguageFonts::font (labelLanguage, height, fontStyle);
}

void AlineButton::setFocusMarkShown (bool shouldShow)
{
    if (shouldShow != focusMarkShown)
    {
        focusMarkShown = shouldShow;
        repaint();
    }
}

void AlineButton::focusGained (FocusChangeType cause)
{
    // Kept for painting: without the mark, the body shows the focus only when a click gave it.
    focusFromMouse = cause == focusChangedByMouseClick;
    juce::Button::focusGained (cause);
}

bool AlineButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey)
    {
        if (isEnabled())
            triggerClick();

        // Space is taken even while disabled, so it never reaches the panel; every other key goes
        // on.
        return true;
    }

    return false;
}

void AlineButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    const auto colour = findColour (colourId);

    if (auto* look = dynamic_cast<BtnLookAndFeel*> (&getLookAndFeel()))
    {
        using Focus = BtnLookAndFeel::Focus;
        const auto focused = hasKeyboardFocus (false);
        // Example: focus by Tab without the mark gives none, by a click gives focused, and with
        // the mark gives marked whatever the cause.
        const auto focus = ! focused ? Focus::none
                                     : (focusMarkShown ? Focus::marked : (focusFromMouse ? Focus::focused : Focus::none));
        look->drawButtonBody (g, *this, colour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, focus);
    }
    else
    {
        getLookAndFeel().drawButtonBackground (g, *this, colour, shouldDrawButtonAsHighlighted,
                                               shouldDrawButtonAsDown);
    }

    g.setFont (getLabelFont());
    g.setColour (juce::Colours::black.withAlpha (isEnabled() ? 1.0f : disabledLabelAlpha));
    // One line only; a text too wide is squeezed horizontally down to 70 percent before it is cut
    // short.
    g.drawFittedText (getButtonText(), labelMargin, labelMargin, getWidth() - 2 * labelMargin,
                      getHeight() - 2 * labelMargin, justification, 1, minimumHorizontalScale);
}
