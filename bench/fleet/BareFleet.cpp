// bench-bare-fleet: the namespace bed's floor for mixer-update.
//
//   bench-bare-fleet IMAGE MIXERS TIMEOUT_S
//
// Announces on every interface as mixer-update does, takes the first MIXERS
// connections on port 54000, stops announcing and sends IMAGE to all of them
// with the bare sender: no archive, no session, no status, no history. Exits
// 0 when every mixer received every byte, 1 otherwise, 2 on wrong use.
// Meant for the network namespaces of bench/fleet/mixer-update-at-scale.sh.

#include "BareSender.h"

#include "net/Broadcast.h"
#include "net/Initializer.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int mixerPort = 54000;

std::vector<std::unique_ptr<juce::StreamingSocket>> acceptMixers (int count, juce::uint32 timeoutMs)
{
    std::vector<std::unique_ptr<juce::StreamingSocket>> connections;
    juce::StreamingSocket listener;

    if (! listener.createListener (mixerPort))
        return connections;

    const auto giveUpAt = juce::Time::getMillisecondCounter() + timeoutMs;

    while ((int) connections.size() < count && juce::Time::getMillisecondCounter() < giveUpAt)
        if (listener.waitUntilReady (true, 100) == 1)
            if (auto* connection = listener.waitForNextConnection())
                connections.emplace_back (connection);

    return connections;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: bench-bare-fleet IMAGE MIXERS TIMEOUT_S\n");
        return 2;
    }

    juce::MemoryBlock image;
    const auto count = juce::String (argv[2]).getIntValue();
    const auto timeoutMs = (juce::uint32) juce::String (argv[3]).getIntValue() * 1000u;

    if (! juce::File (argv[1]).loadFileAsData (image) || count < 1)
    {
        std::fprintf (stderr, "bench-bare-fleet: cannot read %s, or no mixers asked for\n", argv[1]);
        return 2;
    }

    Initializer initializer;
    if (initializer.getResult() != NetResult::ok)
    {
        std::fprintf (stderr, "bench-bare-fleet: no interface to announce on\n");
        return 1;
    }

    auto broadcast = std::make_unique<Broadcast> (&initializer);
    broadcast->startThread();
    auto connections = acceptMixers (count, timeoutMs);
    broadcast.reset();

    const auto served = BareSender::sendToAll (image, connections);
    std::printf ("%d of %d mixers received every byte\n", served, count);
    return served == count ? 0 : 1;
}
