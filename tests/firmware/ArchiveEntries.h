#pragma once

#include "tests/support/TestArchiveWriter.h"

#include <string>

// An archive entry of the given name whose content is a test image of the
// given size (the seed varies the bytes).
inline testarchive::Entry makeEntry (const std::string& name, size_t size, uint32_t seed = 1)
{
    testarchive::Entry entry;
    entry.name = name;
    entry.content = testarchive::makeImage (size, seed);
    return entry;
}

// An entry whose size field claims 4294967295 bytes while its content, and
// so the archive's data part, holds 3 MB that do not compress.
inline testarchive::Entry makeEntryClaimingFarMoreThanItHolds (const std::string& name)
{
    testarchive::Entry entry;
    entry.name = name;
    entry.sizeField = "4294967295";
    entry.content.resize (3 << 20);

    uint32_t state = 12345;
    for (auto& byte : entry.content)
    {
        state = state * 1664525u + 1013904223u;
        byte = (uint8_t) (state >> 24);
    }

    return entry;
}

// The address space that the child processes of the tests for such entries
// get: what a 32-bit process or a small machine has, far less than the size
// field claims. Sanitizers reserve far more for themselves, so their builds
// run without the limit.
constexpr unsigned long long limitedAddressSpace = 1536ull << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool addressSpaceCanBeLimited = false;
#else
constexpr bool addressSpaceCanBeLimited = true;
#endif
