/*
 * Sends one image to many sockets from a single thread, as a length field followed by the image,
 * in paced chunks. Each connection keeps its position in that combined stream. sendUpTo moves it
 * forward with sends that do not wait, and waits on the socket only when it has no room. sendToAll
 * first sends each connection's opening chunk. It then cycles a queue where each connection sleeps
 * out a pause, sends its next chunk and rejoins the back. At the end it counts the connections
 * that reached the end of the stream and closes every socket.
 */
#include "BareSender.h"

#include "net/TransferFraming.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

struct Connection
{
    juce::StreamingSocket* socket = nullptr;
    // Positions below the field's size fall in the length field. At or above it, the image offset
    // is position minus the field's size.
    juce::int64 position = 0; // in the stream: the length field, then the image
    Clock::time_point pauseEnds;
    bool failed = false;
};

// Hands [position, end) of the stream to the connection; false when it failed.
bool sendUpTo (Connection& c, juce::int64 end, const char* lengthField, const juce::MemoryBlock& image)
{
    constexpr juce::int64 lengthSize = transferFraming::lengthFieldSize;

    while (c.position < end)
    {
        // A single send never spans both the field and the image. If the field was partly sent,
        // the next send finishes only the field, and the following iteration starts the image at
        // offset 0.
        const auto inLength = c.position < lengthSize;
        const auto* bytes = inLength ? lengthField + c.position
                                     : static_cast<const char*> (image.getData()) + (c.position - lengthSize);
        const auto upTo = inLength ? lengthSize : end;
        const auto taken = platform::sendWithoutWaiting (c.socket->getRawSocketHandle(), bytes, (int) (upTo - c.position));

        if (taken < 0)
            return false;

        // Zero bytes taken means the socket had no room. The loop waits up to 10 s for it to
        // become writable, then fails the connection.
        if (taken == 0)
        {
            if (c.socket->waitUntilReady (false, 10000) != 1)
                return false;
            continue;
        }

        c.position += taken;
    }

    return true;
}
} // namespace

int BareSender::sendToAll (const juce::MemoryBlock& image, std::vector<std::unique_ptr<juce::StreamingSocket>>& sockets)
{
    constexpr juce::int64 lengthSize = transferFraming::lengthFieldSize;
    const auto streamSize = lengthSize + (juce::int64) image.getSize();
    // Converted to network byte order. lengthBytes points into this local, so it is valid only
    // during this call.
    const auto lengthField = platform::hostToNetwork32 ((uint32_t) image.getSize());
    const auto* lengthBytes = reinterpret_cast<const char*> (&lengthField);
    const auto pause = std::chrono::microseconds (transferFraming::pauseUs);

    platform::keepThreadTimersPrecise();

    // The vector is sized once and never resized, so the pointers held in pausing stay valid.
    std::vector<Connection> connections (sockets.size());
    std::deque<Connection*> pausing;

    for (size_t i = 0; i < sockets.size(); ++i)
    {
        auto& c = connections[i];
        c.socket = sockets[i].get();
        c.failed = ! platform::stopBlockingOnSocket (c.socket->getRawSocketHandle())
                   || ! sendUpTo (c, std::min (streamSize, lengthSize + transferFraming::chunkSize), lengthBytes, image);
        c.pauseEnds = Clock::now() + pause;
        if (! c.failed)
            pausing.push_back (&c);
    }

    while (! pausing.empty())
    {
        auto& c = *pausing.front();
        pausing.pop_front();

        // Every pause has the same length and joins the back of the queue when it starts. The
        // front therefore always ends first, and connections are served in order.
        if (c.pauseEnds > Clock::now())
            std::this_thread::sleep_until (c.pauseEnds);

        // A finished connection still waits out its last pause before it leaves the queue.
        if (c.position == streamSize)
            continue;

        c.failed = ! sendUpTo (c, std::min (streamSize, c.position + transferFraming::chunkSize), lengthBytes, image);
        c.pauseEnds = Clock::now() + pause;
        if (! c.failed)
            pausing.push_back (&c);
    }

    int whole = 0;
    for (auto& c : connections)
        whole += c.position == streamSize && ! c.failed ? 1 : 0;

    // Clearing destroys the socket owners, which closes every connection, failed ones included.
    sockets.clear();
    return whole;
}
