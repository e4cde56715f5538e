#include "net/FleetServer.h"

#include "net/Listener.h"
#include "platform/Platform.h"

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

struct FleetServer::Mixer
{
    std::unique_ptr<juce::StreamingSocket> connection;
    std::unique_ptr<Update> update;
    juce::String address;
    double acceptedMs = 0;

    // What the Update said when its transfer had ended and it was let go,
    // with the time the controller noticed.
    int32_t finalResult = -1;
    juce::int64 finalBytesSent = 0;
    double endedMs = 0;
};

FleetServer::FleetServer (const juce::File& imageToSend, int mixersToServe)
    : juce::Thread ("ZRV417KLV_UPDATE")
    , image (imageToSend)
    , imageSize (imageToSend.getSize())
    , mixersWanted (juce::jmax (1, mixersToServe))
{
    platform::ignoreBrokenPipe();
}

FleetServer::~FleetServer()
{
    stopAccepting();
    // The shut-down socket has ended the accept, or does within one slice.
    stopThread (-1);
    cancelTransfers();

    const std::lock_guard<std::mutex> guard (lock);
    listenSocket.reset();
    mixers.clear();
}

void FleetServer::run()
{
    if (const auto failure = openListeningSocket(); failure != 0)
    {
        finish (failure);
        return;
    }

    while (acceptOne())
    {
    }

    closeListeningSocket();
    finish (0);
}

int32_t FleetServer::openListeningSocket()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (closing)
        return 0;

    listenSocket = std::make_unique<juce::StreamingSocket>();
    if (! listenSocket->createListener (::Listener::listenPort))
        return cannotListen;

    listening.store (true, std::memory_order_release);
    return 0;
}

bool FleetServer::acceptOne()
{
    juce::StreamingSocket* listening = nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closing || listenSocket == nullptr)
            return false;
        listening = listenSocket.get();
    }

    // Only this thread closes the socket, once it stops accepting; others
    // merely shut it down, which ends the wait below.
    std::unique_ptr<juce::StreamingSocket> accepted (waitForMixer (*listening));

    const std::lock_guard<std::mutex> guard (lock);

    // A mixer accepted just as the server was stopped is never served: its
    // connection ends here.
    if (closing)
        return false;

    if (accepted == nullptr || ! accepted->isConnected())
        return true;

    auto mixer = std::make_unique<Mixer>();
    mixer->address = accepted->getHostName();
    mixer->acceptedMs = now();
    mixer->connection = std::move (accepted);

    mixer->update = std::make_unique<Update> (mixer->connection.get(), nullptr, image);
    mixer->update->keepFileAfterSending();
    mixer->update->startThread();
    mixers.push_back (std::move (mixer));

    if ((int) mixers.size() < mixersWanted)
        return true;

    // Enough mixers: no further one may connect.
    closing = true;
    return false;
}

juce::StreamingSocket* FleetServer::waitForMixer (juce::StreamingSocket& listening)
{
    for (;;)
    {
        const auto ready = listening.waitUntilReady (true, ::Listener::acceptSliceMs);

        if (ready > 0)
            if (auto* accepted = listening.waitForNextConnection(); accepted != nullptr)
                return accepted;

        // Where shutting the socket down does not wake the wait, the flag
        // ends it within a slice.
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (closing)
                return nullptr;
        }

        // An accept that fails (no descriptor left, a connection reset while
        // queued) is tried again, but not in a busy loop.
        if (ready != 0)
            juce::Thread::sleep (::Listener::acceptSliceMs);
    }
}

void FleetServer::closeListeningSocket()
{
    const std::lock_guard<std::mutex> guard (lock);

    // Shut down first: the framework's close of a listening socket would
    // connect to it, and that connection would only wait to be refused.
    // Mixers still queued are refused with it.
    if (listenSocket != nullptr)
        platform::shutdownSocket (listenSocket->getRawSocketHandle());

    listenSocket.reset();
}

void FleetServer::stopAccepting()
{
    const std::lock_guard<std::mutex> guard (lock);
    closing = true;

    // Not closed here: this thread may still wait on it, and a closed
    // socket's number may go to another one meanwhile. The thread closes it
    // as it ends.
    if (listenSocket != nullptr)
        platform::shutdownSocket (listenSocket->getRawSocketHandle());
}

void FleetServer::cancelTransfers()
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& mixer : mixers)
        if (mixer->update != nullptr)
            mixer->update->requestStop();

    // Every transfer between two chunks ends at once. One stuck in a send to
    // a mixer that stopped reading is freed the way Update's own teardown
    // frees it (shut down, then closed where that is not enough), for all of
    // them together rather than one grace period after another.
    auto running = [this]
    {
        std::vector<Mixer*> stuck;
        for (auto& mixer : mixers)
            if (mixer->update != nullptr && mixer->update->getResult() == -1)
                stuck.push_back (mixer.get());
        return stuck;
    };

    auto waitForTransfers = [&running] (int graceMs)
    {
        const auto giveUpAt = now() + graceMs;
        while (! running().empty() && now() < giveUpAt)
            juce::Thread::sleep (1);
    };

    waitForTransfers (Update::stopGraceMs);
    for (auto* mixer : running())
        platform::shutdownSocket (mixer->connection->getRawSocketHandle());

    waitForTransfers (Update::shutdownGraceMs);
    for (auto* mixer : running())
        mixer->connection->close();

    for (auto& mixer : mixers)
        release (*mixer);
}

void FleetServer::release (Mixer& mixer)
{
    if (mixer.update == nullptr)
        return;

    // The connection goes only after the thread that writes to it.
    mixer.update->waitForThreadToExit (-1);
    mixer.finalResult = mixer.update->getResult();
    mixer.finalBytesSent = mixer.update->getBytesSent();
    mixer.endedMs = now();
    mixer.update.reset();
    mixer.connection.reset();
}

std::vector<FleetServer::MixerStatus> FleetServer::poll()
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<MixerStatus> statuses;

    for (auto& mixer : mixers)
    {
        if (mixer->update != nullptr && mixer->update->getResult() != -1)
            release (*mixer);

        const auto running = mixer->update != nullptr;
        MixerStatus status;
        status.address = mixer->address;
        status.imageBytesSent = running ? mixer->update->getBytesSent() : mixer->finalBytesSent;
        status.acceptedMs = mixer->acceptedMs;
        status.endedMs = running ? 0 : mixer->endedMs;
        status.result = running ? -1 : mixer->finalResult;
        statuses.push_back (status);
    }

    return statuses;
}
