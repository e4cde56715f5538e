#pragma once

// Whether the window can be shown at all, asked before the framework tries:
// where it cannot reach a display it goes on without one and falls over the
// first time the window asks for the screen's size.

#include <juce_core/juce_core.h>

namespace platform
{
struct DisplayCheck
{
    enum class Result
    {
        available,
        libraryMissing, // what names the library that could not be loaded
        cannotConnect   // what names the display given, empty when none was
    };

    Result result = Result::available;
    juce::String what;
};

// Loads what the framework's windows need and opens the display it would
// open, then lets go of it again.
DisplayCheck checkDisplay();
} // namespace platform
