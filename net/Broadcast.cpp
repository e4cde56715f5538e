#include "net/Broadcast.h"

#include "net/Initializer.h"
#include "net/Acceptor.h"
#include "net/WorkerThreadName.h"
#include "platform/Platform.h"

#include <algorithm>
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
        if (part.length() > 3 || ! platform::isDigitsOnly (part) || part.getIntValue() > 255)
            return false;

    return true;
}

juce::StringArray addressesOf (const Initializer* initializer)
{
    juce::StringArray addresses;

    if (initializer != nullptr)
        for (int i = 0; i < initializer->getAddressCount(); ++i)
            addresses.add (initializer->getAddress (i));

    return addresses;
}
} // namespace

Broadcast::Broadcast (Initializer* initializerToUse)
    : juce::Thread (workerThreadName)
    , initializer (initializerToUse)
    , addresses (addressesOf (initializerToUse))
    , states (new std::atomic<AdapterState>[(size_t) addresses.size()])
{
    for (size_t i = 0; i < (size_t) addresses.size(); ++i)
        setState (i, AdapterState::starting);
}

void Broadcast::requestStop()
{
    signalThreadShouldExit();
    notify();
}

std::vector<Broadcast::Adapter> Broadcast::getAdapters() const
{
    std::vector<Adapter> adapters;

    for (size_t i = 0; i < (size_t) addresses.size(); ++i)
        adapters.push_back ({ addresses[(int) i], getState (i) });

    return adapters;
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
    const auto port = platform::hostToNetwork16 ((uint16_t)Acceptor::listenPort);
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
        finish (NetResult::cannotSetUpAnnouncement);
    }
}

NetResult Broadcast::announceUntilStopped()
{
    if (! setUpSockets())
        return NetResult::cannotSetUpAnnouncement;

    std::vector<bool> unplugged;

    for (int round = 0; ! threadShouldExit(); ++round)
    {
        if (round % roundsPerCarrierRead == 0)
            unplugged = initializer->readUnplugged();

        if (! announceOnEveryInterface (unplugged))
            return NetResult::cannotAnnounce;

        wait (periodMs);
    }

    return NetResult::ok;
}

bool Broadcast::setUpSockets()
{
    const auto count = addresses.size();
    auto anyUsable = count == 0;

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

        setState ((size_t) i, usable ? AdapterState::announcing : AdapterState::cannotSetUp);
        anyUsable = anyUsable || usable;
    }

    return anyUsable;
}

bool Broadcast::shouldSend (AdapterState current, bool unplugged)
{
    return current != AdapterState::cannotSetUp && ! unplugged;
}

Broadcast::AdapterState Broadcast::afterRound (AdapterState current, bool unplugged, bool sent)
{
    if (current == AdapterState::cannotSetUp)
        return current;

    if (unplugged)
        return AdapterState::noCarrier;

    return sent ? AdapterState::announcing : AdapterState::cannotSend;
}

bool Broadcast::canGoOn (const std::vector<AdapterState>& states)
{
    return states.empty()
           || std::any_of (states.begin(), states.end(), [] (AdapterState state)
                           { return state == AdapterState::announcing || state == AdapterState::noCarrier; });
}

bool Broadcast::announceOnEveryInterface (const std::vector<bool>& unplugged)
{
    std::vector<AdapterState> after;

    for (size_t i = 0; i < sockets.size(); ++i)
    {
        const auto current = getState (i);
        const auto withoutCarrier = i < unplugged.size() && unplugged[i];
        auto sent = false;

        if (shouldSend (current, withoutCarrier))
        {
            auto& destination = sockets[i];
            const auto written = destination.socket->write (destination.broadcastAddress, announcementPort,
                                                            destination.announcement.data(),
                                                            (int) destination.announcement.size());

            // A stop request may have shut the socket down under the send.
            if (written < 0 && threadShouldExit())
                return true;

            sent = written >= 0;
        }

        after.push_back (afterRound (current, withoutCarrier, sent));
        setState (i, after.back());
    }

    return canGoOn (after);
}
