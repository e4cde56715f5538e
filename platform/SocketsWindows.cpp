#include "platform/Sockets.h"

// Windows Sockets 2 must come before windows.h, which would bring in the
// first version of the sockets interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace platform
{
void shutdownSocket (int handle)
{
    if (handle == (int) INVALID_SOCKET)
        return;

    // A listening socket refuses this here and keeps its accept waiting: the
    // listener waits for connections in short slices instead.
    shutdown ((SOCKET) handle, SD_BOTH);

    // Shutting down does not end a send already blocked on a full buffer (a
    // mixer that stopped reading); cancelling the socket's pending I/O, from
    // whichever thread it came, does: that send fails.
    CancelIoEx ((HANDLE) (SOCKET) handle, nullptr);
}

bool peerHasLeft (int handle)
{
    if (handle == (int) INVALID_SOCKET)
        return true;

    const auto socket = (SOCKET) handle;
    fd_set readable;
    FD_ZERO (&readable);
    FD_SET (socket, &readable);
    timeval noWait {};

    if (select (0, &readable, nullptr, nullptr, &noWait) <= 0)
        return false;

    // Readable, so the peek returns at once: no data means the peer closed,
    // an error that it reset the connection.
    char byte = 0;
    const auto peeked = recv (socket, &byte, 1, MSG_PEEK);
    return peeked == 0 || (peeked == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

bool stopBlockingOnSocket (int handle)
{
    u_long nonBlocking = 1;
    return ioctlsocket ((SOCKET) handle, FIONBIO, &nonBlocking) == 0;
}

int sendWithoutWaiting (int handle, const void* data, int numBytes)
{
    const auto taken = send ((SOCKET) handle, static_cast<const char*> (data), numBytes, 0);

    if (taken > 0)
        return taken;

    if (taken == SOCKET_ERROR)
    {
        const auto error = WSAGetLastError();
        return error == WSAEWOULDBLOCK || error == WSAENOBUFS ? 0 : -1;
    }

    // Nothing taken of something offered is a connection that cannot go on.
    return numBytes == 0 ? 0 : -1;
}

} // namespace platform
