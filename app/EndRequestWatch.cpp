/*
 * Polls every 50 ms, on the message thread, the flag left by the interrupt handling that the
 * constructor installs.
 */
#include "app/EndRequestWatch.h"

#include "platform/Platform.h"

EndRequestWatch::EndRequestWatch (std::function<void()> callback) : onEndRequest (std::move (callback))
{
    platform::catchInterrupts();
    startTimer (intervalMs);
}

EndRequestWatch::~EndRequestWatch() { stopTimer(); }

void EndRequestWatch::timerCallback()
{
    if (! platform::wasInterrupted())
        return;

    // Stopped first, so that one request calls the callback only once.
    stopTimer();
    onEndRequest();
    platform::interruptHandled();
}
