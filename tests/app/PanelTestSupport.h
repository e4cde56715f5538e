#pragma once

#include "MessageLoopSupport.h"

#include "app/panel/MainComponent.h"
#include "app/workflow/UpdateWorkflow.h"
#include "firmware/UpdateFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The workflow with its seams replaced: messages and quit requests are
// recorded instead of shown, the phase work is a function of the test, and
// the run's files are those of an executable in a folder of the test's own.
class RecordingWorkflow : public UpdateWorkflow
{
public:
    using Work = std::function<int (RecordingWorkflow&)>;

    explicit RecordingWorkflow (const juce::File& executable, const std::optional<juce::File>& givenArchive = std::nullopt)
        : UpdateWorkflow (std::make_unique<UpdateFiles> (executable, givenArchive))
    {
    }

    // The replaced phase steps live in this class, so the worker must be gone
    // before its members are.
    ~RecordingWorkflow() override { stopThread (-1); }

    void setPhaseAndResult (int newPhase, int newResult)
    {
        phase = newPhase;
        result = newResult;
    }

    Work prepareWork = [] (RecordingWorkflow&) { return 0; };
    Work connectWork = [] (RecordingWorkflow&) { return 0; };
    Work sendWork = [] (RecordingWorkflow&) { return 0; };

    std::vector<int> shownEntries;
    int quitRequests = 0;
    // Copies of what the panel showed when each message came up.
    std::function<void()> onMessage;

protected:
    void showMessage (int entry) override
    {
        shownEntries.push_back (entry);

        if (onMessage)
            onMessage();
    }

    void quitApplication() override { ++quitRequests; }
    int runPrepare() override { return prepareWork (*this); }
    int runConnect() override { return connectWork (*this); }
    int runSend() override { return sendWork (*this); }
};

// The panel showing a recording workflow, which it owns; `workflow` is set to it.
std::unique_ptr<MainComponent> makeRecordingPanel (const juce::File& executable, RecordingWorkflow*& workflow);

// Work that holds its phase until the test lets it go or the worker is
// asked to stop, the way the connect and send phases wait on the network.
class HeldWork
{
public:
    RecordingWorkflow::Work returning (int code)
    {
        return [this, code] (RecordingWorkflow& workflow)
        {
            started = true;

            while (! released && ! workflow.threadShouldExit())
                workflow.wait (1);

            return code;
        };
    }

    void release() { released = true; }

    std::atomic<bool> started { false };
    std::atomic<bool> released { false };
};

template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*> (child);

    return nullptr;
}

// Makes a Japanese locale available to this process (generated once into the
// build tree) and lets the user's language be English.
bool makeJapaneseAvailable();
