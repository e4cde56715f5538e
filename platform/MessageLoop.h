#pragma once

// The framework's message loop, its repaints and the libraries it loads.

#include <juce_core/juce_core.h>

namespace platform
{
// Repainting

// True where the window system does not repaint a window by itself after its
// first paint (Wine, which lacks the vertical-blank wait that the framework
// paces its repaints with on Windows): the program must then flush its
// windows' pending repaints on a timer of its own.
bool needsRepaintNudge();

//==============================================================================
// Message loop

// Called right after the framework was asked to quit: makes sure its message
// loop takes one more turn, in which it notices the request.
void wakeMessageLoopAfterQuit();

// Called first thing in sanitizer builds: keeps the leak check at exit able
// to see into the system libraries that the framework loads and unloads.
void prepareForLeakCheck();
} // namespace platform
