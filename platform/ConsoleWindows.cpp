/*
 * Standard output counts as live only when it is a console that accepts escape-sequence
 * processing; redirected output has no console mode.
 */
#include "platform/Console.h"

#include <windows.h>

namespace platform
{
bool standardOutputIsLiveTerminal()
{
    const auto output = GetStdHandle (STD_OUTPUT_HANDLE);
    DWORD mode = 0;

    if (output == INVALID_HANDLE_VALUE || output == nullptr || ! GetConsoleMode (output, &mode))
        return false;

    return SetConsoleMode (output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace platform
