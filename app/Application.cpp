#include "app/Application.h"

#include "app/ApplicationName.h"
#include "app/MainWindow.h"
#include "app/TestTrace.h"
#include "firmware/UpdateFiles.h"
#include "platform/Platform.h"

#include <cstdio>

namespace
{
juce::String programName()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension();
}
} // namespace

Application::Application()
    : startVerdict (StartCheck::check (getCommandLineParameterArray(), programName(),
                                       [] { return platform::checkDisplay(); }))
{
}

Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    if (startVerdict.outcome != StartCheck::Outcome::openWindow)
    {
        endWithoutWindow();
        return;
    }

    // A file manager's "Open with", or an archive dropped on the program,
    // names the archive as the one argument.
    const auto archive
        = UpdateFiles::archiveFromArguments (getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory());

    if (TestTrace::isEnabled())
    {
        testTrace = std::make_unique<TestTrace>();
        RunObserver::install (testTrace.get());
    }

    // This start holds the single-instance lock: what earlier runs left
    // behind when they were killed goes before this run makes its own.
    UpdateFiles::removeLeftoversOf (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    // Before the window: a signal that comes while it opens ends the run too.
    endRequestWatch = std::make_unique<EndRequestWatch> ([this] { endRunOnRequest(); });
    mainWindow = std::make_unique<MainWindow> (archive);
    repaintNudger = std::make_unique<RepaintNudger>();
    platform::listenForOtherInstances (getApplicationName(),
                                       [this] (const juce::StringArray& arguments) { anotherStartGave (arguments); });
}

void Application::shutdown()
{
    platform::stopListeningForOtherInstances();

    // A second instance gets here without initialise: there is no window.
    endRequestWatch.reset();
    repaintNudger.reset();
    mainWindow.reset();
    RunObserver::install (nullptr);
    testTrace.reset();
}

void Application::requestQuit()
{
    quit();
    platform::wakeMessageLoopAfterQuit();
}

const juce::String Application::getApplicationName() { return app::applicationName; }

const juce::String Application::getApplicationVersion() { return app::applicationVersion; }

bool Application::moreThanOneInstanceAllowed()
{
    if (startVerdict.outcome != StartCheck::Outcome::openWindow)
        return true;

    platform::allowAnyProcessToSetForeground();
    handOverToRunningInstance();
    return false;
}

void Application::anotherInstanceStarted (const juce::String& commandLine)
{
    // The framework hands over the command line as it was typed, with quotes
    // around arguments that hold spaces.
    auto arguments = juce::StringArray::fromTokens (commandLine, true);

    for (auto& argument : arguments)
        argument = argument.unquoted();

    arguments.removeEmptyStrings();
    anotherStartGave (arguments);
}

void Application::anotherStartGave (const juce::StringArray& arguments)
{
    if (mainWindow != nullptr)
        mainWindow->anotherStartTurnedAway (arguments);
}

void Application::systemRequestedQuit() { endRunOnRequest(); }

void Application::endRunOnRequest()
{
    // A message box runs a modal loop inside the step that showed it: closing
    // it lets that step go on to the run's end, which removes the files and
    // quits.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    if (mainWindow != nullptr)
        mainWindow->endRunOnRequest();
    else
        requestQuit();
}

void Application::endWithoutWindow()
{
    auto* stream = startVerdict.outcome == StartCheck::Outcome::showUsage ? stdout : stderr;
    std::fputs (startVerdict.text.toRawUTF8(), stream);
    std::fflush (stream);

    // Quitting inside initialise ends the run before its message loop starts.
    setApplicationReturnValue (startVerdict.exitCode);
    quit();
}

void Application::handOverToRunningInstance()
{
    // The framework's lock turns a second start away right after this call,
    // but where it cannot reach the running instance, our own channel does.
    // The probe uses the framework's lock name and lets go before the
    // framework takes the lock itself.
    juce::InterProcessLock probe ("juceAppLock_" + getApplicationName());

    if (probe.enter (0))
    {
        probe.exit();
        return;
    }

    // Paths as the running instance can read them: it started elsewhere.
    juce::StringArray arguments;

    for (const auto& argument : getCommandLineParameterArray())
        arguments.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName());

    const auto reached = platform::notifyRunningInstance (getApplicationName(), arguments);

    if (arguments.isEmpty())
        return;

    // This start ends at once: say where its archive went.
    const auto line = programName() + ": this program's window is already open; "
                      + arguments.joinIntoString (", ")
                      + (reached ? " was handed to it and not opened\n" : " was not opened\n");
    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
}
