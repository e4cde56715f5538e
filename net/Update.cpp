#include "net/Update.h"

#include "platform/Platform.h"

#include <exception>
#include <memory>

namespace
{
// The length field has 32 bits; a longer file cannot be described to the mixer.
constexpr juce::int64 largestSendableFile = 0xFFFFFFFFLL;
} // namespace

Update::Update (juce::StreamingSocket* connectionToUse, Initializer* initializerToUse, const juce::File& fileToSend,
                SendFunction sendFunctionToUse)
    : juce::Thread ("ZRV417KLV_UPDATE")
    , initializer (initializerToUse)
    , connection (connectionToUse)
    , updateFile (fileToSend)
    , sendFunction (std::move (sendFunctionToUse))
{
    juce::ignoreUnused (initializer);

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
    auto stream = std::make_unique<juce::FileInputStream> (updateFile);

    if (stream->failedToOpen() || length > largestSendableFile)
        return noUpdateFile;

    bytesTotal.store (length, std::memory_order_relaxed);
    const auto lengthField = platform::hostToNetwork32 ((uint32_t) length);

    if (! sendAll (&lengthField, (int) sizeof (lengthField)))
        return cannotSendLength;

    const auto code = sendChunks (*stream, length);
    stream.reset();

    if (code == 0 && deleteWhenSent)
        updateFile.deleteFile();

    return code;
}

int32_t Update::sendChunks (juce::InputStream& stream, juce::int64 length)
{
    juce::int64 sent = 0;
    int bytesRead = 0;

    do
    {
        if (threadShouldExit())
            return 0;

        bytesRead = juce::jmax (0, stream.read (buffer, chunkSize));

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
