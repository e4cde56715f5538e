#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// Waits on TCP port 54000 for the mixer and accepts exactly one connection,
// which the caller then takes over through getConnection().
class Listener : public juce::Thread
{
public:
    Listener();

    // Shuts the listening socket down, which ends a wait still in progress
    // and refuses mixers still queued, waits for the thread and only then
    // closes the socket. A connection that was handed over is left open; one
    // that nobody took (a cancel racing the mixer's connect) is closed.
    ~Listener() override;

    void run() override;

    // -1 while waiting; then 0 (connected), 1 (cannot listen) or 2 (the wait
    // ended without a usable connection).
    int32_t getResult() const noexcept { return result.load (std::memory_order_acquire); }

    // The accepted connection, once getResult() has returned 0; the caller
    // takes it over, so a second call returns nothing.
    juce::StreamingSocket* getConnection() noexcept { return connection.exchange (nullptr, std::memory_order_acq_rel); }

    static constexpr int listenPort = 54000;

    static constexpr int32_t cannotListen = 1;
    static constexpr int32_t noConnection = 2;

    // The longest a stop request waits where shutting the listening socket
    // down does not wake a blocked accept.
    static constexpr int acceptSliceMs = 20;

private:
    int32_t waitForConnection();
    // 0 when listening, else the code to end with.
    int32_t openListeningSocket();
    juce::StreamingSocket* waitForMixer();
    void finish (int32_t code) { result.store (code, std::memory_order_release); }

    // Written once by this thread; the release store publishes connection,
    // which is stored before it.
    std::atomic<int32_t> result { -1 };
    std::unique_ptr<juce::StreamingSocket> listenSocket;
    std::atomic<juce::StreamingSocket*> connection { nullptr };

    // Orders the creation of the listening socket on this thread against its
    // shutdown by the destructor, so that a destructor that comes first keeps
    // the thread from ever starting to wait.
    std::mutex socketLock;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Listener)
};
