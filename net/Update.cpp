#include "net/Update.h"

#include "net/WorkerThreadName.h"

#include <algorithm>
#include <exception>

namespace
{
constexpr juce::int64 largestSendableImage = transferFraming::largestImage;
constexpr juce::int64 lengthFieldSize = transferFraming::lengthFieldSize;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

Update::Update (std::shared_ptr<const juce::MemoryBlock> imageToSend, Options options)
    : juce::Thread (workerThreadName)
    , hasImage (imageToSend != nullptr && (juce::int64) imageToSend->getSize() <= largestSendableImage)
    , image (hasImage ? std::move (imageToSend) : std::make_shared<juce::MemoryBlock>())
    , lengthField (platform::hostToNetwork32 ((uint32_t) image->getSize()))
    , stream { reinterpret_cast<const char*> (&lengthField), static_cast<const char*> (image->getData()),
               lengthFieldSize + (juce::int64) image->getSize() }
    , stallLimit (options.stallLimitMs)
    , send (options.send ? std::move (options.send) : SendFunction (platform::sendWithoutWaiting))
{
    // A mixer that goes away must make a send fail, not end the program.
    platform::ignoreBrokenPipe();
}

Update::Update (std::shared_ptr<const juce::MemoryBlock> imageToSend) : Update (std::move (imageToSend), Options()) {}

Update::~Update()
{
    cancelAll();
    signalThreadShouldExit();
    poller.wake();
    stopThread (-1);
}

bool Update::start()
{
    if (! hasImage || ! poller.isUsable())
        return false;

    running.store (true, std::memory_order_release);
    return startThread();
}

int Update::add (std::unique_ptr<juce::StreamingSocket> connection)
{
    const std::lock_guard<std::mutex> guard (lock);
    transfers.push_back (std::make_unique<UpdateTransfer> (std::move (connection)));
    incoming.push_back (transfers.back().get());
    poller.wake();

    // Without the thread nothing would ever send: the transfer fails here.
    if (! running.load (std::memory_order_acquire))
    {
        transfers.back()->finish (hasImage ? NetResult::cannotSendLength : NetResult::noUpdateFile);
        incoming.pop_back();
    }

    return (int) transfers.size() - 1;
}

std::vector<Update::Status> Update::poll() const
{
    std::vector<Status> statuses;
    const auto count = getCount();
    statuses.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        statuses.push_back (getStatus (i));

    return statuses;
}

Update::Status Update::getStatus (int index) const
{
    const std::lock_guard<std::mutex> guard (lock);
    Status status;

    if (! juce::isPositiveAndBelow (index, (int) transfers.size()))
        return status;

    const auto& transfer = *transfers[(size_t) index];
    // The result first: once it is final, the figures read after it are too.
    status.result = transfer.result.load (std::memory_order_acquire);
    status.address = transfer.address;
    status.bytesSent = transfer.bytesSent.load (std::memory_order_relaxed);
    status.bytesTotal = (juce::int64) image->getSize();
    status.startedMs = transfer.startedMs;
    status.endedMs = transfer.endedMs.load (std::memory_order_relaxed);
    const auto idleUntil = status.result == NetResult::pending ? nowMs() : status.endedMs;
    status.idleMs = juce::jmax (0.0, idleUntil - transfer.lastTakenMs.load (std::memory_order_relaxed));
    return status;
}

int Update::getCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) transfers.size();
}

void Update::cancel (int index)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! juce::isPositiveAndBelow (index, (int) transfers.size()))
            return;
        transfers[(size_t) index]->cancelRequested.store (true, std::memory_order_relaxed);
    }

    cancelsWaiting.store (true, std::memory_order_release);
    poller.wake();
}

void Update::cancelAll()
{
    allCancelled.store (true, std::memory_order_release);
    cancelsWaiting.store (true, std::memory_order_release);
    poller.wake();

    // The thread ends each transfer within one turn of its loop, which never
    // waits for a mixer; only a thread that was never started needs nobody.
    auto anySending = [this]
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::any_of (transfers.begin(), transfers.end(),
                            [] (const auto& t)
                            { return t->result.load (std::memory_order_acquire) == NetResult::pending; });
    };

    while (running.load (std::memory_order_acquire) && isThreadRunning() && anySending())
        juce::Thread::sleep (1);
}

//==============================================================================
void Update::run()
{
    // An exception must not leave transfers that nobody ends: they fail,
    // since nobody asked them to stop.
    auto failed = false;

    try
    {
        serveUntilStopped();
    }
    catch (const std::exception&)
    {
        failed = true;
    }

    endWhatIsLeft (failed);
}

void Update::serveUntilStopped()
{
    platform::SocketPoller::Keys ready;
    platform::keepThreadTimersPrecise();

    while (! threadShouldExit())
    {
        takeNewTransfers();
        applyCancels();
        serveDueTransfers();
        endStalledTransfers();
        forgetEndedTransfers();
        poller.waitUntil (nextWake(), ready);
        serveRoom (ready);
    }
}

void Update::endWhatIsLeft (bool failed)
{
    // Whatever is left, begun or not, ends here with its connection.
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Under the lock: a transfer added from now on fails at once.
        running.store (false, std::memory_order_release);
        active.insert (active.end(), incoming.begin(), incoming.end());
        incoming.clear();
    }

    for (auto* transfer : active)
    {
        if (transfer->ended)
            continue;

        if (failed)
            fail (*transfer);
        else
            stopOnRequest (*transfer);
    }
}

void Update::takeNewTransfers()
{
    std::vector<UpdateTransfer*> taken;

    {
        const std::lock_guard<std::mutex> guard (lock);
        taken.swap (incoming);
    }

    for (auto* transfer : taken)
    {
        active.push_back (transfer);
        begin (*transfer);
    }
}

void Update::begin (UpdateTransfer& transfer)
{
    // A cancel made before the thread took the transfer over may have been
    // applied to the others already: its own flag still says so.
    if (allCancelled.load (std::memory_order_acquire) || transfer.cancelRequested.load (std::memory_order_relaxed))
    {
        stopOnRequest (transfer);
        return;
    }

    if (transfer.connection == nullptr || ! transfer.connection->isConnected()
        || ! platform::stopBlockingOnSocket (transfer.handle))
    {
        fail (transfer);
        return;
    }

    transfer.unitEnd = lengthFieldSize;
    sendUnit (transfer);
}

void Update::applyCancels()
{
    if (! cancelsWaiting.exchange (false, std::memory_order_acq_rel))
        return;

    const auto everything = allCancelled.load (std::memory_order_acquire);

    for (auto* transfer : active)
        if (! transfer->ended && (everything || transfer->cancelRequested.load (std::memory_order_relaxed)))
            stopOnRequest (*transfer);
}

void Update::forgetEndedTransfers()
{
    if (! anyEnded)
        return;

    // Their status stays in the list of all transfers.
    active.erase (std::remove_if (active.begin(), active.end(), [] (UpdateTransfer* t) { return t->ended; }), active.end());
    anyEnded = false;
}

void Update::serveDueTransfers()
{
    auto now = Clock::now();

    // Each transfer at most once per call: with more mixers than one pause
    // can serve, everyone is due again by the end of a round, and the loop
    // must still return for cancels, new mixers and room to be seen to.
    for (auto waiting = pausing.size(); waiting > 0 && ! pausing.empty(); --waiting)
    {
        auto* transfer = pausing.front();

        if (transfer->ended)
        {
            pausing.pop_front();
            continue;
        }

        // The pause is never cut short; the poller sleeps until it ends.
        if (transfer->pauseEnds > now)
            break;

        pausing.pop_front();
        advance (*transfer);
        now = Clock::now();
    }
}

void Update::endStalledTransfers()
{
    if (stallLimit.count() <= 0)
        return;

    // Only a mixer that has no room is waited for; one in its pause took
    // bytes a pause ago.
    const auto now = Clock::now();

    for (auto* transfer : active)
        if (! transfer->ended && transfer->watched && now - transfer->lastTaken >= stallLimit)
            finish (*transfer, NetResult::stalled);
}

Update::Clock::time_point Update::nextWake() const
{
    auto next = Clock::time_point::max();

    if (! pausing.empty())
        next = pausing.front()->pauseEnds;

    if (stallLimit.count() > 0)
        for (const auto* transfer : active)
            if (! transfer->ended && transfer->watched)
                next = std::min (next, transfer->lastTaken + stallLimit);

    return next;
}

void Update::serveRoom (const platform::SocketPoller::Keys& ready)
{
    for (const auto key : ready)
    {
        auto* transfer = reinterpret_cast<UpdateTransfer*> ((uintptr_t) key);

        if (transfer->ended || ! transfer->watched)
            continue;

        poller.unwatch (transfer->handle);
        transfer->watched = false;
        sendUnit (*transfer);
    }
}

void Update::advance (UpdateTransfer& transfer)
{
    // The pause after the last chunk has passed: the mixer has it all.
    if (transfer.position == stream.size)
    {
        finish (transfer, NetResult::ok);
        return;
    }

    transfer.unitEnd = juce::jmin (transfer.position + chunkSize, stream.size);
    sendUnit (transfer);
}

void Update::sendUnit (UpdateTransfer& transfer)
{
    switch (transfer.sendUnit (send, stream))
    {
        case UpdateTransfer::Sent::failed:
            fail (transfer);
            return;

        case UpdateTransfer::Sent::noRoom:
            // The rest goes when the poller says there is room.
            transfer.watched = poller.watch (transfer.handle, transfer.key());
            if (! transfer.watched)
                fail (transfer);
            return;

        case UpdateTransfer::Sent::whole:
            break;
    }

    // The first chunk follows the length at once; every chunk is followed by
    // the pause, the last one too (and so is the length of an empty image).
    if (transfer.position == lengthFieldSize && stream.size > lengthFieldSize)
    {
        advance (transfer);
        return;
    }

    transfer.pauseEnds = Clock::now() + std::chrono::microseconds (pauseUs);
    pausing.push_back (&transfer);
}

void Update::stopOnRequest (UpdateTransfer& transfer) { finish (transfer, transfer.resultWhenStopped (stream)); }

void Update::fail (UpdateTransfer& transfer) { finish (transfer, transfer.resultWhenFailed()); }

void Update::finish (UpdateTransfer& transfer, NetResult result)
{
    if (transfer.watched)
        poller.unwatch (transfer.handle);

    transfer.watched = false;
    anyEnded = true;
    transfer.finish (result);
}
