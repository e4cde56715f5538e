/*
 * Maps net results to the window's per-phase codes, and each switch's default sends every result
 * it does not name to one failure code.
 */
#include "app/workflow/ResultCodes.h"

namespace resultCodes
{
int prepareCodeFor (NetResult interfaces) noexcept
{
    switch (interfaces)
    {
        case NetResult::ok:
            return 0;
        case NetResult::cannotQueryInterfaces:
            return 5;
        case NetResult::interfaceQueryFailed:
            return 6;
        // Any other interface result becomes 9, the last failure number of the phase.
        default:
            return 9;
    }
}

int connectCodeFor (NetResult waiting) noexcept
{
    switch (waiting)
    {
        // -1 keeps the worker polling and is not a failure.
        case NetResult::pending:
            return -1;
        case NetResult::ok:
            return 0;
        case NetResult::cannotListen:
            return 1;
        case NetResult::cannotAnnounce:
            return 4;
        default:
            // No connection, or an announcement that could not be set up.
            return 2;
    }
}

int sendCodeFor (NetResult transfer) noexcept
{
    switch (transfer)
    {
        case NetResult::pending:
            return -1;
        case NetResult::ok:
        case NetResult::cancelled:
            return 0;
        case NetResult::noUpdateFile:
            return 1;
        case NetResult::cannotSendLength:
            return 2;
        default:
            // The data broke off, or the mixer stalled.
            return 3;
    }
}
} // namespace resultCodes
