#include "app/Application.h"

#include "app/ApplicationName.h"
#include "app/MainWindow.h"
#include "platform/Platform.h"

#if JUCE_LINUX
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX
// The framework's Linux loop sleeps in poll() until a round dispatches
// something, and only then looks at its quit flag. It tells whether a round
// dispatched anything from a list that it keeps in a member, and a modal loop
// run inside one of the round's callbacks (a synchronous message box) clears
// and refills that same list. After such a box the round can report "nothing
// dispatched" although the callback went on to take in the quit message: the
// flag is set, the byte that announced the message is read, and the loop
// sleeps on with nothing left to wake it. A descriptor of our own, readable
// from the start, gives the loop one more round that does dispatch.
void wakeMessageLoopOnce()
{
    const auto descriptor = eventfd (1, EFD_CLOEXEC | EFD_NONBLOCK);

    if (descriptor < 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (descriptor,
                                              [] (int readyDescriptor)
                                              {
                                                  // The loop holds its own copy of this callback while it runs.
                                                  juce::LinuxEventLoop::unregisterFdCallback (readyDescriptor);
                                                  close (readyDescriptor);
                                              });
}
#endif
} // namespace

Application::Application() = default;

Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow>();
    platform::listenForOtherInstances (getApplicationName(), [this] { anotherInstanceStarted ({}); });
}

void Application::shutdown()
{
    platform::stopListeningForOtherInstances();

    // A second instance gets here without initialise: there is no window.
    mainWindow.reset();
}

void Application::requestQuit()
{
    quit();

#if JUCE_LINUX
    wakeMessageLoopOnce();
#endif
}

const juce::String Application::getApplicationName() { return app::applicationName; }

const juce::String Application::getApplicationVersion() { return app::applicationVersion; }

bool Application::moreThanOneInstanceAllowed()
{
    platform::allowAnyProcessToSetForeground();
    handOverToRunningInstance();
    return false;
}

void Application::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->isVisible())
        mainWindow->toFront (true);
}

void Application::handOverToRunningInstance()
{
    // The framework's lock turns a second start away right after this call,
    // but where it cannot reach the running instance, our own channel does.
    // The probe uses the framework's lock name and lets go before the
    // framework takes the lock itself.
    juce::InterProcessLock probe ("juceAppLock_" + getApplicationName());

    if (probe.enter (0))
        probe.exit();
    else
        platform::notifyRunningInstance (getApplicationName());
}
