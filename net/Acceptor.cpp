#include "net/Acceptor.h"

#include "net/WorkerThreadName.h"
#include "platform/Platform.h"

#include <exception>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

Acceptor::Acceptor (int mixersToTake, AnnouncedNetworks networksToServe, std::function<void()> onListeningToUse,
                    MixerHandler onMixerToUse)
    : juce::Thread (workerThreadName)
    , mixersWanted (juce::jmax (1, mixersToTake))
    , networks (std::move (networksToServe))
    , onListening (std::move (onListeningToUse))
    , onMixer (std::move (onMixerToUse))
{
    platform::ignoreBrokenPipe();
}

Acceptor::~Acceptor()
{
    stopAccepting();
    // The shut-down socket has ended the wait, or does within one slice.
    waitForThreadToExit (-1);

    const std::lock_guard<std::mutex> guard (lock);
    listenSocket.reset();
    candidates.clear();
}

void Acceptor::run()
{
    // An exception must not end the thread without a result, which the owner
    // would wait for in vain.
    try
    {
        if (! openListeningSocket())
        {
            finish (isClosing() ? NetResult::ok : NetResult::cannotListen);
            return;
        }

        if (onListening)
            onListening();

        while (acceptTurn())
        {
        }
    }
    catch (const std::exception&)
    {
    }

    closeListeningSocket();
    candidates.clear();
    finish (NetResult::ok);
}

bool Acceptor::openListeningSocket()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (closing)
        return false;

    listenSocket = std::make_unique<juce::StreamingSocket>();
    if (! listenSocket->createListener (listenPort))
        return false;

    listening.store (true, std::memory_order_release);
    return true;
}

bool Acceptor::isClosing()
{
    const std::lock_guard<std::mutex> guard (lock);
    return closing;
}

bool Acceptor::acceptTurn()
{
    juce::StreamingSocket* listeningSocket = nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closing || listenSocket == nullptr)
            return false;
        listeningSocket = listenSocket.get();
    }

    auto accepted = waitForConnection (*listeningSocket);

    if (accepted != nullptr && afterAcceptHook)
        afterAcceptHook();

    // A connection accepted just as the acceptor was stopped is never handed
    // over: it ends here, with those still on probation.
    if (isClosing())
        return false;

    if (accepted != nullptr && accepted->isConnected())
    {
        if (networks.holds (accepted->getHostName()))
            candidates.push_back ({ std::move (accepted), now() });
        else
            refuse (std::move (accepted));
    }

    settleCandidates();
    return handedOver < mixersWanted;
}

std::unique_ptr<juce::StreamingSocket> Acceptor::waitForConnection (juce::StreamingSocket& listeningSocket)
{
    const auto ready = listeningSocket.waitUntilReady (true, acceptSliceMs);

    if (ready > 0)
        if (auto* accepted = listeningSocket.waitForNextConnection(); accepted != nullptr)
            return std::unique_ptr<juce::StreamingSocket> (accepted);

    // An accept that fails (no descriptor left, a connection reset while
    // queued) is tried again, but not in a busy loop.
    if (ready != 0 && ! isClosing())
        juce::Thread::sleep (acceptSliceMs);

    return nullptr;
}

void Acceptor::refuse (std::unique_ptr<juce::StreamingSocket> connection)
{
    // Named before it is closed, so that whoever sees the connection end
    // finds the peer named.
    {
        const std::lock_guard<std::mutex> guard (lock);
        refusedAddresses.add (connection->getHostName());
    }

    connection.reset();
}

void Acceptor::settleCandidates()
{
    for (auto candidate = candidates.begin(); candidate != candidates.end();)
    {
        if (platform::peerHasLeft (candidate->socket->getRawSocketHandle()))
        {
            const std::lock_guard<std::mutex> guard (lock);
            leftAddresses.add (candidate->socket->getHostName());
            candidate = candidates.erase (candidate);
            continue;
        }

        if (now() - candidate->acceptedMs >= provingMs && handedOver < mixersWanted)
        {
            ++handedOver;
            onMixer (std::move (candidate->socket));
            candidate = candidates.erase (candidate);
            continue;
        }

        ++candidate;
    }
}

void Acceptor::closeListeningSocket()
{
    const std::lock_guard<std::mutex> guard (lock);

    // Shut down first: the framework's close of a listening socket would
    // connect to it, and that connection would only wait to be refused.
    // Connections still queued are refused with it.
    if (listenSocket != nullptr)
        platform::shutdownSocket (listenSocket->getRawSocketHandle());

    listenSocket.reset();
}

void Acceptor::stopAccepting()
{
    const std::lock_guard<std::mutex> guard (lock);
    closing = true;

    // Not closed here: this thread may still wait on it, and a closed
    // socket's number may go to another one meanwhile.
    if (listenSocket != nullptr)
        platform::shutdownSocket (listenSocket->getRawSocketHandle());
}

juce::StringArray Acceptor::getLeftAddresses() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return leftAddresses;
}

juce::StringArray Acceptor::getRefusedAddresses() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return refusedAddresses;
}
