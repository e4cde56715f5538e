#pragma once

// What the Windows implementations need to know about Wine, which runs them
// with timing of its own: every wait on an object goes through the
// wineserver, which counts in whole milliseconds, while a plain delay is a
// sleep of the process itself, precise to the microsecond. Only the Windows
// twins include this header.

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform
{
// Only Wine's ntdll exports its version function.
inline bool isRunningUnderWine()
{
    static const bool underWine = []
    {
        const auto ntdll = GetModuleHandleA ("ntdll.dll");
        return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
    }();

    return underWine;
}

using DelayExecution = LONG (NTAPI*) (BOOLEAN alertable, PLARGE_INTEGER interval);

// The process's own delay under Wine; nothing on Windows itself.
inline DelayExecution processDelayUnderWine()
{
    if (! isRunningUnderWine())
        return nullptr;

    const auto address = GetProcAddress (GetModuleHandleA ("ntdll.dll"), "NtDelayExecution");
    return reinterpret_cast<DelayExecution> (reinterpret_cast<void (*)()> (address));
}

// The longest delay between two looks at a cancel flag.
constexpr int delaySliceUs = 1000;
} // namespace platform
