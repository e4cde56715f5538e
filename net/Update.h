#pragma once

#include "net/NetResult.h"
#include "net/TransferFraming.h"
#include "net/UpdateTransfer.h"
#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Sends the update image to the mixers, one or many, from a single thread:
// to each accepted connection it is given, the image's length as 4
// big-endian bytes, then its bytes in chunks of up to 1024 with at least
// 1 ms after each chunk. One clock paces them all: the thread sleeps until
// the earliest pause ends and then serves every mixer whose pause has
// passed. Sends never wait: a mixer that takes no more is watched for room
// by the poller while the others go on, and one that takes nothing for the
// stall limit is ended. The image comes read, once, for every transfer;
// the file it came from is its owner's to remove.
class Update : private juce::Thread
{
public:
    // One send that does not wait: the bytes the socket took now (at least
    // one), 0 when it has no room, -1 when the connection failed.
    using SendFunction = UpdateTransfer::SendFunction;

    struct Options
    {
        // A transfer whose mixer has taken no byte for this long ends as
        // stalled; 0: it is waited for.
        int stallLimitMs = 0;
        // Empty: platform::sendWithoutWaiting.
        SendFunction send;
    };

    // Without an image (null), or with one longer than the length field can
    // describe, every transfer ends at once as noUpdateFile.
    Update (std::shared_ptr<const juce::MemoryBlock> imageToSend, Options options);
    explicit Update (std::shared_ptr<const juce::MemoryBlock> imageToSend);

    // Cancels every transfer, closes every connection and ends the thread.
    ~Update() override;

    // Starts the sending thread; false without an image, or when the system
    // offers no poller (every transfer then fails at once, as one that could
    // not send its length).
    bool start();

    // Takes over an accepted connection and starts its transfer; returns the
    // transfer's number, counted from 0 in the order of adding. Any thread.
    int add (std::unique_ptr<juce::StreamingSocket> connection);

    struct Status
    {
        juce::String address;
        juce::int64 bytesSent = 0; // image bytes taken by the connection; the length field not counted
        juce::int64 bytesTotal = 0;
        // pending while sending; then ok (every byte handed to the
        // connection), cancelled (stopped on request before the last byte),
        // stalled, noUpdateFile, cannotSendLength or cannotSendData.
        NetResult result = NetResult::pending;
        double startedMs = 0; // juce::Time::getMillisecondCounterHiRes()
        double endedMs = 0; // 0 while sending
        double idleMs = 0; // since the connection last took a byte (since the start before that)
    };

    // Every transfer in the order of adding. Any thread.
    std::vector<Status> poll() const;
    Status getStatus (int transfer) const;
    int getCount() const;

    // Ends one transfer and closes its connection within a pause or so; does
    // not wait. Any thread.
    void cancel (int transfer);

    // Ends every transfer, also those added later, and returns once every
    // connection is closed. Never waits for a mixer: the sends do not block.
    void cancelAll();

    static constexpr int chunkSize = transferFraming::chunkSize;
    static constexpr int pauseUs = transferFraming::pauseUs;

private:
    using Clock = UpdateTransfer::Clock;

    void run() override;
    void serveUntilStopped();
    void takeNewTransfers();
    void applyCancels();
    void serveDueTransfers();
    void serveRoom (const platform::SocketPoller::Keys& ready);
    void endStalledTransfers();
    void forgetEndedTransfers();
    void endWhatIsLeft (bool failed);
    Clock::time_point nextWake() const;

    void begin (UpdateTransfer& transfer);
    void advance (UpdateTransfer& transfer);
    void sendUnit (UpdateTransfer& transfer);
    void stopOnRequest (UpdateTransfer& transfer);
    void fail (UpdateTransfer& transfer);
    void finish (UpdateTransfer& transfer, NetResult result);

    const bool hasImage;
    const std::shared_ptr<const juce::MemoryBlock> image;
    const uint32_t lengthField;
    const UpdateTransfer::Stream stream;
    const std::chrono::milliseconds stallLimit;
    const SendFunction send;

    // Written by the callers, read by the thread.
    std::atomic<bool> cancelsWaiting { false };
    std::atomic<bool> allCancelled { false };
    std::atomic<bool> running { false };

    // Guards the list of transfers (which the callers grow and read) and the
    // ones not yet taken over by the thread.
    mutable std::mutex lock;
    std::vector<std::unique_ptr<UpdateTransfer>> transfers;
    std::vector<UpdateTransfer*> incoming;

    // The thread's own: the transfers in pause, in the order their pauses end
    // (every pause is equally long, so the order of starting it is that order).
    std::deque<UpdateTransfer*> pausing;
    std::vector<UpdateTransfer*> active;
    bool anyEnded = false;
    platform::SocketPoller poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Update)
};
