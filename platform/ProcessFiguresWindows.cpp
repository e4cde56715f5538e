/*
 * Asks Windows for this process's kernel and user times and its working set; each answers 0 when
 * its call fails.
 */
#include "platform/ProcessFigures.h"

#include <windows.h>

#include <psapi.h>

#include <cstdint>

namespace platform
{
double processCpuSeconds()
{
    FILETIME created {}, exited {}, kernel {}, user {};
    if (! GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;

    // The two 32-bit halves form one count of 100 ns units; 10000000 of them make one second.
    auto seconds = [] (const FILETIME& time)
    { return (double) (((uint64_t) time.dwHighDateTime << 32) | time.dwLowDateTime) / 1e7; };
    return seconds (kernel) + seconds (user);
}

juce::int64 residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters {};
    if (! K32GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)))
        return 0;

    return (juce::int64) counters.WorkingSetSize;
}

} // namespace platform
