#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BusyIndicator;
class SendProgress;
class UpdateWorkflow;
class WaitingHelp;

// What the panel shows under the message's text beyond the phase's own
// lines: the busy bar while preparing, the waiting help while connecting,
// the progress while sending. The guides live inside the message's area, so
// the panel's own children and their places stay as they are.
class GuideArea
{
public:
    GuideArea (juce::Label& messageArea, const UpdateWorkflow& workflowShown);
    ~GuideArea();

    // Places the guides in the message's area; after the message has been placed.
    void layOut();

    // Shows the guide of the workflow's phase, and none for the other phases.
    void showForPhase();
    void hideAll();

private:
    juce::Label& message;
    const UpdateWorkflow& workflow;

    std::unique_ptr<BusyIndicator> busyIndicator;
    std::unique_ptr<WaitingHelp> waitingHelp;
    std::unique_ptr<SendProgress> sendProgress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuideArea)
};
