#pragma once

#include <cstdint>
#include <iosfwd>

// Where an encrypted archive lies in a stream. An archive begins with a
// 32-bit word and a 16-byte token; it lies either at the stream's start or
// at the end of a longer file (a program that carries its archive), then
// followed by its own length as a 64-bit field.
struct ArchiveLocation
{
    enum class Found
    {
        archive,
        markedBroken, // the token that marks an archive as broken, at the start
        nothing // no token, no valid appended archive, or too short
    };

    Found found = Found::nothing;

    // The word before the token: the header's length in the older format,
    // unused by the current one.
    int32_t leadingWord = 0;
};

// Looks for the archive from the stream's start; when found, leaves the
// stream right after the token, where the version follows.
ArchiveLocation locateArchive (std::istream& input);

// The position of the stream's end, the stream left where it was; -1 when
// the stream cannot tell.
int64_t streamLength (std::istream& input);

// True if exactly size bytes were read.
bool readExactly (std::istream& input, char* buffer, int64_t size);

// A little-endian 32-bit field.
int32_t readLittleEndian32 (const char* bytes);
