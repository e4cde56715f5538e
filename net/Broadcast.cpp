#include "net/Broadcast.h"

#include "net/Initializer.h"
#include "net/Listener.h"
#include "platform/Platform.h"

#include <cstring>
#include <exception>

namespace
{
// Strict dotted-decimal check: four numbers 0 to 255. The platform parser
// cannot tell 255.255.255.255 (a /0 interface's broadcast) from bad text.
bool isDottedIpv4 (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "");

    if (parts.size() != 4)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}
} // namespace

Broadcast::Broadcast (Initializer* initializerToUse) : juce::Thread ("ZRV417KLV_UPDATE"), initializer (initializerToUse)
{
}

Broadcast::~Broadcast()
{
    // A stop request wakes the 100 ms wait; shut-down sockets end a send in
    // progress. The thread walks the sockets, so they are closed only once
    // it has ended.
    signalThreadShouldExit();
    notify();
    shutDownSockets();
    waitForThreadToExit (-1);

    for (auto& destination : sockets)
        destination.socket->shutdown();

    sockets.clear();
}

void Broadcast::shutDownSockets()
{
    const std::lock_guard<std::mutex> lock (socketsLock);

    for (auto& destination : sockets)
        platform::shutdownSocket (destination.socket->getRawSocketHandle());
}

Broadcast::Announcement Broadcast::buildAnnouncement (const juce::String& interfaceAddress)
{
    const auto magic = platform::hostToNetwork16 (0x2000);
    const auto port = platform::hostToNetwork16 ((uint16_t)::Listener::listenPort);
    const auto address = platform::parseIpv4 (interfaceAddress.toRawUTF8());

    Announcement bytes {};
    std::memcpy (bytes.data(), &magic, 2);
    std::memcpy (bytes.data() + 2, &port, 2);
    std::memcpy (bytes.data() + 4, &address, 4);
    return bytes;
}

void Broadcast::run()
{
    // An exception must not end the thread without a result, which the
    // controller would wait for in vain.
    try
    {
        finish (announceUntilStopped());
    }
    catch (const std::exception&)
    {
        finish (cannotSetUp);
    }
}

int32_t Broadcast::announceUntilStopped()
{
    if (! setUpSockets())
        return cannotSetUp;

    while (! threadShouldExit())
    {
        if (! announceOnEveryInterface())
            return cannotSend;

        wait (periodMs);
    }

    return 0;
}

bool Broadcast::setUpSockets()
{
    const auto count = initializer != nullptr ? initializer->getAddressCount() : 0;

    for (int i = 0; i < count; ++i)
    {
        Destination destination;
        // Linux refuses to send to a broadcast address without SO_BROADCAST.
        destination.socket = std::make_unique<juce::DatagramSocket> (true);
        destination.broadcastAddress = initializer->getBroadcastAddress (i);
        destination.announcement = buildAnnouncement (initializer->getAddress (i));

        // Every socket after the first may fail to get port 56000 where the
        // platform does not share it; it then sends from a port of the
        // system's choice, which the mixer does not mind.
        destination.socket->bindToPort (announcementPort);

        const auto usable =
            destination.socket->getRawSocketHandle() >= 0 && isDottedIpv4 (destination.broadcastAddress);

        {
            const std::lock_guard<std::mutex> lock (socketsLock);
            sockets.push_back (std::move (destination));
        }

        if (! usable)
            return false;
    }

    return true;
}

bool Broadcast::announceOnEveryInterface()
{
    for (auto& destination : sockets)
    {
        const auto written =
            destination.socket->write (destination.broadcastAddress, announcementPort, destination.announcement.data(),
                                       (int) destination.announcement.size());
        if (written < 0)
            return false;
    }

    return true;
}
