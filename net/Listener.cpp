#include "net/Listener.h"

Listener::Listener (AnnouncedNetworks networks)
    : Acceptor (1, std::move (networks), {},
                [this] (std::unique_ptr<juce::StreamingSocket> mixer)
                {
                    connection.store (mixer.release(), std::memory_order_relaxed);
                    connected.store (true, std::memory_order_relaxed);
                })
{
}

Listener::~Listener()
{
    // The acceptor's thread may still hand a mixer over: it ends before the
    // connection is looked at.
    stopAccepting();
    waitForThreadToExit (-1);
    delete connection.exchange (nullptr, std::memory_order_acq_rel);
}

int32_t Listener::getResult() const noexcept
{
    switch (Acceptor::getResult())
    {
        case NetResult::pending:
            return -1;
        case NetResult::cannotListen:
            return cannotListen;
        default:
            return connected.load (std::memory_order_relaxed) ? 0 : noConnection;
    }
}
