#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// True when standard output is a terminal that understands the cursor
// movements of a live display (on Windows, once they have been switched on).
bool standardOutputIsLiveTerminal();
} // namespace platform
