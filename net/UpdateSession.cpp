/*
 * Runs one network update session: the constructor makes and starts the one sender, start() has
 * the acceptor listen, and the acceptor's thread calls back into startAnnouncing once the port is
 * held and into takeMixer for each mixer. Each mixer's connection goes to the sender, and its
 * transfer number is kept in mixers. poll() builds the status from the announcement, the
 * acceptor's lists and the sender's figures for each number. The stopped flag and the lock keep
 * the acceptor's late callbacks from starting anything once accepting has stopped.
 */
#include "net/UpdateSession.h"

#include "net/Acceptor.h"
#include "net/Initializer.h"
#include "net/Update.h"
#include "platform/Platform.h"

UpdateSession::UpdateSession (std::shared_ptr<const juce::MemoryBlock> image, Initializer& initializerToUse,
                              Options optionsToUse)
    : initializer (initializerToUse), options (optionsToUse)
{
    platform::ignoreBrokenPipe();

    Update::Options sending;
    sending.stallLimitMs = options.stallLimitMs;
    sender = std::make_unique<Update> (std::move (image), sending);
    // The bool from start() is not kept; the sender then ends each transfer at once rather than
    // the session failing.
    sender->start();
}

UpdateSession::~UpdateSession()
{
    // Stopping first sets stopped, so a callback still running on the acceptor's thread starts
    // nothing, and the acceptor goes before the sender it hands mixers to.
    stopAccepting();
    acceptor.reset();

    std::unique_ptr<Broadcast> quiet;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The broadcast is taken out under the lock so no caller sees it half torn down, and
        // destroyed outside it so its teardown holds nobody up.
        quiet = std::move (broadcast);
    }
    quiet.reset();

    // Nobody hands the sender a mixer any more: it ends every transfer and
    // closes every connection as it goes.
    sender.reset();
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

    // Stops a late callback from the acceptor's thread from announcing after stopAccepting().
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

    // The sender numbers transfers from 0 in the order added, and the order of mixers matches it.
    mixers.push_back (sender->add (std::move (connection)));

    // Every mixer is here: nobody else is to be called.
    if ((int) mixers.size() >= options.mixersWanted && broadcast != nullptr)
        broadcast->requestStop();
}

void UpdateSession::stopAccepting()
{
    // This is called outside the lock because the acceptor's thread takes the lock to hand over a
    // mixer.
    if (acceptor != nullptr)
        acceptor->stopAccepting();

    const std::lock_guard<std::mutex> guard (lock);
    stopped = true;

    if (broadcast != nullptr)
        broadcast->requestStop();
}

void UpdateSession::cancelTransfers()
{
    // The sends never wait for a mixer, so this ends stalled ones at once
    // too; the sender's lock is held only for a moment, so a poll() goes on.
    sender->cancelAll();
}

NetResult UpdateSession::waitingResult (size_t mixersSoFar) const
{
    // The count is checked first, so a session with every mixer reports ok even if an announcement
    // fails later.
    if ((int) mixersSoFar >= options.mixersWanted)
        return NetResult::ok;

    if (acceptor != nullptr && acceptor->getResult() == NetResult::cannotListen)
        return NetResult::cannotListen;

    if (broadcast != nullptr && broadcast->getResult() == NetResult::cannotSetUpAnnouncement)
        return NetResult::cannotSetUpAnnouncement;

    if (broadcast != nullptr && broadcast->getResult() == NetResult::cannotAnnounce)
        return NetResult::cannotAnnounce;

    // This reads stopped without locking; it is called only from poll(), which already holds the
    // lock.
    return stopped ? NetResult::cancelled : NetResult::pending;
}

UpdateSession::Status UpdateSession::poll()
{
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

    for (const auto number : mixers)
    {
        const auto sent = sender->getStatus (number);

        Mixer mixer;
        mixer.address = sent.address;
        mixer.bytesSent = sent.bytesSent;
        mixer.bytesTotal = sent.bytesTotal;
        mixer.acceptedMs = sent.startedMs;
        mixer.endedMs = sent.endedMs;
        mixer.result = sent.result;

        const auto running = sent.result == NetResult::pending;
        // An ended transfer reports no quiet time and is never stalled; a pending one idle 16000
        // ms against the default notice of 15000 is stalled.
        mixer.quietMs = running ? sent.idleMs : 0;
        mixer.stalled = running && mixer.quietMs >= options.stallNoticeMs;
        status.mixers.push_back (mixer);
    }

    return status;
}
