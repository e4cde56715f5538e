/*
 * Carries out one transfer's steps on the shared stream. The stream is the length field followed
 * by the image. This file sends the current unit without waiting, picks the result when the
 * transfer is stopped or fails, and publishes its end.
 */
#include "net/UpdateTransfer.h"

namespace
{
constexpr juce::int64 lengthFieldSize = transferFraming::lengthFieldSize;
} // namespace

const char* UpdateTransfer::Stream::bytesAt (juce::int64 position) const
{
    // With the 4-byte length field, position 2 reads lengthField+2 and position 10 reads image+6.
    return position < lengthFieldSize ? lengthField + position : image + (position - lengthFieldSize);
}

UpdateTransfer::UpdateTransfer (std::unique_ptr<juce::StreamingSocket> accepted)
    : connection (std::move (accepted))
    , handle (connection != nullptr ? connection->getRawSocketHandle() : -1)
    , address (connection != nullptr ? connection->getHostName() : juce::String())
{
}

UpdateTransfer::Sent UpdateTransfer::sendUnit (const SendFunction& send, const Stream& stream)
{
    while (position < unitEnd)
    {
        // Only the rest of the unit is offered, so no send runs into the next chunk before its
        // pause.
        const auto taken = send (handle, stream.bytesAt (position), (int) (unitEnd - position));

        if (taken < 0)
            return Sent::failed;

        if (taken == 0)
            return Sent::noRoom;

        position += juce::jmin ((juce::int64) taken, unitEnd - position);
        lastTaken = Clock::now();
        // The length field is not counted: position 3 gives 0, and 1028 gives 1024.
        bytesSent.store (juce::jmax ((juce::int64) 0, position - lengthFieldSize), std::memory_order_relaxed);
        lastTakenMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
    }

    return Sent::whole;
}

NetResult UpdateTransfer::resultWhenStopped (const Stream& stream) const
{
    return position == stream.size ? NetResult::ok : NetResult::cancelled;
}

NetResult UpdateTransfer::resultWhenFailed() const
{
    return position < lengthFieldSize ? NetResult::cannotSendLength : NetResult::cannotSendData;
}

void UpdateTransfer::finish (NetResult transferResult)
{
    ended = true;
    connection.reset();
    endedMs.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
    // The result is stored last, with release, so a reader that sees it also sees endedMs.
    result.store (transferResult, std::memory_order_release);
}
