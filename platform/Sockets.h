#pragma once

// Calls on the connected and listening sockets that the framework does not
// offer.

#include <juce_core/juce_core.h>

namespace platform
{
// Ends, now and for later calls, every blocking call that any thread makes on
// the socket (a send, a receive, a wait for a connection where the system
// wakes it this way) without closing the socket: its number stays taken until
// the owner closes it once no thread can use it any more, so no thread ever
// reaches another socket that received the same number.
void shutdownSocket (int handle);

// True when the peer of a connected socket has closed or reset it and sent
// nothing before: the socket is readable but holds no data, or reports an
// error. Never blocks.
bool peerHasLeft (int handle);

// Lets sends on the connected socket return at once instead of waiting for
// room (see sendWithoutWaiting); false where the system refuses.
bool stopBlockingOnSocket (int handle);

// Hands the socket what it takes now, without waiting: the number of bytes
// taken (at least one), 0 when it has no room now, -1 when the connection has
// failed. A peer that has gone away never raises a signal. Call
// stopBlockingOnSocket() on the socket first.
int sendWithoutWaiting (int handle, const void* data, int numBytes);
} // namespace platform
