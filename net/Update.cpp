#include "net/Update.h"

#include "firmware/FileRemoval.h"
#include "net/FileReadAhead.h"
#include "net/WorkerThreadName.h"
#include "platform/Platform.h"

#include <exception>
#include <memory>

Update::Update (juce::StreamingSocket* connectionToUse, const juce::File& fileToSend, SendFunction sendFunctionToUse)
    : juce::Thread (workerThreadName)
    , connection (connectionToUse)
    , updateFile (fileToSend)
    , sendFunction (std::move (sendFunctionToUse))
{
    // A mixer that goes away mid-transfer must make the send fail, not end
    // the program.
    platform::ignoreBrokenPipe();

    if (! sendFunction)
        sendFunction = [this] (const void* data, int numBytes)
        { return connection != nullptr ? connection->write (data, numBytes) : -1; };
}

Update::~Update()
{
    requestStop();

    if (! waitForThreadToExit (stopGraceMs) && connection != nullptr)
    {
        platform::shutdownSocket (connection->getRawSocketHandle());

        // Where shutting down does not end a blocked send, closing does. The
        // socket is shut down by then, so a send that still follows fails.
        if (! waitForThreadToExit (shutdownGraceMs))
            connection->close();
    }

    waitForThreadToExit (-1);
}

void Update::requestStop()
{
    signalThreadShouldExit();
    pause.cancel();

    const std::lock_guard<std::mutex> guard (readerLock);
    if (reader != nullptr)
        reader->cancel();
}

std::shared_ptr<FileReadAhead> Update::startReading()
{
    auto started = FileReadAhead::start (updateFile, chunkSize, chunksAhead);

    // A stop request that came before the reader was known has not reached it.
    const std::lock_guard<std::mutex> guard (readerLock);
    reader = started;
    if (threadShouldExit())
        reader->cancel();

    return started;
}

void Update::run()
{
    // An exception must not end the thread without a result, which the
    // controller would wait for in vain.
    try
    {
        finish (transfer());
    }
    catch (const std::exception&)
    {
        finish (cannotSendData);
    }
}

int32_t Update::transfer()
{
    if (! updateFile.existsAsFile())
        return noUpdateFile;

    const auto length = updateFile.getSize();
    if (length > transferFraming::largestImage)
        return noUpdateFile;

    // The file is read on a thread of its own, so that a read that stalls
    // holds up neither a stop request nor this object's teardown.
    const auto fileReader = startReading();
    const auto code = sendFile (*fileReader, length);

    // Whatever the outcome, the reader stops. The file goes once the reader
    // has closed it (Windows deletes no open file): after a short wait here,
    // or else by the reader itself when a stalled read returns at last.
    fileReader->cancel();
    if (code == 0 && deleteWhenSent)
    {
        fileReader->waitUntilClosed (threadShouldExit() ? readerCloseGraceMs : readerCloseMs);
        FileRemoval::remove (updateFile);
    }

    return code;
}

int32_t Update::sendFile (FileReadAhead& fileReader, juce::int64 length)
{
    const auto opening = fileReader.waitUntilOpened();

    if (opening == FileReadAhead::Opening::failed)
        return noUpdateFile;

    if (opening == FileReadAhead::Opening::cancelled)
        return 0;

    bytesTotal.store (length, std::memory_order_relaxed);
    const auto lengthField = platform::hostToNetwork32 ((uint32_t) length);

    if (! sendAll (&lengthField, (int) sizeof (lengthField)))
        return cannotSendLength;

    return sendChunks (fileReader, length);
}

int32_t Update::sendChunks (FileReadAhead& fileReader, juce::int64 length)
{
    juce::int64 sent = 0;
    int bytesRead = 0;

    do
    {
        if (threadShouldExit())
            return 0;

        bytesRead = fileReader.takeChunk (buffer);

        // Only a stop request ends the wait for a chunk early.
        if (bytesRead < 0)
            return 0;

        if (! sendAll (buffer, bytesRead))
            return cannotSendData;

        sent += bytesRead;
        bytesSent.store (sent, std::memory_order_relaxed);

        // At least the full pause after every chunk, however precise the
        // timer: a cancel ends it early, and the loop's check then stops.
        pause.pause (pauseMs * 1000);
    } while (bytesRead == chunkSize);

    // A file that shrank while it was read would leave the mixer waiting for
    // bytes that were promised in the length.
    return sent == length ? 0 : cannotSendData;
}

bool Update::sendAll (const void* data, int numBytes)
{
    auto* next = static_cast<const char*> (data);
    auto remaining = numBytes;

    // One send even for no bytes; TCP may take fewer bytes than offered, so
    // go on until all are taken. No progress counts as a failure.
    do
    {
        const auto taken = sendFunction (next, remaining);

        if (taken < 0 || (taken == 0 && remaining > 0))
            return false;

        next += taken;
        remaining -= taken;
    } while (remaining > 0);

    return true;
}
