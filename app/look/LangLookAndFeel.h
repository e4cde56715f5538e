#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the language list: every entry that names a language is drawn
// in that language's typeface, so each name is legible whatever the current
// language is, and the entry under the mouse has a fixed dark navy
// background.
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    LangLookAndFeel() = default;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    // The closed box's text, in the current language's typeface. The typeface
    // is named, not left to the default: the box's label keeps a font that
    // compares equal to the one it has, and would stay in the first
    // language's typeface.
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

private:
    juce::Font getEntryFont (const juce::String& text, int rowHeight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LangLookAndFeel)
};
