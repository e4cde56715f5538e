#pragma once

// Signals and console events that would end the process.

#include <juce_core/juce_core.h>

namespace platform
{
// Writing to a peer that has gone away must fail with an error, not end the
// process.
void ignoreBrokenPipe();

// Ctrl-C, a termination request, a terminal that goes away, and on Windows a
// console window that is closed: from now on these only set a flag that
// wasInterrupted() reads, so that the program can clean up and end by itself.
void catchInterrupts();
bool wasInterrupted();

// Tells the interrupt handling that the clean-up is done. Where the system
// ends the process as soon as the handler returns (a closing console window),
// the handler waits for this, for a few seconds at most.
void interruptHandled();
} // namespace platform
