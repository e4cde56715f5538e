/*
 * Runs its 50 ms timer only where the platform asks for the nudge; each tick flushes the pending
 * repaints of every desktop window that has a peer.
 */
#include "app/RepaintNudger.h"

#include "platform/Platform.h"

RepaintNudger::RepaintNudger()
{
    if (platform::needsRepaintNudge())
        startTimer (intervalMs);
}

RepaintNudger::~RepaintNudger() { stopTimer(); }

void RepaintNudger::timerCallback()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* peer = desktop.getComponent (i)->getPeer())
            peer->performAnyPendingRepaintsNow();
}
