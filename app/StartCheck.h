#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include "platform/Display.h"

// What a start does before any window: print the usage, turn away for want
// of a display, or go on to the window. No language has been chosen yet, so
// what it prints is English.
class StartCheck
{
public:
    enum class Outcome
    {
        openWindow,
        showUsage, // the usage on stdout, exit code 0
        noDisplay  // one line on stderr, exit code noDisplayExitCode
    };

    struct Verdict
    {
        Outcome outcome = Outcome::openWindow;
        juce::String text;
        int exitCode = 0;
    };

    static constexpr int noDisplayExitCode = 1;

    // The display is asked only when the window is to be shown: the usage
    // needs none.
    static Verdict check (const juce::StringArray& arguments, const juce::String& programName,
                          const std::function<platform::DisplayCheck()>& checkDisplay);

    static juce::String usage (const juce::String& programName);
};
