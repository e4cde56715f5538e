#include "net/Listener.h"

Listener::Listener() : juce::Thread ("ZRV417KLV_UPDATE") {}

Listener::~Listener()
{
    {
        const std::lock_guard<std::mutex> lock (socketLock);
        closing = true;

        if (listenSocket != nullptr)
            listenSocket->close();
    }

    // Closing the socket has ended the accept, so this wait is short.
    stopThread (-1);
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
    if (const auto failure = openListeningSocket(); failure != 0)
    {
        finish (failure);
        return;
    }

    std::unique_ptr<juce::StreamingSocket> accepted (listenSocket->waitForNextConnection());

    if (accepted == nullptr || ! accepted->isConnected())
    {
        finish (noConnection);
        return;
    }

    connection.store (accepted.release(), std::memory_order_relaxed);
    finish (0);
}
