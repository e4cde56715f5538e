#include "net/Listener.h"

#include "platform/Platform.h"

#include <exception>

Listener::Listener() : juce::Thread ("ZRV417KLV_UPDATE") {}

Listener::~Listener()
{
    signalThreadShouldExit();

    {
        const std::lock_guard<std::mutex> lock (socketLock);
        closing = true;

        // Not closed yet: the framework's close would wake the accept by
        // connecting to it and then drop what the accept returned, and the
        // number of a closed socket may go to another one while this thread
        // still uses it.
        if (listenSocket != nullptr)
            platform::shutdownSocket (listenSocket->getRawSocketHandle());
    }

    // The shut-down socket ends the wait at once, or within one slice. It no
    // longer listens either, so the framework's connect to it on close finds
    // nobody.
    waitForThreadToExit (-1);
    listenSocket.reset();
    delete connection.exchange (nullptr, std::memory_order_acq_rel);
}

int32_t Listener::openListeningSocket()
{
    const std::lock_guard<std::mutex> lock (socketLock);

    if (closing)
        return noConnection;

    listenSocket = std::make_unique<juce::StreamingSocket>();
    return listenSocket->createListener (listenPort) ? 0 : cannotListen;
}

void Listener::run()
{
    // An exception must not end the thread without a result, which the
    // controller would wait for in vain.
    try
    {
        finish (waitForConnection());
    }
    catch (const std::exception&)
    {
        finish (noConnection);
    }
}

int32_t Listener::waitForConnection()
{
    if (const auto failure = openListeningSocket(); failure != 0)
        return failure;

    std::unique_ptr<juce::StreamingSocket> accepted (waitForMixer());

    if (accepted == nullptr || ! accepted->isConnected())
        return noConnection;

    connection.store (accepted.release(), std::memory_order_relaxed);
    return 0;
}

juce::StreamingSocket* Listener::waitForMixer()
{
    while (! threadShouldExit())
    {
        const auto ready = listenSocket->waitUntilReady (true, acceptSliceMs);

        if (ready < 0)
            return nullptr;

        if (ready > 0)
            return listenSocket->waitForNextConnection();
    }

    return nullptr;
}
