#pragma once

#include "app/look/BoxLookAndFeel.h"
#include "app/widgets/WrappedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The framework's modal message box in the panel's light style: the title,
// the message and one button, and under the message an explanation in plain
// sentences, wrapped by the line-breaking rules. Return and Escape press the
// button.
class ExplainedMessageBox
{
public:
    ExplainedMessageBox (const juce::String& title, const juce::String& message, const juce::String& explanation,
                         const juce::String& buttonText);
    ~ExplainedMessageBox();

    juce::AlertWindow& getWindow() noexcept { return *window; }

    // Shows a box and returns when its button has been pressed.
    static void show (const juce::String& title, const juce::String& message, const juce::String& explanation,
                      const juce::String& buttonText);

    static constexpr int explanationWidth = 340;

private:
    // The window goes first: it uses the other two.
    BoxLookAndFeel look;
    WrappedText explanationText;
    std::unique_ptr<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExplainedMessageBox)
};
