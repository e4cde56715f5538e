#pragma once

#include "tests/support/TestArchiveWriter.h"

// zlib streams with chosen bytes at their end, for the padding rule: a stored
// block whose content is solved so that the stream ends in a given run of
// bytes, checksum included.
namespace crafted
{
struct StoredStream
{
    testarchive::Bytes content; // what the stream decompresses to
    testarchive::Bytes stream; // the zlib stream
};

// A stream of exactly streamLength bytes whose last five bytes (the last
// content byte and the four checksum bytes) all equal value, and whose
// sixth-last byte differs from it.
StoredStream endingInRun (uint8_t value, size_t streamLength);

// A stored-block stream of the given content.
testarchive::Bytes storedStream (const testarchive::Bytes& content);
} // namespace crafted
