#pragma once

#include "net/NetResult.h"
#include "net/TransferFraming.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// One mixer's transfer inside the sending engine (Update): its connection,
// how far its stream has gone (the image's length field, then the image),
// when its pause ends, and the figures that the engine's callers read while
// it goes on. Everything but the atomics belongs to the sending thread once
// it has taken the transfer over.
class UpdateTransfer
{
public:
    using Clock = std::chrono::steady_clock;

    // One send that does not wait: the bytes the socket took now (at least
    // one), 0 when it has no room, -1 when the connection failed.
    using SendFunction = std::function<int (int handle, const void* data, int numBytes)>;

    // What every transfer of one engine sends: the length field, then the image.
    struct Stream
    {
        const char* lengthField = nullptr; // lengthFieldSize bytes, most significant first
        const char* image = nullptr;
        juce::int64 size = 0; // of both together

        const char* bytesAt (juce::int64 position) const;
    };

    enum class Sent
    {
        whole, // the unit is with the connection
        noRoom, // part of it may be; the rest waits for room
        failed
    };

    explicit UpdateTransfer (std::unique_ptr<juce::StreamingSocket> accepted);

    // Hands the connection what is left of the unit being sent, up to
    // unitEnd, as far as it takes it now. Whatever was taken is never offered
    // again.
    Sent sendUnit (const SendFunction& send, const Stream& stream);

    // The result of a transfer stopped on request: once every byte is with
    // the connection, only the last pause is left, and the mixer has the image.
    NetResult resultWhenStopped (const Stream& stream) const;
    // The result of a connection that failed or went away.
    NetResult resultWhenFailed() const;

    // Closes the connection and publishes the result; the thread's part.
    void finish (NetResult result);

    uint64_t key() const { return (uint64_t) reinterpret_cast<uintptr_t> (this); }

    std::unique_ptr<juce::StreamingSocket> connection;
    const int handle = -1;
    juce::int64 position = 0; // in the stream
    juce::int64 unitEnd = 0; // where the length field or the chunk being sent ends
    Clock::time_point pauseEnds;
    Clock::time_point lastTaken = Clock::now();
    bool watched = false; // by the engine's poller, for room
    bool ended = false;

    const juce::String address;
    const double startedMs = juce::Time::getMillisecondCounterHiRes();

    // Written by the sending thread, read by the callers' polls.
    std::atomic<juce::int64> bytesSent { 0 }; // image bytes; the length field not counted
    std::atomic<double> lastTakenMs { startedMs };
    std::atomic<double> endedMs { 0 };
    std::atomic<NetResult> result { NetResult::pending };

    // Written by a caller, read by the sending thread.
    std::atomic<bool> cancelRequested { false };

    JUCE_DECLARE_NON_COPYABLE (UpdateTransfer)
};
