// bench-fleet: what serving many mixers at once costs.
//
//   bench-fleet [--mixers N]... [--image-kib K] [--rounds R]
//
// For each fleet size (default 1, 8, 32 and 100; one mixer is always measured
// first, as the reference) it updates that many mixers at once, first with a
// bare sender (BareSender: the same framing and pacing, nothing else), then
// with the engine (Update), and prints a row for each:
//
//   time_vs_one        time from the first connection to the last mixer's
//                      end / the same for one mixer with the same sender
//                      (goal for the engine at 64: <= 1.2)
//   worst_pacing       of the mixers: data chunks x 1 ms / that mixer's
//                      transfer time, the lowest (the bare sender: of all
//                      its mixers together)
//   cpu_s_per_mixer    this process's processor time (user and system; the
//                      kernel's sending work is charged to it) / mixers
//   cpu_vs_bare        the engine's processor time / the bare sender's for
//                      the same mixers (goal at 64: <= 1.15)
//   memory_kib_per_mixer  growth of this process's resident memory while the
//                      mixers are served / mixers (goal <= 256). The kernel's
//                      socket buffers are not part of it.
//   byte_exact         mixers that received the length and the image intact
//
// The mixers are reader threads in a child process of their own, so that
// their work is not counted as the sender's; they connect on loopback as the
// mixer does and read as fast as they can. The benchmark moves itself into a
// network namespace of its own first and refuses to run where it cannot (see
// tests/support/netns/PrivateNetwork.h). Timing figures mean little on a
// loaded machine: say how loaded it was (the last line gives the load
// average). --rounds repeats each pair of rows; the line after them gives
// the processor-time ratio over all rounds together, which a load that comes
// and goes disturbs less than any one round's.

#include "BareSender.h"

#include "net/Acceptor.h"
#include "net/Update.h"

#include "../../tests/net/TestImages.h"
#include "../../tests/support/netns/PrivateNetwork.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr int acceptPatienceMs = 20000;

//==============================================================================
// The child process: N mixers that read and compare.

bool readAsTheMixerDoes (const juce::MemoryBlock& expected)
{
    juce::StreamingSocket socket;
    for (int attempt = 0; attempt < 500 && ! socket.connect ("127.0.0.1", Acceptor::listenPort, 500); ++attempt)
        juce::Thread::sleep (2);

    juce::MemoryBlock received (expected.getSize());
    int total = 0;

    // A blocking read waits for all it asks for, so never ask past the end.
    while (socket.isConnected() && total < (int) expected.getSize())
    {
        const auto wanted = juce::jmin (65536, (int) expected.getSize() - total);
        const auto got = socket.read (static_cast<char*> (received.getData()) + total, wanted, true);
        if (got <= 0)
            break;
        total += got;
    }

    return total == (int) expected.getSize() && received == expected;
}

int runMixers (int count, int imageSize)
{
    const auto expected = nettest::lengthThen (*nettest::randomImage (imageSize));
    std::atomic<int> exact { 0 };
    std::vector<std::thread> mixers;

    for (int i = 0; i < count; ++i)
        mixers.emplace_back ([&] { exact += readAsTheMixerDoes (expected) ? 1 : 0; });
    for (auto& mixer : mixers)
        mixer.join();

    std::printf ("%d\n", exact.load());
    return 0;
}

//==============================================================================
// The sender's side.

struct Figures
{
    int mixers = 0;
    int byteExact = 0;
    double spanMs = 0;
    double worstPacing = 0;
    double cpuSeconds = 0;
    double memoryBytes = 0;
};

double pacing (const Update::Status& status)
{
    const auto chunks = (status.bytesTotal + Update::chunkSize - 1) / Update::chunkSize;
    return (double) chunks * Update::pauseUs / 1000.0 / (status.endedMs - status.startedMs);
}

bool acceptAll (juce::StreamingSocket& listener, Update& sender, int count)
{
    const auto giveUpAt = now() + acceptPatienceMs;

    while (sender.getCount() < count && now() < giveUpAt)
        if (listener.waitUntilReady (true, 100) == 1)
            if (auto* accepted = listener.waitForNextConnection())
                sender.add (std::unique_ptr<juce::StreamingSocket> (accepted));

    return sender.getCount() == count;
}

// The child process of mixers for count connections to the listener.
bool startMixers (juce::ChildProcess& mixers, juce::StreamingSocket& listener, int count, size_t imageSize)
{
    if (! listener.createListener (Acceptor::listenPort, "127.0.0.1"))
        return false;

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    return mixers.start (juce::StringArray { self, "--read", juce::String (count), juce::String ((int) imageSize) });
}

bool bareAtOnce (const juce::MemoryBlock& image, int count, Figures& figures)
{
    figures.mixers = count;
    juce::StreamingSocket listener;
    juce::ChildProcess mixers;
    if (! startMixers (mixers, listener, count, image.getSize()))
        return false;

    const auto residentBefore = platform::residentBytes();
    const auto cpuBefore = platform::processCpuSeconds();
    const auto giveUpAt = now() + acceptPatienceMs;
    std::vector<std::unique_ptr<juce::StreamingSocket>> connections;
    double first = 0;

    while ((int) connections.size() < count && now() < giveUpAt)
        if (listener.waitUntilReady (true, 100) == 1)
            if (auto* accepted = listener.waitForNextConnection())
            {
                first = connections.empty() ? now() : first;
                connections.emplace_back (accepted);
            }

    if ((int) connections.size() != count)
        return false;

    const auto sendingFrom = now();
    auto peakResident = platform::residentBytes();
    juce::ignoreUnused (BareSender::sendToAll (image, connections));
    const auto last = now();

    figures.cpuSeconds = platform::processCpuSeconds() - cpuBefore;
    figures.memoryBytes = (double) (peakResident - residentBefore) / count;
    const auto chunks = ((juce::int64) image.getSize() + Update::chunkSize - 1) / Update::chunkSize;
    figures.worstPacing = (double) chunks * Update::pauseUs / 1000.0 / (last - sendingFrom);
    figures.spanMs = last - first;
    figures.byteExact = mixers.readAllProcessOutput().trim().getIntValue();
    return true;
}

bool updateAtOnce (const std::shared_ptr<const juce::MemoryBlock>& image, int count, Figures& figures)
{
    figures.mixers = count;
    juce::StreamingSocket listener;
    juce::ChildProcess mixers;
    if (! startMixers (mixers, listener, count, image->getSize()))
        return false;

    const auto residentBefore = platform::residentBytes();
    const auto cpuBefore = platform::processCpuSeconds();
    auto peakResident = residentBefore;

    {
        Update sender (image);
        if (! sender.start() || ! acceptAll (listener, sender, count))
            return false;

        auto statuses = sender.poll();
        while (std::any_of (statuses.begin(), statuses.end(),
                            [] (const auto& s) { return s.result == NetResult::pending; }))
        {
            peakResident = juce::jmax (peakResident, platform::residentBytes());
            juce::Thread::sleep (20);
            statuses = sender.poll();
        }

        figures.cpuSeconds = platform::processCpuSeconds() - cpuBefore;
        figures.memoryBytes = (double) (peakResident - residentBefore) / count;

        double first = statuses.front().startedMs, last = 0;
        figures.worstPacing = pacing (statuses.front());
        for (const auto& status : statuses)
        {
            first = juce::jmin (first, status.startedMs);
            last = juce::jmax (last, status.endedMs);
            figures.worstPacing = juce::jmin (figures.worstPacing, pacing (status));
        }
        figures.spanMs = last - first;
    }

    figures.byteExact = mixers.readAllProcessOutput().trim().getIntValue();
    return true;
}

struct Options
{
    std::vector<int> sizes;
    int imageKib = 2048;
    int rounds = 1;
};

Options parse (int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--mixers") == 0)
            options.sizes.push_back (juce::jlimit (1, 200, std::atoi (argv[i + 1])));
        else if (std::strcmp (argv[i], "--image-kib") == 0)
            options.imageKib = juce::jlimit (1, 65536, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--rounds") == 0)
            options.rounds = juce::jlimit (1, 20, std::atoi (argv[i + 1]));
    }

    if (options.sizes.empty())
        options.sizes = { 8, 32, 100 };

    // One mixer first: the reference for every ratio.
    options.sizes.erase (std::remove (options.sizes.begin(), options.sizes.end(), 1), options.sizes.end());
    options.sizes.insert (options.sizes.begin(), 1);
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], "--read") == 0)
        return runMixers (std::atoi (argv[2]), std::atoi (argv[3]));

    netns::enterPrivateNetwork();
    platform::ignoreBrokenPipe();

    const auto options = parse (argc, argv);
    const auto image = nettest::randomImage (options.imageKib * 1024);

    std::printf ("image %d KiB; one sender thread; mixers read on loopback in a process of their own\n",
                 options.imageKib);
    std::printf ("%7s %7s %12s %13s %16s %12s %21s %11s\n", "mixers", "sender", "time_vs_one", "worst_pacing",
                 "cpu_s_per_mixer", "cpu_vs_bare", "memory_kib_per_mixer", "byte_exact");

    double oneMs[2] = { 0, 0 };
    bool allExact = true;

    juce::StringArray totals;

    for (const auto count : options.sizes)
    {
        double bareCpu = 0, engineCpu = 0;

        for (int round = 0; round < options.rounds; ++round)
        {
            // Side by side, bare first: the same mixers, the same image, the same load.
            Figures bare, engine;
            if (! bareAtOnce (*image, count, bare) || ! updateAtOnce (image, count, engine))
            {
                std::fprintf (stderr, "bench-fleet: could not serve %d mixers\n", count);
                return 1;
            }

            if (count == 1 && round == 0)
            {
                oneMs[0] = bare.spanMs;
                oneMs[1] = engine.spanMs;
            }

            const Figures* rows[] = { &bare, &engine };
            for (int row = 0; row < 2; ++row)
            {
                const auto& figures = *rows[row];
                allExact = allExact && figures.byteExact == count;
                std::printf ("%7d %7s %12.3f %13.3f %16.4f %12s %21.1f %8d/%d\n", count, row == 0 ? "bare" : "engine",
                             figures.spanMs / oneMs[row], figures.worstPacing, figures.cpuSeconds / count,
                             row == 0 ? "" : juce::String (engine.cpuSeconds / bare.cpuSeconds, 3).toRawUTF8(),
                             figures.memoryBytes / 1024.0, figures.byteExact, count);
            }
            std::fflush (stdout);
            bareCpu += bare.cpuSeconds;
            engineCpu += engine.cpuSeconds;
        }

        totals.add (juce::String (count) + " mixers: " + juce::String (engineCpu / bareCpu, 3));
    }

    std::printf ("cpu_vs_bare over all rounds (engine's total / bare sender's): %s\n",
                 totals.joinIntoString ("; ").toRawUTF8());

    std::printf ("goals for the engine at 64 mixers: time_vs_one <= 1.2, cpu_vs_bare <= 1.15; memory_kib_per_mixer "
                 "<= 256, every image byte-exact\n");
    std::printf ("load average: %s\n", juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    return allExact ? 0 : 1;
}
