/*
 * Sets SIGPIPE to be ignored and turns SIGINT, SIGTERM and SIGHUP into one atomic flag that the
 * program polls through wasInterrupted.
 */
#include "platform/Interrupts.h"

#include <signal.h>

#include <atomic>

namespace platform
{
void ignoreBrokenPipe()
{
    signal (SIGPIPE, SIG_IGN);
}

namespace
{
std::atomic<bool> interrupted { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

extern "C" void onInterruptSignal (int) { interrupted.store (true); }
} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    // sa_flags stays zero, so no SA_RESTART is set: a blocking call interrupted by one of these
    // signals may return with EINTR.
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}

bool wasInterrupted() { return interrupted.load(); }

void interruptHandled()
{
    // Nothing waits here: a signal handler never holds the process back.
}

} // namespace platform
