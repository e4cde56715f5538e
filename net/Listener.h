#pragma once

#include "net/Acceptor.h"

#include <atomic>
#include <cstdint>

// The connect phase's listener: the acceptor of one mixer on TCP port 54000,
// with its listening socket's whole lifecycle, which hands the connection
// over through getConnection() and speaks the phase's result codes. Only a
// peer on one of the networks given may be the mixer.
class Listener : public Acceptor
{
public:
    explicit Listener (AnnouncedNetworks networks);

    // Stops accepting and waits for the thread, as the acceptor does. A
    // connection that was handed over is left open; one that nobody took (a
    // cancel racing the mixer's connect) is closed.
    ~Listener() override;

    // -1 while waiting; then 0 (connected), 1 (cannot listen) or 2 (the wait
    // ended without a mixer). In place of the acceptor's own result.
    int32_t getResult() const noexcept;

    // The accepted connection, once getResult() has returned 0; the caller
    // takes it over, so a second call returns nothing.
    juce::StreamingSocket* getConnection() noexcept { return connection.exchange (nullptr, std::memory_order_acq_rel); }

    static constexpr int32_t cannotListen = 1;
    static constexpr int32_t noConnection = 2;

private:
    // Written by the acceptor's thread before its result becomes final,
    // which publishes them.
    std::atomic<juce::StreamingSocket*> connection { nullptr };
    std::atomic<bool> connected { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Listener)
};
