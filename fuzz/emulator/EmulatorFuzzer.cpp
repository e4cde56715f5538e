// Feeds arbitrary bytes to what the mixer emulator reads from the network
// and its command line: the first 8 bytes as an announcement (and the whole
// input too), the first 4 as the length field, and the input, split at zero
// bytes, as command-line arguments. The seeds in corpus/ are a valid
// announcement, a length field and option lists.

#include "EmulatorOptions.h"
#include "MixerEmulator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void checkAnnouncement (const uint8_t* data, size_t size)
{
    const auto announcement = MixerEmulator::parseAnnouncement (data, (int) size);
    if (! announcement)
        return;

    if (size != 8 || announcement->port <= 0 || announcement->port > 0xFFFF)
        std::abort();

    juce::StringArray parts;
    parts.addTokens (announcement->address, ".", "");
    if (parts.size() != 4)
        std::abort();

    for (int i = 0; i < 4; ++i)
        if (parts[i].getIntValue() != data[4 + i])
            std::abort();
}

void checkOptions (const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments;
    const auto* text = reinterpret_cast<const char*> (data);
    size_t start = 0;

    for (size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == 0)
        {
            arguments.emplace_back (text + start, i - start);
            start = i + 1;
        }

    EmulatorOptions options;
    juce::String error;
    if (! options.parseCommandLine (arguments, error))
    {
        if (error.isEmpty())
            std::abort();
        return;
    }

    if (options.announcementsBeforeConnect < 1 || options.announcementsBeforeConnect > EmulatorOptions::maxAnnouncements
        || options.readDelayMs < 0 || options.readDelayMs > EmulatorOptions::maxReadDelayMs
        || options.dropAfter < -1 || options.dropAfter > EmulatorOptions::maxDropAfter
        || options.stallAfter < -1 || options.stallAfter > EmulatorOptions::maxDropAfter || options.stallMs < 0
        || options.stallMs > EmulatorOptions::maxStallMs
        || ! (options.timeoutSeconds > 0) || options.timeoutSeconds > EmulatorOptions::maxTimeoutSeconds)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkAnnouncement (data, size);
    if (size >= 8)
        checkAnnouncement (data, 8);

    if (size >= 4 && MixerEmulator::parseLength (data) > 0xFFFFFFFFLL)
        std::abort();

    checkOptions (data, size);
    return 0;
}
