#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's message: a label whose text is wrapped by LineBreaker instead
// of the framework's word wrap, so Japanese lines break where they may.
class MessageLabel : public juce::Label
{
public:
    MessageLabel();

    void paint (juce::Graphics& g) override;

    // The text as drawn: wrapped into lines of the width, with a line break
    // at the end of each.
    juce::String getWrappedText (const juce::Font& font, int width) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageLabel)
};
