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
