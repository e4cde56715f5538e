#include "platform/Interrupts.h"

#include <windows.h>

#include <atomic>

namespace platform
{
void ignoreBrokenPipe()
{
    // Nothing to do: Windows has no SIGPIPE; a send to a closed peer fails
    // with an error code.
}

namespace
{
std::atomic<bool> interrupted { false };

// Set once the program has cleaned up; a console window that closes waits for
// it, because the system ends the process as soon as the handler returns.
HANDLE cleanedUp = nullptr;

// Windows gives a closing console's handler five seconds before it ends the
// process regardless.
constexpr DWORD closeGraceMs = 4000;

BOOL WINAPI onConsoleEvent (DWORD event)
{
    interrupted.store (true);

    const auto processEndsOnReturn =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;

    if (processEndsOnReturn && cleanedUp != nullptr)
        WaitForSingleObject (cleanedUp, closeGraceMs);

    return TRUE;
}
} // namespace

void catchInterrupts()
{
    if (cleanedUp == nullptr)
        cleanedUp = CreateEventW (nullptr, TRUE, FALSE, nullptr);

    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

bool wasInterrupted() { return interrupted.load(); }

void interruptHandled()
{
    if (cleanedUp != nullptr)
        SetEvent (cleanedUp);
}

} // namespace platform
