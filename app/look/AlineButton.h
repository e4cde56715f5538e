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

    // Repaints even when the text is unchanged, so that a language set just
    // before with setLanguage shows at once.
    void setText (const juce::String& newText);

    // Neither of these repaints; the panel follows them with setText.
    // The label is drawn in the typeface of the language (TxtLoader's
    // numbering) set last, or in the default sans-serif before any is set.
    void setLanguage (int language);
    void setFontStyle (int styleFlags);

    // Whether the focus is marked (after keyboard navigation). Without the
    // mark, the focus shows only when a mouse click gave it, as it always has.
    void setFocusMarkShown (bool shouldShow);
    bool isFocusMarkShown() const noexcept { return focusMarkShown && hasKeyboardFocus (false); }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Space presses the button; Return and Escape go to the panel, which
    // decides which button they press.
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    // The font the label is drawn in.
    juce::Font getLabelFont() const;

private:
    juce::Justification justification { juce::Justification::centred };
    int labelLanguage = -1;
    int fontStyle = juce::Font::plain;
    bool focusMarkShown = false;
    bool focusFromMouse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlineButton)
};
