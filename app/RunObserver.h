#pragma once

#include "platform/Firewall.h"

#include <juce_core/juce_core.h>

// What the window reports of a run as it shows it: each phase, each message
// box, the transfer's progress, the waiting hint, the end. The workflow, the
// panel and the guide widgets report here and know nothing of who listens;
// the application installs a listener only when one is asked for (the test
// trace). Reports come on the message thread.
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    virtual void phaseShown (int /*phase*/, const juce::String& /*title*/, const juce::String& /*message*/,
                             const juce::String& /*button1Text*/, const juce::String& /*button2Text*/)
    {
    }

    virtual void messageShown (int /*entry*/, const juce::String& /*message*/) {}

    // The plain sentences a box shows under the message for a failure code.
    virtual void explanationShown (const juce::String& /*code*/, const juce::String& /*explanation*/) {}

    // The transfer's progress, each time it passes a quarter of the file.
    virtual void progressShown (int /*percent*/, const juce::String& /*amountLine*/, const juce::String& /*mixerLine*/)
    {
    }

    // The hint that appears when no mixer has connected for a while.
    virtual void hintShown (const juce::String& /*hint*/) {}

    // A note of the wait: an adapter that cannot announce, a peer that
    // connected and left at once.
    virtual void noteShown (const juce::String& /*note*/) {}

    // A note of the wait that no longer holds: the adapter announces again.
    virtual void noteGone (const juce::String& /*note*/) {}

    // The firewall certainly blocks the mixer's connection: what the window
    // says of it.
    virtual void firewallShown (const juce::String& /*text*/) {}

    // The mixer stopped taking data (with the progress line and the hint
    // shown), or took data again.
    virtual void stallShown (const juce::String& /*progressLine*/, const juce::String& /*hint*/) {}
    virtual void stallGone() {}

    // A second start named an archive that this window does not open: the
    // note the window shows of it.
    virtual void archiveNotOpenedShown (const juce::String& /*note*/) {}

    virtual void runEnded() {}

    // The wait before that hint. An observer that drives the program may
    // shorten it, so that it need not wait the standard time.
    virtual int hintAfterSeconds (int standardSeconds) const { return standardSeconds; }

    // The firewall's verdict on the mixer's connection, as the wait shows it.
    // An observer that drives the program may give one of its own, since a
    // test machine's firewall blocks nothing. Asked from the worker thread.
    virtual platform::firewall::Verdict firewallVerdict (const platform::firewall::Verdict& read) const
    {
        return read;
    }

    // The observer installed, or one that ignores every report.
    static RunObserver& get();

    // Installs an observer (nullptr removes it). The caller keeps it alive
    // until it is removed.
    static void install (RunObserver* observer);
};
