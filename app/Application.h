#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "app/EndRequestWatch.h"
#include "app/RepaintNudger.h"
#include "app/StartCheck.h"

class MainWindow;
class TestTrace;

// The application object: names the program, keeps it to one running
// instance and owns the window from initialise to shutdown.
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    // The end of the session (log-off, shutdown): ends the run as a
    // termination signal does.
    void systemRequestedQuit() override;

    // Ends the message loop, also when called right after a modal loop that
    // ran inside the message being handled; see the definition for why the
    // framework's quit alone is not enough.
    static void requestQuit();

private:
    void handOverToRunningInstance();

    // A second start was turned away with these arguments (on one system
    // through the framework, on the other through our own channel).
    void anotherStartGave (const juce::StringArray& arguments);

    // A start that shows no window (the usage, no display) prints its text
    // and ends with its exit code before anything else happens.
    void endWithoutWindow();

    // Decided before the framework asks anything of this object: a start
    // that opens no window is never turned away as a second instance.
    const StartCheck::Verdict startVerdict;

    // Ends the run as the close button does, with no box left waiting for a
    // user who may not be there: the update file and the private folder go,
    // and the program quits.
    void endRunOnRequest();

    // Installed as the run's observer, before the window and for as long as
    // it lives, when the end-to-end tests ask for the trace.
    std::unique_ptr<TestTrace> testTrace;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<RepaintNudger> repaintNudger;
    std::unique_ptr<EndRequestWatch> endRequestWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
