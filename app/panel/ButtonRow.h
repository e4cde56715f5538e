#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AlineButton;
class BtnLookAndFeel;

// The panel's two buttons and the keys that press them: Return presses the
// first when it is enabled, Escape the second; Tab moves between the enabled
// buttons and Space presses the one with the focus, which is marked once a
// key has been used. The buttons are the panel's own children.
class ButtonRow
{
public:
    ButtonRow (juce::Component& panel, juce::Button::Listener& listener, BtnLookAndFeel& look);
    ~ButtonRow();

    bool isFirst (const juce::Button* button) const noexcept;
    bool isSecond (const juce::Button* button) const noexcept;

    void layOut();

    // Where the row begins, once laid out.
    int getTop() const;

    // The texts of a phase in the typeface of the language (TxtLoader's
    // numbering), and which buttons it enables.
    void show (int language, const juce::String& firstText, bool firstEnabled, const juce::String& secondText,
               bool secondEnabled);

    // Gives the focus to the first enabled button, or to the panel while
    // neither is.
    void focusDefaultButton();
    bool isAnyEnabled() const;

    // Return and Escape press their buttons; every key marks the focus.
    // Keys the row does not use go on (Tab to the window, which moves the focus).
    bool keyPressed (const juce::KeyPress& key);
    void showFocusMarks (bool shouldShow);

private:
    std::unique_ptr<AlineButton> createButton (const juce::String& name, juce::Button::Listener& listener,
                                               BtnLookAndFeel& look);

    juce::Component& panel;
    std::unique_ptr<AlineButton> button1;
    std::unique_ptr<AlineButton> button2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonRow)
};
