// Feeds arbitrary files to the firmware door as its users drive it: open
// with the program's password, choose the entry by the window's rule and by
// the tools' rule, extract every entry in order into an output of exactly
// its size, and check the stream's end. The seeds in corpus/ are archives of
// every layout, made with the test archive writer.

#include "firmware/FirmwareArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
void chooseByBothRules (const FirmwareArchive& archive)
{
    const auto count = archive.getEntries().size();
    size_t index = count;

    if (archive.chooseEveryEntryNamed ("ZRV417KLV_UPDATE.upd", index) == ArchiveError::none && index + 1 != count)
        std::abort();

    index = count;
    if (archive.chooseEntry ({}, index) == ArchiveError::none && index >= count)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FirmwareArchive archive (
        std::make_unique<std::istringstream> (std::string (reinterpret_cast<const char*> (data), size)));

    // Inputs of odd length are read as atc-tool --ignore-checksum reads them.
    if (size % 2 == 1)
        archive.allowDamagedOlderData();

    if (archive.open() != ArchiveError::none)
        return 0;

    chooseByBothRules (archive);

    const auto& entries = archive.getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].record.size == -1)
            continue;

        // The whole size the field claims, as the tools ask for it: what
        // comes out is exactly that size, or the extraction fails.
        std::ostringstream output;
        if (archive.extract (i, output) == ArchiveError::none
            && (int64_t) output.str().size() != entries[i].record.size)
            std::abort();
    }

    archive.verifyEnd();
    return 0;
}
