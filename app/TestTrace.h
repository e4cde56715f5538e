#pragma once

#include <juce_core/juce_core.h>

// What the end-to-end tests read of the running program: with the variable
// ZRV417KLV_UPDATE_TEST_TRACE set to 1, every phase shown and every message
// box are written to stderr as one line each. Without it, nothing happens.
class TestTrace
{
public:
    static bool isEnabled();

    static void phaseShown (int phase, const juce::String& title, const juce::String& message,
                            const juce::String& button1Text, const juce::String& button2Text);

    static void messageShown (int entry, const juce::String& message);

    static void runEnded();
};
