// Feeds arbitrary text to the archive header parser, as the unlocker hands
// it over once the header is decrypted. The seeds in corpus/ are header
// texts of every line kind.

#include "firmware/ATCHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A name ends at its line's first TAB, newline or zero byte.
bool isOneField (const std::string& name)
{
    return name.find_first_of (std::string ("\t\n\0", 3)) == std::string::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    std::vector<ATCEntry> entries;
    const auto parsed = ATCHeader::parse (text, entries);

    // Every entry comes from a line of its own, "Fn_" and at least a colon.
    if (entries.size() > size / 4)
        std::abort();

    for (const auto& entry : entries)
        if (! isOneField (entry.name) || entry.name.size() > (size_t) ATCHeader::maxLineLength
            || entry.uName.find ('\n') != std::string::npos)
            std::abort();

    // The same text gives the same entries.
    std::vector<ATCEntry> again;
    if (ATCHeader::parse (text, again) != parsed || again.size() != entries.size())
        std::abort();

    return 0;
}
