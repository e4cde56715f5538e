#pragma once

#include "net/TransferFraming.h"
#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class FileReadAhead;

// Sends the update file to the mixer on the accepted connection: its length
// as 4 big-endian bytes, then its bytes in chunks of up to 1024, one chunk
// per 1 ms. Deletes the file after a complete transfer, unless told to keep
// it for further mixers. Nothing is read back. The file is read ahead on a
// thread of its own (FileReadAhead), so a read that stalls holds up neither
// a stop request nor the teardown.
class Update : public juce::Thread
{
public:
    // One send on the connection: the number of bytes it took, or -1.
    using SendFunction = std::function<int (const void* data, int numBytes)>;

    // Sends the given file; with a send function, the bytes go through it
    // instead of straight to the connection. The connection is not owned.
    Update (juce::StreamingSocket* connection, const juce::File& updateFile, SendFunction sendFunction = {});

    // Stops the thread between two chunks. A thread stuck in a send (the
    // mixer stopped reading) is freed by shutting the connection down: the
    // send then fails and the thread ends. The connection is left for its
    // owner to close once this object is gone, so that its number cannot go
    // to another socket while this thread might still send on it; only where
    // the shutdown does not end the send is it closed here.
    ~Update() override;

    // Asks the thread to stop between two chunks and ends a pause at once;
    // does not wait. The destructor does this first.
    void requestStop();

    // Keeps the file after a complete transfer; call before startThread().
    void keepFileAfterSending() noexcept { deleteWhenSent = false; }

    void run() override;

    // -1 while sending; then 0 (sent, or stopped on request; either way the
    // file is deleted unless it is to be kept), 1 (no usable update file),
    // 2 (the length could not be sent) or 3 (the data could not be sent).
    int32_t getResult() const noexcept { return result.load (std::memory_order_acquire); }

    // The file's bytes handed to the connection so far, and the file's length
    // (0 until it is known). Written by this thread; read by the controller's poll.
    juce::int64 getBytesSent() const noexcept { return bytesSent.load (std::memory_order_relaxed); }
    juce::int64 getBytesTotal() const noexcept { return bytesTotal.load (std::memory_order_relaxed); }

    static constexpr int chunkSize = transferFraming::chunkSize;
    static constexpr int pauseMs = transferFraming::pauseUs / 1000;

    static constexpr int32_t noUpdateFile = 1;
    static constexpr int32_t cannotSendLength = 2;
    static constexpr int32_t cannotSendData = 3;

    // How long the destructor lets the thread end by itself before it shuts
    // the connection down, and how long it then waits before closing it.
    static constexpr int stopGraceMs = 50;
    static constexpr int shutdownGraceMs = 100;

    // How many chunks the file is read ahead of the sends, and how long a
    // finished or a stopped transfer waits for the reader to close the file
    // before it deletes it; a reader that is still in a read by then deletes
    // the file itself once it has closed it (FileRemoval).
    static constexpr int chunksAhead = 64;
    static constexpr int readerCloseMs = 1000;
    static constexpr int readerCloseGraceMs = 25;

private:
    int32_t transfer();
    std::shared_ptr<FileReadAhead> startReading();
    int32_t sendFile (FileReadAhead& fileReader, juce::int64 length);
    int32_t sendChunks (FileReadAhead& fileReader, juce::int64 length);
    bool sendAll (const void* data, int numBytes);
    void finish (int32_t code) { result.store (code, std::memory_order_release); }

    // Written once by this thread when it ends; polled by the controller.
    std::atomic<int32_t> result { -1 };
    std::atomic<juce::int64> bytesSent { 0 };
    std::atomic<juce::int64> bytesTotal { 0 };
    juce::StreamingSocket* connection;
    juce::File updateFile;
    SendFunction sendFunction;
    bool deleteWhenSent = true;
    // Paces the chunks; requestStop() cancels it from the controller.
    platform::PrecisePause pause;
    // The reader of the file while one runs; requestStop() cancels it from
    // the controller, under the lock, as this thread sets it.
    std::mutex readerLock;
    std::shared_ptr<FileReadAhead> reader;
    char buffer[chunkSize] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Update)
};
