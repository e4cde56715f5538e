#pragma once

#include "net/AnnouncedNetworks.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace nettest
{
// How long a test waits for something that must happen: a datagram, a
// connection, a worker's result, a thread's end. Generous, for a loaded
// two-core machine that runs other suites beside this one; a passing test
// goes on as soon as it happens and never waits this out.
constexpr int mustHappenMs = 10000;

// The workers promise to end within 200 ms of a stop request, even with a
// stalled peer. A loaded machine can keep a woken thread from the processor
// for longer than a scheduler tick, so the tests allow this much on top: a
// teardown that waits for the peer, the blocked send or the accept instead of
// waking it takes seconds or never ends, and still fails.
constexpr double teardownPromiseMs = 200;
constexpr double loadedMachineMarginMs = 300;

// 127.0.0.0/8, which the tests' loopback peers connect from, as the one
// network announced on.
inline AnnouncedNetworks loopbackNetwork()
{
    return AnnouncedNetworks ({ { platform::parseIpv4 ("127.0.0.2"), platform::parseIpv4 ("255.0.0.0") } });
}

// Polls until the condition holds or the time runs out; true if it held.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

// Connects to host:port, retrying while nobody listens yet.
std::unique_ptr<juce::StreamingSocket> connectWithRetry (const juce::String& host, int port,
                                                         int timeoutMs = mustHappenMs);

// Threads of this process right now. (The workers' name "ZRV417KLV_UPDATE"
// is one character too long for Linux, so they cannot be told apart by it.)
int countThreads();

// Open descriptors of this process right now.
int countDescriptors();

// True when the mixer's end of a connection sees it ended (end of stream or
// reset) within the time; false while the connection stays open.
bool seesConnectionEnd (juce::StreamingSocket& mixer, int timeoutMs);

// Waits for the thread count to settle at the given number (an ended thread
// leaves the list a moment after it stops running).
bool threadCountSettlesAt (int expected);

struct Datagram
{
    juce::MemoryBlock bytes;
    juce::String sender;
    int senderPort = 0;
    double receivedAtMs = 0;
};

// A UDP socket bound to address:port that collects what arrives.
class UdpReceiver
{
public:
    UdpReceiver (const juce::String& address, int port);

    bool isBound() const noexcept { return bound; }
    std::optional<Datagram> receive (int timeoutMs);

private:
    juce::DatagramSocket socket { true };
    bool bound = false;
};

// Reads exactly numBytes unless the peer closes first or the time runs out.
juce::MemoryBlock readExactly (juce::StreamingSocket& socket, size_t numBytes, int timeoutMs);

// Sets up a veth pair with both ends in this process's namespace.
bool addVethPair (const juce::String& first, const juce::String& firstAddress, const juce::String& second,
                  const juce::String& secondAddress);
} // namespace nettest

#include "net/NetResult.h"

class Initializer;

namespace nettest
{
// The PC's side of one update through the update session, as the window
// drives it: listen, announce until the mixer has connected, send the file.
struct PcSessionResult
{
    NetResult waiting = NetResult::pending;
    NetResult update = NetResult::pending;
};

PcSessionResult runPcSession (Initializer& initializer, const juce::File& updateFile, int timeoutMs = 20000);
} // namespace nettest
