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

    // The plain sentences a box shows under the message for a failure code.
    static void explanationShown (const juce::String& code, const juce::String& explanation);

    // The transfer's progress, each time it passes a quarter of the file.
    static void progressShown (int percent, const juce::String& amountLine, const juce::String& mixerLine);

    // The hint that appears when no mixer has connected for a while.
    static void hintShown (const juce::String& hint);

    // The wait before that hint: the given standard, or with the trace on
    // the seconds in ZRV417KLV_UPDATE_TEST_HINT_AFTER, so that the end-to-end
    // runs need not wait for it.
    static int hintAfterSeconds (int standardSeconds);

    static void runEnded();
};
