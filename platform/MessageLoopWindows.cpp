#include "platform/MessageLoop.h"

#include "platform/UnderWine.h"

namespace platform
{
// Real Windows repaints by itself and needs no nudge.
bool needsRepaintNudge() { return isRunningUnderWine(); }

//==============================================================================
// Message loop

// The framework's Windows loop wakes for its quit message by itself.
void wakeMessageLoopAfterQuit() {}

void prepareForLeakCheck() {}

} // namespace platform
