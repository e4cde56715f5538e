// What the window reports to an installed run observer (the test trace is
// one): the phases the panel shows, the boxes and the end the workflow
// reports, the hint's delay the waiting help takes from it.

#include "PanelTestSupport.h"

#include "app/RunObserver.h"
#include "app/panel/ResourceInstances.h"
#include "app/widgets/WaitingHelp.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
// One observed call flattened into three strings, so that whole sequences compare with == and
// print through operator<< in failure messages.
struct Report
{
    juce::String kind, first, second;

    bool operator== (const Report& other) const
    {
        return kind == other.kind && first == other.first && second == other.second;
    }
};

std::ostream& operator<< (std::ostream& out, const Report& report)
{
    return out << report.kind << "(" << report.first << ", " << report.second << ")";
}

class RecordingObserver : public RunObserver
{
public:
    void phaseShown (int phase, const juce::String& title, const juce::String& message, const juce::String& button1,
                     const juce::String& button2) override
    {
        // The phase number and title share one field, and the message and both button texts are
        // joined by '|'. For example, "0 ZRV Firmware Downloader" goes with "Please choose a
        // language used.|OK|Cancel".
        reports.push_back ({ "phase", juce::String (phase) + " " + title, message + "|" + button1 + "|" + button2 });
    }

    void messageShown (int entry, const juce::String& message) override
    {
        reports.push_back ({ "box", juce::String (entry), message });
    }

    void explanationShown (const juce::String& code, const juce::String& explanation) override
    {
        reports.push_back ({ "explanation", code, explanation });
    }

    void runEnded() override { reports.push_back ({ "end", {}, {} }); }

    // Ignores the value it is given and always answers 3, which the WaitingHelp test below expects
    // while this observer is installed.
    int hintAfterSeconds (int) const override { return 3; }

    std::vector<Report> reports;
};

// Installs the observer for one test.
class ObservedRun : public ::testing::Test
{
protected:
    // The observer member is already built when the constructor body installs it. The destructor
    // body uninstalls it before the member is destroyed, so no later test reaches it.
    ObservedRun() { RunObserver::install (&observer); }
    ~ObservedRun() override { RunObserver::install (nullptr); }

    juce::ScopedJuceInitialiser_GUI gui;
    RecordingObserver observer;
};

// A workflow whose prepare phase fails with I4, seen through a view that
// only records what it is asked to show.
class FailingPrepare : public UpdateWorkflow
{
public:
    using UpdateWorkflow::UpdateWorkflow;
    // Waits without a time limit for the worker thread, so that it stops before the object is torn
    // down.
    ~FailingPrepare() override { stopThread (-1); }

    int quits = 0;

protected:
    // Every run of the prepare phase returns 4, which the expectations below see as the I4 box.
    int runPrepare() override { return 4; }
    void quitApplication() override { ++quits; }
};

class RecordingView : public UpdateWorkflow::View
{
public:
    void showPhase() override { ++phasesShown; }

    void showMessageBox (const juce::String&, const juce::String& message, const juce::String& explanation,
                         const juce::String&) override
    {
        boxes.push_back ({ "box", message, explanation });
    }

    void runEnded() override { ++ends; }

    int phasesShown = 0, ends = 0;
    std::vector<Report> boxes;
};
} // namespace

TEST_F (ObservedRun, PanelReportsEachPhaseItShowsWithItsTexts)
{
    juce::Component window;
    RecordingWorkflow* workflow = nullptr;
    auto panel = makeRecordingPanel (juce::File(), workflow);
    window.addAndMakeVisible (*panel);

    // One phase advance, then the end: this gives exactly one phase report, for phase 0, followed
    // by the end report.
    workflow->nextPhase();
    workflow->endWorkflow();

    const std::vector<Report> expected = {
        { "phase", "0 ZRV Firmware Downloader", "Please choose a language used.|OK|Cancel" },
        { "end", {}, {} },
    };
    EXPECT_EQ (observer.reports, expected);
}

TEST_F (ObservedRun, WorkflowReportsTheBoxItsExplanationAndTheEnd)
{
    const ResourceInstances resources;
    const auto folder = juce::File::createTempFile ("observer-tests");
    ASSERT_TRUE (folder.createDirectory());

    RecordingView view;
    FailingPrepare workflow (std::make_unique<UpdateFiles> (folder.getChildFile ("ZRV417KLV_UPDATE")));
    workflow.setView (&view);

    workflow.nextPhase();
    workflow.nextPhase();
    // Pumps messages for at most ten seconds, until the workflow reports the ended phase.
    ASSERT_TRUE (dispatchUntil ([&] { return workflow.getPhase() == UpdateWorkflow::ended; }));

    // No archive beside the program: the I4 box says how to open one.
    const auto line = TxtLoader::getInstance()->getString (17);
    const auto explanation = GuideTexts::explain ("I4.noArchive", TxtLoader::english);
    ASSERT_TRUE (explanation.isNotEmpty());

    // The explanation is reported before its box, and that order is part of the comparison.
    const std::vector<Report> expected = {
        { "explanation", "I4", explanation },
        { "box", "17", line },
        { "end", {}, {} },
    };
    EXPECT_EQ (observer.reports, expected);
    EXPECT_EQ (view.boxes, (std::vector<Report> { { "box", line, explanation } }));
    EXPECT_EQ (view.phasesShown, 2);
    EXPECT_EQ (view.ends, 1);
    // Ending after the failure box asks exactly once for the application to quit.
    EXPECT_EQ (workflow.quits, 1);

    folder.deleteRecursively();
}

TEST_F (ObservedRun, WaitingHelpTakesTheHintsDelayFromTheObserver)
{
    EXPECT_EQ (WaitingHelp::defaultHintAfterSeconds(), 3);

    RunObserver::install (nullptr);
    // With no observer installed, the delay falls back to 20 seconds.
    EXPECT_EQ (WaitingHelp::defaultHintAfterSeconds(), 20);
}

TEST (RunObserver, WithoutAnInstalledObserverReportsGoNowhere)
{
    RecordingObserver observer;
    RunObserver::install (&observer);
    RunObserver::install (nullptr);

    // Calls on the fallback that get() returns must not reach the observer that was uninstalled.
    RunObserver::get().runEnded();
    RunObserver::get().hintShown ("hint");

    EXPECT_NE (&RunObserver::get(), &observer);
    EXPECT_TRUE (observer.reports.empty());
}
