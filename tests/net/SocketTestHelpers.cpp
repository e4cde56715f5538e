/*
 * Linux test helpers built on /proc and on ip commands run in the test's private network
 * namespace. They count this process's threads and descriptors, receive UDP datagrams on a bound
 * socket, read an exact byte count from a stream within a deadline, and create a veth pair.
 * runPcSession loads the update file if it exists, starts an UpdateSession and polls until its
 * waiting result leaves pending. Only when that result is ok does it poll the first mixer's result
 * the same way.
 */
#include "SocketTestHelpers.h"

#include "../support/netns/PrivateNetwork.h"

#include <filesystem>

namespace nettest
{
// Each subdirectory of /proc/self/task is one thread of this process.
int countThreads() { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); }

int countDescriptors()
{
    // The listing holds one descriptor of its own, the same every time.
    const std::filesystem::directory_iterator entries ("/proc/self/fd");
    return (int) std::distance (begin (entries), end (entries));
}

bool threadCountSettlesAt (int expected)
{
    return waitUntil ([expected] { return countThreads() == expected; }, mustHappenMs);
}

UdpReceiver::UdpReceiver (const juce::String& address, int port) { bound = socket.bindToPort (port, address); }

std::optional<Datagram> UdpReceiver::receive (int timeoutMs)
{
    // A timeout (0) or an error (-1) both give no datagram.
    if (socket.waitUntilReady (true, timeoutMs) != 1)
        return std::nullopt;

    char buffer[1500];
    Datagram datagram;
    const auto size = socket.read (buffer, (int) sizeof (buffer), false, datagram.sender, datagram.senderPort);

    // A zero-length datagram still comes back, with empty bytes.
    if (size < 0)
        return std::nullopt;

    datagram.bytes.append (buffer, (size_t) size);
    datagram.receivedAtMs = juce::Time::getMillisecondCounterHiRes();
    return datagram;
}

juce::MemoryBlock readExactly (juce::StreamingSocket& socket, size_t numBytes, int timeoutMs)
{
    juce::MemoryBlock received;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    char buffer[4096];

    while (received.getSize() < numBytes && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // A timeout or error here only loops back to the deadline check, so the loop keeps trying
        // until time runs out.
        if (socket.waitUntilReady (true, 50) != 1)
            continue;

        // Never asks for more than is still missing, so bytes beyond numBytes stay unread in the
        // socket.
        const auto wanted = (int) juce::jmin (sizeof (buffer), numBytes - received.getSize());
        const auto got = socket.read (buffer, wanted, false);

        // 0 means the peer closed and a negative value means an error; either way the shorter
        // block received so far is returned.
        if (got <= 0)
            break;

        received.append (buffer, (size_t) got);
    }

    return received;
}

bool addVethPair (const juce::String& first, const juce::String& firstAddress, const juce::String& second,
                  const juce::String& secondAddress)
{
    // Clears a pair left over from an earlier run. Its failure, when no such link exists, is
    // ignored and its error output is discarded.
    netns::run ("ip link del " + first + " 2>/dev/null");
    // The && chain stops at the first failing command and leaves whatever was already created.
    return netns::run ("ip link add " + first + " type veth peer name " + second)
           && netns::run ("ip addr add " + firstAddress + " dev " + first)
           && netns::run ("ip addr add " + secondAddress + " dev " + second)
           && netns::run ("ip link set " + first + " up") && netns::run ("ip link set " + second + " up");
}
} // namespace nettest

#include "net/Initializer.h"
#include "net/UpdateSession.h"

namespace nettest
{
PcSessionResult runPcSession (Initializer& initializer, const juce::File& updateFile, int timeoutMs)
{
    PcSessionResult result;
    // A missing update file leaves image null, and it is passed to the session as such.
    std::shared_ptr<juce::MemoryBlock> image;
    if (updateFile.existsAsFile())
    {
        image = std::make_shared<juce::MemoryBlock>();
        updateFile.loadFileAsData (*image);
    }

    UpdateSession session (image, initializer, {});
    session.start();

    // A timeout is not reported here; the poll below then reads pending, which is not ok, so the
    // function returns early.
    waitUntil ([&] { return session.poll().waiting != NetResult::pending; }, timeoutMs);
    result.waiting = session.poll().waiting;

    if (result.waiting != NetResult::ok)
        return result;

    // front() needs the poll to list at least one mixer once waiting is ok.
    waitUntil ([&] { return session.poll().mixers.front().result != NetResult::pending; }, timeoutMs);
    result.update = session.poll().mixers.front().result;
    return result;
}
} // namespace nettest
