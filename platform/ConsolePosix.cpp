/*
 * Standard output counts as live only on a terminal whose TERM is set and not "dumb".
 */
#include "platform/Console.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform
{
bool standardOutputIsLiveTerminal()
{
    const auto* terminal = std::getenv ("TERM");
    return isatty (STDOUT_FILENO) == 1 && terminal != nullptr && std::strcmp (terminal, "dumb") != 0;
}

} // namespace platform
