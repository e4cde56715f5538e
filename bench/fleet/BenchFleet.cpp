// bench-fleet: what serving many mixers at once costs.
//
//   fleet_time_vs_single       time to update 8 mixers at once / time to update
//                              one, both with a 4 MiB image (goal <= 1.15)
//   worst_pacing_efficiency    of the 8: data chunks x 1 ms / that mixer's
//                              transfer time, the lowest
//
// The mixers are reader threads on loopback that connect to the fleet server
// as the mixer does and read as fast as they can. It moves itself into a
// network namespace of its own first and refuses to run where it cannot
// (see tests/support/netns/PrivateNetwork.h).

#include "net/FleetServer.h"
#include "net/Listener.h"
#include "net/Update.h"

#include "../../tests/support/netns/PrivateNetwork.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr int imageSize = 4 * 1024 * 1024;
constexpr int fleetSize = 8;

struct Reading
{
    double connectedMs = 0;
    double doneMs = 0;
    juce::int64 received = 0;
};

void readAsTheMixerDoes (Reading& reading)
{
    juce::StreamingSocket socket;
    for (int attempt = 0; attempt < 500 && ! socket.connect ("127.0.0.1", Listener::listenPort, 500); ++attempt)
        juce::Thread::sleep (2);

    reading.connectedMs = now();
    constexpr int bufferSize = 65536;
    juce::HeapBlock<char> buffer (bufferSize);

    // A blocking read waits for all it asks for, so never ask past the end.
    while (socket.isConnected() && reading.received < 4 + imageSize)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) bufferSize, 4 + imageSize - reading.received);
        const auto got = socket.read (buffer.get(), wanted, true);
        if (got <= 0)
            break;
        reading.received += got;
    }

    reading.doneMs = now();
}

// The time from the first connection to the last byte, or a negative value
// when a mixer did not get the whole image.
double updateAtOnce (const juce::File& image, std::vector<Reading>& readings)
{
    FleetServer fleet (image, (int) readings.size());
    fleet.startThread();

    std::vector<std::thread> mixers;
    for (auto& reading : readings)
        mixers.emplace_back ([&reading] { readAsTheMixerDoes (reading); });
    for (auto& mixer : mixers)
        mixer.join();

    double first = readings.front().connectedMs, last = 0;
    for (const auto& reading : readings)
    {
        if (reading.received != 4 + imageSize)
            return -1;
        first = juce::jmin (first, reading.connectedMs);
        last = juce::jmax (last, reading.doneMs);
    }

    return last - first;
}

double pacingEfficiency (const Reading& reading)
{
    // A file that is a whole number of chunks ends with one pass of 0 bytes.
    const auto passes = imageSize / Update::chunkSize + 1;
    return passes * (double) Update::pauseMs / (reading.doneMs - reading.connectedMs);
}
} // namespace

int main()
{
    netns::enterPrivateNetwork();
    platform::ignoreBrokenPipe();

    const auto folder = juce::File::createTempFile ("bench-fleet");
    folder.createDirectory();
    const auto image = folder.getChildFile ("image.upd");
    juce::MemoryBlock content ((size_t) imageSize);
    std::memcpy (content.getData(), "ZRV417KLV", 9);
    image.replaceWithData (content.getData(), content.getSize());

    std::vector<Reading> single (1), fleet ((size_t) fleetSize);
    const auto singleMs = updateAtOnce (image, single);
    const auto fleetMs = updateAtOnce (image, fleet);
    folder.deleteRecursively();

    if (singleMs <= 0 || fleetMs <= 0)
    {
        std::fprintf (stderr, "bench-fleet: a mixer did not get the whole image\n");
        return 1;
    }

    auto worst = pacingEfficiency (fleet.front());
    for (const auto& reading : fleet)
        worst = juce::jmin (worst, pacingEfficiency (reading));

    std::printf ("single_ms: %.1f (one mixer, %d bytes)\n", singleMs, imageSize);
    std::printf ("fleet_ms: %.1f (%d mixers at once)\n", fleetMs, fleetSize);
    std::printf ("fleet_time_vs_single: %.3f (goal <= 1.15)\n", fleetMs / singleMs);
    std::printf ("single_pacing_efficiency: %.3f\n", pacingEfficiency (single.front()));
    std::printf ("worst_pacing_efficiency: %.3f (lowest of the %d mixers)\n", worst, fleetSize);
    return 0;
}
