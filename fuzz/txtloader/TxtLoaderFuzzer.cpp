// Feeds arbitrary documents to TxtLoader::loadSection: every section kind,
// with the limits the program uses (2 for the common text, 41 for entries).

#include "resources/TxtLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Like the compiled-in documents: the bytes, then one NUL not counted.
    std::vector<char> document (size + 1, '\0');

    if (size > 0)
        std::memcpy (document.data(), data, size);

    for (auto section : { TxtLoader::Section::fonts, TxtLoader::Section::languageNames, TxtLoader::Section::entries })
    {
        for (int limit : { 2, TxtLoader::numEntries })
        {
            juce::String target[TxtLoader::numEntries];
            const auto count = TxtLoader::loadSection (document.data(), size, section, target, limit);

            if (count < 0 || count > limit)
                std::abort();
        }
    }

    return 0;
}
