/*
 * Carries out the socket calls with POSIX calls on the descriptor alone, keeping no state between
 * calls. peerHasLeft polls for readability with a zero timeout and only then peeks one byte, while
 * sendWithoutWaiting retries interrupted sends and sorts every other outcome into bytes taken, no
 * room now, or failed.
 */
#include "platform/Sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform
{
void shutdownSocket (int handle)
{
    if (handle >= 0)
        shutdown (handle, SHUT_RDWR);
}

bool peerHasLeft (int handle)
{
    if (handle < 0)
        return true;

    pollfd entry { handle, POLLIN, 0 };
    if (poll (&entry, 1, 0) <= 0)
        return false;

    char byte = 0;
    const auto peeked = recv (handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Peeking zero bytes means an orderly close, and any error other than no data yet or an
    // interruption counts as a reset.
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool stopBlockingOnSocket (int handle)
{
    const auto flags = fcntl (handle, F_GETFL);
    return flags >= 0 && fcntl (handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

int sendWithoutWaiting (int handle, const void* data, int numBytes)
{
    for (;;)
    {
        const auto taken = send (handle, data, (size_t) numBytes, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (taken > 0)
            return (int) taken;

        if (taken < 0 && errno == EINTR)
            continue;

        if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS))
            return 0;

        // Nothing taken of something offered is a connection that cannot go on.
        return numBytes == 0 && taken == 0 ? 0 : -1;
    }
}

} // namespace platform
