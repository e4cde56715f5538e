/*
 * Reads processor time from getrusage and resident memory from /proc/self/statm; each answers 0
 * when its source fails.
 */
#include "platform/ProcessFigures.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform
{
double processCpuSeconds()
{
    rusage usage {};
    if (getrusage (RUSAGE_SELF, &usage) != 0)
        return 0;

    auto seconds = [] (const timeval& time) { return (double) time.tv_sec + (double) time.tv_usec / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

juce::int64 residentBytes()
{
    // The second field of statm: resident pages.
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), true);
    if (fields.size() < 2)
        return 0;

    // Resident pages times the page size: 1000 pages of 4096 bytes give 4096000 bytes.
    return fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE);
}

} // namespace platform
