// Feeds arbitrary files to the archive unlocker as the update program uses
// it: open with the program's password, then list and extract every entry
// and check the stream's end. The seeds in corpus/ are archives of every
// layout, made with the test archive writer.

#include "firmware/ATCUnlocker.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
// The older format hands out filler for data it cannot decompress, up to the
// count asked for; a bound keeps the fuzzer's memory within its limit.
constexpr int64_t maxExtract = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::istringstream input (std::string (reinterpret_cast<const char*> (data), size));
    char password[32] = "mqrelvonpastigkubwex";

    ATCUnlocker unlocker;
    if (unlocker.open (input, password) == ATCUnlocker::ok)
    {
        for (int i = 0; i < unlocker.getEntryCount(); ++i)
        {
            ATCEntry entry;
            if (unlocker.getEntry (entry, (uint32_t) i) != ATCUnlocker::ok)
                std::abort();
            if (entry.size < 0)
                continue;

            auto count = (uint32_t) std::min (entry.size, maxExtract);
            std::ostringstream output;
            if (unlocker.extract (output, input, count) == ATCUnlocker::ok && output.str().size() > count)
                std::abort();
        }
        unlocker.verifyStreamEnd (input);

        ATCEntry beyond;
        if (unlocker.getEntry (beyond, (uint32_t) unlocker.getEntryCount()) != ATCUnlocker::noSuchEntry)
            std::abort();
    }
    unlocker.close();
    return 0;
}
