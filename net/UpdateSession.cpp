#include "net/UpdateSession.h"

#include "net/Acceptor.h"
#include "net/FleetSender.h"
#include "net/Initializer.h"
#include "net/Update.h"
#include "platform/Platform.h"

#include <algorithm>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

// Waits until none of the transfers runs any more, or the time is up.
template <typename Transfers>
void waitForEnd (const Transfers& transfers, int timeoutMs)
{
    const auto giveUpAt = now() + timeoutMs;

    while (now() < giveUpAt
           && std::any_of (transfers.begin(), transfers.end(), [] (const auto& transfer) { return ! transfer->hasEnded(); }))
        juce::Thread::sleep (1);
}
} // namespace

// One mixer's transfer, whichever way it is sent: the seam between the
// session's rules (progress, stall, cancel, results) and the sending. Shared
// between the session's list and a cancel in progress, so that whichever
// lets go last ends it.
struct UpdateSession::Transfer
{
    virtual ~Transfer() = default;

    virtual bool hasEnded() const = 0;
    virtual juce::int64 getBytesSent() const = 0;
    virtual juce::int64 getBytesTotal() const = 0;

    // pending while sending; ok only once the whole image is sent; cancelled
    // for one stopped on request short of the end.
    virtual NetResult getResult() const = 0;

    // Asks the transfer to end; does not wait.
    virtual void requestStop() = 0;

    // Ends a send blocked on a mixer that stopped reading: it fails.
    virtual void freeStuckSend() = 0;

    // Where freeing a blocked send is not enough, closing the connection is.
    virtual void closeConnection() = 0;
};

// A transfer on a thread of its own: the connection and the Update on it.
// The connection is closed only after the sender has ended.
struct UpdateSession::ThreadTransfer : Transfer
{
    ThreadTransfer (std::unique_ptr<juce::StreamingSocket> socket, const juce::File& file, bool deleteWhenSent)
        : connection (std::move (socket)), update (std::make_unique<Update> (connection.get(), file))
    {
        if (! deleteWhenSent)
            update->keepFileAfterSending();

        update->startThread();
    }

    ~ThreadTransfer() override
    {
        // The sender goes first: it writes to the connection until it ends.
        update.reset();
        connection.reset();
    }

    bool hasEnded() const override { return update->getResult() != -1; }
    juce::int64 getBytesSent() const override { return update->getBytesSent(); }
    juce::int64 getBytesTotal() const override { return update->getBytesTotal(); }
    void requestStop() override { update->requestStop(); }
    void freeStuckSend() override { platform::shutdownSocket (connection->getRawSocketHandle()); }
    void closeConnection() override { connection->close(); }

    NetResult getResult() const override
    {
        switch (update->getResult())
        {
            case -1:
                return NetResult::pending;
            case 0:
                // A transfer stopped on request also ends with 0, short of the end.
                return getBytesSent() == getBytesTotal() && getBytesTotal() > 0 ? NetResult::ok : NetResult::cancelled;
            case Update::noUpdateFile:
                return NetResult::noUpdateFile;
            case Update::cannotSendLength:
                return NetResult::cannotSendLength;
            default:
                return NetResult::cannotSendData;
        }
    }

    std::unique_ptr<juce::StreamingSocket> connection;
    std::unique_ptr<Update> update;
};

// A transfer served by the session's one sender, which owns the connection
// and closes it when the transfer ends. Its sends never block, so a stop
// ends it within a pause or so: there is never a stuck send to free.
struct UpdateSession::FleetTransfer : Transfer
{
    FleetTransfer (FleetSender& senderToUse, std::unique_ptr<juce::StreamingSocket> connection)
        : sender (senderToUse), number (sender.add (std::move (connection)))
    {
    }

    bool hasEnded() const override { return status().result != FleetSender::Result::sending; }
    juce::int64 getBytesSent() const override { return status().bytesSent; }
    juce::int64 getBytesTotal() const override { return status().bytesTotal; }
    void requestStop() override { sender.cancel (number); }
    void freeStuckSend() override {}
    void closeConnection() override {}

    NetResult getResult() const override
    {
        switch (status().result)
        {
            case FleetSender::Result::sending:
                return NetResult::pending;
            case FleetSender::Result::sent:
                return NetResult::ok;
            case FleetSender::Result::noImage:
                return NetResult::noUpdateFile;
            case FleetSender::Result::lengthNotSent:
                return NetResult::cannotSendLength;
            case FleetSender::Result::dataNotSent:
                return NetResult::cannotSendData;
            case FleetSender::Result::cancelled:
                return NetResult::cancelled;
        }
        return NetResult::cannotSendData;
    }

    FleetSender::Status status() const { return sender.getStatus (number); }

    FleetSender& sender;
    const int number;
};

// What the session keeps of one mixer, also after its transfer is released.
struct UpdateSession::Entry
{
    std::shared_ptr<Transfer> transfer; // null once released
    Mixer shown;
    double lastProgressMs = 0;
    double cutMs = 0; // when the transfer was ended for a stall; 0: not
    bool cancelled = false;
};

UpdateSession::UpdateSession (const juce::File& fileToSend, Initializer& initializerToUse, Options optionsToUse)
    : updateFile (fileToSend), initializer (initializerToUse), options (optionsToUse)
{
    platform::ignoreBrokenPipe();
}

UpdateSession::~UpdateSession()
{
    stopAccepting();
    acceptor.reset();

    std::unique_ptr<Broadcast> quiet;
    {
        const std::lock_guard<std::mutex> guard (lock);
        quiet = std::move (broadcast);
    }
    quiet.reset();

    cancelTransfers();

    const std::lock_guard<std::mutex> guard (lock);
    // The one sender outlives the transfers it serves.
    mixers.clear();
    fleet.reset();
}

void UpdateSession::start()
{
    // Listen first: a mixer that answers the first announcement at once must
    // find the port open.
    acceptor = std::make_unique<Acceptor> (
        options.mixersWanted, AnnouncedNetworks::of (initializer), [this] { startAnnouncing(); },
        [this] (std::unique_ptr<juce::StreamingSocket> connection) { takeMixer (std::move (connection)); });
    acceptor->startThread();
}

bool UpdateSession::isListening() const { return acceptor != nullptr && acceptor->isListening(); }

void UpdateSession::startAnnouncing()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (stopped)
        return;

    broadcast = std::make_unique<Broadcast> (&initializer);
    broadcast->startThread();
}

void UpdateSession::takeMixer (std::unique_ptr<juce::StreamingSocket> connection)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (stopped)
        return;

    auto entry = std::make_unique<Entry>();
    entry->shown.address = connection->getHostName();
    entry->shown.acceptedMs = now();
    entry->lastProgressMs = entry->shown.acceptedMs;
    entry->transfer = startTransfer (std::move (connection));
    mixers.push_back (std::move (entry));

    // Every mixer is here: nobody else is to be called.
    if ((int) mixers.size() >= options.mixersWanted && broadcast != nullptr)
        broadcast->requestStop();
}

std::shared_ptr<UpdateSession::Transfer> UpdateSession::startTransfer (std::unique_ptr<juce::StreamingSocket> connection)
{
    if (! options.oneSenderForAll)
        return std::make_shared<ThreadTransfer> (std::move (connection), updateFile, options.deleteFileWhenSent);

    // The file is read when the first mixer comes, as a transfer of its own
    // would; without an image every transfer ends as noUpdateFile.
    if (fleet == nullptr)
    {
        fleet = std::make_unique<FleetSender> (FleetSender::readImage (updateFile));
        fleet->start();
    }

    return std::make_shared<FleetTransfer> (*fleet, std::move (connection));
}

void UpdateSession::stopAccepting()
{
    if (acceptor != nullptr)
        acceptor->stopAccepting();

    const std::lock_guard<std::mutex> guard (lock);
    stopped = true;

    if (broadcast != nullptr)
        broadcast->requestStop();
}

std::vector<std::shared_ptr<UpdateSession::Transfer>> UpdateSession::runningTransfers()
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<std::shared_ptr<Transfer>> running;

    for (auto& entry : mixers)
    {
        if (entry->transfer == nullptr || entry->transfer->hasEnded())
            continue;

        entry->cancelled = true;
        entry->transfer->requestStop();
        running.push_back (entry->transfer);
    }

    return running;
}

void UpdateSession::cancelTransfers()
{
    // Every transfer between two chunks ends at once. One stuck in a send to
    // a mixer that stopped reading is freed the way Update's own teardown
    // frees it (shut down, then closed where that is not enough), for all of
    // them together rather than one grace period after another, and without
    // the lock, so that a poll() meanwhile goes on.
    auto running = runningTransfers();

    waitForEnd (running, Update::stopGraceMs);
    for (auto& transfer : running)
        if (! transfer->hasEnded())
            transfer->freeStuckSend();

    waitForEnd (running, Update::shutdownGraceMs);
    for (auto& transfer : running)
        if (! transfer->hasEnded())
            transfer->closeConnection();
}

void UpdateSession::endStalledTransfer (Entry& entry, double nowMs)
{
    if (entry.cutMs == 0)
    {
        entry.cutMs = nowMs;
        entry.transfer->requestStop();
        entry.transfer->freeStuckSend();
    }
    else if (nowMs - entry.cutMs > Update::shutdownGraceMs)
    {
        entry.transfer->closeConnection();
    }
}

NetResult UpdateSession::waitingResult (size_t mixersSoFar) const
{
    if ((int) mixersSoFar >= options.mixersWanted)
        return NetResult::ok;

    if (acceptor != nullptr && acceptor->getResult() == NetResult::cannotListen)
        return NetResult::cannotListen;

    if (broadcast != nullptr && broadcast->getResult() == NetResult::cannotSetUpAnnouncement)
        return NetResult::cannotSetUpAnnouncement;

    if (broadcast != nullptr && broadcast->getResult() == NetResult::cannotAnnounce)
        return NetResult::cannotAnnounce;

    return stopped ? NetResult::cancelled : NetResult::pending;
}

UpdateSession::Status UpdateSession::poll()
{
    const auto nowMs = now();
    const std::lock_guard<std::mutex> guard (lock);

    Status status;
    status.waiting = waitingResult (mixers.size());
    if (broadcast != nullptr)
        lastAdapters = broadcast->getAdapters();
    status.adapters = lastAdapters;
    if (acceptor != nullptr)
    {
        status.leftAddresses = acceptor->getLeftAddresses();
        status.refusedAddresses = acceptor->getRefusedAddresses();
    }

    for (auto& entry : mixers)
    {
        auto& shown = entry->shown;

        if (entry->transfer != nullptr)
        {
            // The end first: once it is in, the counts read after it are final.
            const auto ended = entry->transfer->hasEnded();
            const auto sent = entry->transfer->getBytesSent();

            if (sent != shown.bytesSent)
                entry->lastProgressMs = nowMs;

            shown.bytesSent = sent;
            shown.bytesTotal = entry->transfer->getBytesTotal();

            if (ended)
            {
                shown.result = entry->transfer->getResult();
                if (shown.result != NetResult::ok)
                    shown.result = entry->cutMs > 0 ? NetResult::stalled
                                                    : (entry->cancelled ? NetResult::cancelled : shown.result);
                shown.endedMs = nowMs;
                entry->transfer.reset();

                // A transfer of its own deletes the file itself; the one
                // sender never opens it again after reading it.
                if (options.oneSenderForAll && options.deleteFileWhenSent && shown.result == NetResult::ok)
                    updateFile.deleteFile();
            }
            else if (options.stallLimitMs > 0 && nowMs - entry->lastProgressMs >= options.stallLimitMs)
            {
                endStalledTransfer (*entry, nowMs);
            }
        }

        const auto running = entry->transfer != nullptr;
        shown.quietMs = running ? nowMs - entry->lastProgressMs : 0;
        shown.stalled = running && shown.quietMs >= options.stallNoticeMs;
        status.mixers.push_back (shown);
    }

    return status;
}
