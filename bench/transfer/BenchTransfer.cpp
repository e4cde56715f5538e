// bench-transfer: measures the mixer link where timing is the point.
//
//   pacing_efficiency    data chunks x 1 ms / measured time of an 8 MiB transfer
//                        to one reader that keeps up, the window's case (goal
//                        >= 0.97; under Wine, where the Windows build's figure
//                        is taken, >= 0.9)
//   announce_period_ms   mean interval of 50 announcement passes (goal 100 +- 5)
//   cancel_latency_ms    worst time to cancel a transfer whose mixer stopped
//                        reading and destroy the sender, over several rounds
//                        (goal <= 200)
//
// It moves itself into a network namespace of its own first and refuses to
// run where it cannot (see tests/support/netns/PrivateNetwork.h).

#include "net/Broadcast.h"
#include "net/Initializer.h"
#include "net/Update.h"

#include "../../tests/support/netns/PrivateNetwork.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr int transferSize = 8 * 1024 * 1024;

struct Connection
{
    std::unique_ptr<juce::StreamingSocket> pc;
    std::unique_ptr<juce::StreamingSocket> mixer;
};

Connection connectOnLoopback()
{
    Connection pair;
    juce::StreamingSocket listener;
    if (! listener.createListener (0, "127.0.0.1"))
        return pair;

    pair.mixer = std::make_unique<juce::StreamingSocket>();
    if (! pair.mixer->connect ("127.0.0.1", listener.getBoundPort(), 1000))
        return {};

    pair.pc.reset (listener.waitForNextConnection());
    return pair;
}

std::shared_ptr<const juce::MemoryBlock> updateImage()
{
    auto content = std::make_shared<juce::MemoryBlock> ((size_t) transferSize, true);
    std::memcpy (content->getData(), "ZRV417KLV", 9);
    return content;
}

bool waitForEnd (const Update& update, int timeoutMs)
{
    const auto deadline = now() + timeoutMs;
    while (update.getStatus (0).result == NetResult::pending && now() < deadline)
        juce::Thread::sleep (1);
    return update.getStatus (0).result != NetResult::pending;
}

bool measurePacing()
{
    auto pair = connectOnLoopback();
    if (pair.pc == nullptr)
        return false;

    juce::int64 received = 0;
    std::thread reader (
        [&]
        {
            constexpr juce::int64 bufferSize = 65536;
            juce::HeapBlock<char> buffer (bufferSize);

            // A blocking read waits for all it asks for, so never ask past the end.
            while (received < 4 + transferSize)
            {
                const auto wanted = (int) juce::jmin (bufferSize, 4 + transferSize - received);
                const auto got = pair.mixer->read (buffer.get(), wanted, true);
                if (got <= 0)
                    break;
                received += got;
            }
        });

    Update update (updateImage());
    if (! update.start())
        return false;
    update.add (std::move (pair.pc));
    const auto finished = waitForEnd (update, 60000);
    reader.join();

    const auto status = update.getStatus (0);
    if (! finished || status.result != NetResult::ok || received != 4 + transferSize)
        return false;

    // Every chunk is followed by its pause, the last one too.
    const auto chunks = transferSize / Update::chunkSize;
    const auto elapsed = status.endedMs - status.startedMs;
    std::printf ("pacing_efficiency: %.3f (%d chunks x %.0f ms / %.1f ms, one sender; goal >= 0.97)\n",
                 chunks * (double) Update::pauseUs / 1000.0 / elapsed, chunks, Update::pauseUs / 1000.0, elapsed);
    return true;
}

bool measureAnnouncePeriod()
{
    juce::DatagramSocket receiver;
    if (! receiver.bindToPort (Broadcast::announcementPort, "127.0.0.2"))
        return false;

    // A /32 interface: its broadcast address is its own, one copy per pass.
    Initializer initializer (
        [] (std::vector<platform::InterfaceAddress>& out)
        {
            out = { { platform::parseIpv4 ("127.0.0.2"), platform::parseIpv4 ("255.255.255.255") } };
            return platform::InterfaceQuery::ok;
        });

    Broadcast broadcast (&initializer);
    broadcast.startThread();

    constexpr int intervals = 50;
    double first = 0, last = 0;
    char datagram[16];

    for (int i = 0; i <= intervals; ++i)
    {
        if (receiver.waitUntilReady (true, 1000) != 1 || receiver.read (datagram, sizeof (datagram), false) != 8)
            return false;
        (i == 0 ? first : last) = now();
    }

    broadcast.stopThread (-1);
    std::printf ("announce_period_ms: %.2f (mean of %d intervals; goal 100 +- 5)\n", (last - first) / intervals,
                 intervals);
    return true;
}

bool measureCancelLatency()
{
    constexpr int rounds = 5;
    double worst = 0, total = 0;

    for (int round = 0; round < rounds; ++round)
    {
        auto pair = connectOnLoopback();
        if (pair.pc == nullptr)
            return false;

        // The mixer reads nothing: the socket buffers fill and the sends find no room.
        auto update = std::make_unique<Update> (updateImage());
        if (! update->start())
            return false;
        update->add (std::move (pair.pc));
        juce::Thread::sleep (800);
        if (update->getStatus (0).result != NetResult::pending)
            return false;

        const auto started = now();
        update->cancelAll();
        update.reset();
        const auto latency = now() - started;
        worst = juce::jmax (worst, latency);
        total += latency;
    }

    std::printf ("cancel_latency_ms: %.1f (worst of %d rounds, mean %.1f, with a stalled mixer; goal <= 200)\n", worst,
                 rounds, total / rounds);
    return true;
}
} // namespace

int main()
{
    netns::enterPrivateNetwork();
    platform::ignoreBrokenPipe();

    const auto ok = measurePacing() && measureAnnouncePeriod() && measureCancelLatency();

    if (! ok)
        std::fprintf (stderr, "bench-transfer: a measurement could not be taken\n");
    return ok ? 0 : 1;
}
