#include "platform/MessageLoop.h"
#include "platform/XLibraryNames.h"

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "juce_events/juce_events.h"

namespace platform
{
// Repainting: the framework repaints its windows here by itself.

bool needsRepaintNudge()
{
    return false;
}

//==============================================================================
// Message loop

// The framework's loop sleeps in poll() until a round dispatches something,
// and only then looks at its quit flag. It tells whether a round dispatched
// anything from a list that it keeps in a member, and a modal loop run inside
// one of the round's callbacks (a synchronous message box) clears and refills
// that same list. After such a box the round can report "nothing dispatched"
// although the callback went on to take in the quit message: the flag is set,
// the byte that announced the message is read, and the loop sleeps on with
// nothing left to wake it. A descriptor of our own, readable from the start,
// gives the loop one more round that does dispatch.
void wakeMessageLoopAfterQuit()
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

// The framework loads the X libraries itself and unloads them at shutdown,
// before the leak check at exit: what their globals still point to is then
// out of the check's sight and reported as leaked. Libraries that stay loaded
// keep the report to real leaks.
void prepareForLeakCheck()
{
    for (const auto* name : xLibrariesRequired)
        dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    for (const auto* name : xLibrariesOptional)
        dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace platform
