// Feeds arbitrary files to the archive unlocker as the update program uses
// it: open with the program's password, then list and extract every entry
// and check the stream's end. The seeds in corpus/ are archives of every
// layout, made with the test archive writer.

#include "firmware/ATCUnlocker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::istringstream input (std::string (reinterpret_cast<const char*> (data), size));
    char password[32] = "mqrelvonpastigkubwex";

    // Inputs of odd length are read as atc-tool --ignore-checksum reads them.
    ATCUnlocker unlocker;
    unlocker.allowDamagedOlderData (size % 2 == 1);

    if (unlocker.open (input, password) == ATCUnlocker::ok)
    {
        for (int i = 0; i < unlocker.getEntryCount(); ++i)
        {
            ATCEntry entry;
            if (unlocker.getEntry (entry, (uint32_t) i) != ATCUnlocker::ok)
                std::abort();
            if (entry.size < 0 || entry.size > (int64_t) UINT32_MAX)
                continue;

            // The whole size the field claims, as the program asks for it:
            // what is held must follow the data, never the field.
            std::ostringstream output;
            if (unlocker.extractEntry (output, input, entry.size) == ATCUnlocker::ok
                && (int64_t) output.str().size() > entry.size)
                std::abort();
        }
        unlocker.verifyStreamEndsHere (input);

        ATCEntry beyond;
        if (unlocker.getEntry (beyond, (uint32_t) unlocker.getEntryCount()) != ATCUnlocker::noSuchEntry)
            std::abort();
    }
    unlocker.close();
    return 0;
}
