// bench-transfer: measures the mixer link where timing is the point.
//
//   pacing_efficiency    data chunks x 1 ms / measured time of an 8 MiB transfer
//                        to a reader that keeps up (goal >= 0.95; under Wine,
//                        where the Windows build's figure is taken, >= 0.9)
//   announce_period_ms   mean interval of 50 announcement passes (goal 100 +- 5)
//   cancel_latency_ms    worst time to destroy a transfer whose mixer stopped
//                        reading, over several rounds (goal <= 200)
//
// It moves itself into a network namespace of its own first and refuses to
// run where it cannot (see tests/support/netns/PrivateNetwork.h).

#include "net/Broadcast.h"
#include "net/Initializer.h"
#include "net/Listener.h"
#include "net/Update.h"

#include "../../tests/support/netns/PrivateNetwork.h"

#include <cstdio>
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
    // The mixer connects from loopback, the one network it is served on.
    Listener listener (AnnouncedNetworks ({ { platform::parseIpv4 ("127.0.0.2"), platform::parseIpv4 ("255.0.0.0") } }));
    listener.startThread();

    for (int attempt = 0; attempt < 500 && pair.mixer == nullptr; ++attempt)
    {
        auto socket = std::make_unique<juce::StreamingSocket>();
        if (socket->connect ("127.0.0.1", Listener::listenPort, 500))
            pair.mixer = std::move (socket);
        else
            juce::Thread::sleep (2);
    }

    while (listener.getResult() == -1 && pair.mixer != nullptr)
        juce::Thread::sleep (1);

    if (listener.getResult() == 0)
        pair.pc.reset (listener.getConnection());

    return pair;
}

juce::File writeUpdateFile (const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name);
    juce::MemoryBlock content ((size_t) transferSize);
    std::memcpy (content.getData(), "ZRV417KLV", 9);
    file.replaceWithData (content.getData(), content.getSize());
    return file;
}

bool waitForResult (const std::function<int32_t()>& result, int timeoutMs)
{
    const auto deadline = now() + timeoutMs;
    while (result() == -1 && now() < deadline)
        juce::Thread::sleep (1);
    return result() != -1;
}

bool measurePacing (const juce::File& folder)
{
    auto pair = connectOnLoopback();
    if (pair.pc == nullptr)
        return false;

    const auto file = writeUpdateFile (folder, "pacing.upd");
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

    Update update (pair.pc.get(), file);
    const auto started = now();
    update.startThread();
    const auto finished = waitForResult ([&] { return update.getResult(); }, 60000);
    const auto elapsed = now() - started;
    reader.join();

    if (! finished || update.getResult() != 0 || received != 4 + transferSize)
        return false;

    // A file that is a whole number of chunks ends with one pass of 0 bytes.
    const auto passes = transferSize / Update::chunkSize + 1;
    std::printf ("pacing_efficiency: %.3f (%d chunk passes x %d ms / %.1f ms, %s timer; goal >= 0.95)\n",
                 passes * (double) Update::pauseMs / elapsed, passes, Update::pauseMs, elapsed,
                 platform::PrecisePause().isPrecise() ? "fine" : "tick-bound");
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

bool measureCancelLatency (const juce::File& folder)
{
    constexpr int rounds = 5;
    double worst = 0, total = 0;

    for (int round = 0; round < rounds; ++round)
    {
        auto pair = connectOnLoopback();
        if (pair.pc == nullptr)
            return false;

        // The mixer reads nothing: the socket buffers fill and the send blocks.
        auto update = std::make_unique<Update> (pair.pc.get(), writeUpdateFile (folder, "stalled.upd"));
        update->startThread();
        juce::Thread::sleep (800);
        if (update->getResult() != -1)
            return false;

        const auto started = now();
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

    const auto folder = juce::File::createTempFile ("bench-transfer");
    folder.createDirectory();

    const auto ok = measurePacing (folder) && measureAnnouncePeriod() && measureCancelLatency (folder);
    folder.deleteRecursively();

    if (! ok)
        std::fprintf (stderr, "bench-transfer: a measurement could not be taken\n");
    return ok ? 0 : 1;
}
