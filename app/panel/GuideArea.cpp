/*
 * Owns three guide widgets placed inside the message label and shows the one that fits the
 * workflow's current phase. The busy indicator shows while preparing, the waiting help while
 * connecting and the send progress while sending. Each widget starts hidden, and showForPhase and
 * hideAll switch them.
 */
#include "app/panel/GuideArea.h"

#include "app/widgets/BusyIndicator.h"
#include "app/widgets/SendProgress.h"
#include "app/widgets/WaitingHelp.h"
#include "app/workflow/UpdateWorkflow.h"

GuideArea::GuideArea (juce::Label& messageArea, const UpdateWorkflow& workflowShown)
    : message (messageArea), workflow (workflowShown)
{
    busyIndicator = std::make_unique<BusyIndicator>();
    message.addChildComponent (*busyIndicator);

    waitingHelp = std::make_unique<WaitingHelp> (workflow.getWaitingNotes(), WaitingHelp::defaultHintAfterSeconds());
    message.addChildComponent (*waitingHelp);

    sendProgress = std::make_unique<SendProgress> (workflow.getTransferCounter());
    message.addChildComponent (*sendProgress);
}

GuideArea::~GuideArea()
{
    busyIndicator.reset();
    waitingHelp.reset();
    sendProgress.reset();
}

void GuideArea::layOut()
{
    // Under the lines of text each phase shows.
    const auto left = message.getBorderSize().getLeft();
    // Coordinates are the label's own; the width leaves out the label's left and right border so
    // the guides line up with its text.
    const auto width = message.getWidth() - message.getBorderSize().getLeftAndRight();
    busyIndicator->setBounds (left, 50, width, 12);
    waitingHelp->setBounds (left, 20, width, 90);
    sendProgress->setBounds (left, 42, width, 68);
}

void GuideArea::showForPhase()
{
    const auto phase = workflow.getPhase();

    busyIndicator->setVisible (phase == UpdateWorkflow::prepare);

    if (phase == UpdateWorkflow::connect)
        waitingHelp->start (workflow.getAnnouncedAddresses());
    else
        waitingHelp->stop();

    if (phase == UpdateWorkflow::send)
        sendProgress->start (workflow.getMixerAddress());
    else
        sendProgress->stop();
}

void GuideArea::hideAll()
{
    busyIndicator->setVisible (false);
    waitingHelp->stop();
    sendProgress->stop();
}
