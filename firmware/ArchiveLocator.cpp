/*
 * Finds an archive's 20-byte opening, a little-endian 32-bit word followed by a 16-byte token. It
 * looks at offset 0 first and, only when neither token is there, at the offset given by a 64-bit
 * length in the stream's last 8 bytes. Every read goes through readExactly, so a short stream
 * shows as an incomplete opening rather than as stale bytes.
 */
#include "firmware/ArchiveLocator.h"

#include <cstring>
#include <istream>

namespace
{
const char dataToken[] = "_AttacheCaseData";
const char brokenToken[] = "_Atc_Broken_Data";
constexpr int tokenLength = 16;
constexpr int leadingWordSize = 4;
constexpr int appendedLengthSize = 8;

int64_t readLittleEndian64 (const char* bytes)
{
    uint64_t value = 0;
    // Runs from the last byte down, so byte 0 ends least significant: 0x10 followed by seven zero
    // bytes gives 16.
    for (int i = appendedLengthSize - 1; i >= 0; --i)
        value = (value << 8) | (uint8_t) bytes[i];
    return (int64_t) value;
}

// The leading word and the token at the stream's current position.
struct Opening
{
    bool complete = false;
    int32_t leadingWord = 0;
    char token[tokenLength] {};
};

Opening readOpening (std::istream& input)
{
    Opening opening;
    char wordBytes[leadingWordSize];
    opening.complete = readExactly (input, wordBytes, leadingWordSize) && readExactly (input, opening.token, tokenLength);
    opening.leadingWord = readLittleEndian32 (wordBytes);
    return opening;
}

bool holds (const Opening& opening, const char (&token)[tokenLength + 1])
{
    // complete is tested first, so a stream too short for the opening never matches whatever was
    // partly read; only the 16 token bytes are compared, not the terminator.
    return opening.complete && std::memcmp (opening.token, token, tokenLength) == 0;
}

// An archive at the end of a longer file, followed by its own length.
ArchiveLocation locateAppendedArchive (std::istream& input)
{
    const auto length = streamLength (input);
    // Also rejects the -1 that streamLength gives for a stream that cannot tell its length.
    if (length < appendedLengthSize)
        return {};

    char lengthBytes[appendedLengthSize];
    input.seekg (length - appendedLengthSize);
    if (! readExactly (input, lengthBytes, appendedLengthSize))
        return {};

    const auto archiveLength = readLittleEndian64 (lengthBytes);
    // A top bit set makes the length negative. Otherwise it must fit before the field: a 1000-byte
    // file ending in 200 puts the opening at 1000 - 8 - 200 = 792.
    if (archiveLength < 0 || archiveLength > length - appendedLengthSize)
        return {};

    input.clear();
    input.seekg (length - appendedLengthSize - archiveLength);
    const auto opening = readOpening (input);
    if (! holds (opening, dataToken))
        return {};

    return { ArchiveLocation::Found::archive, opening.leadingWord };
}
} // namespace

ArchiveLocation locateArchive (std::istream& input)
{
    input.clear();
    input.seekg (0);
    const auto opening = readOpening (input);

    if (holds (opening, dataToken))
        return { ArchiveLocation::Found::archive, opening.leadingWord };

    if (holds (opening, brokenToken))
        return { ArchiveLocation::Found::markedBroken, 0 };

    return locateAppendedArchive (input);
}

int64_t streamLength (std::istream& input)
{
    // tellg reports -1 on a failed stream, so flags left by earlier short reads are cleared first;
    // the second clear lets the seek back work after the seek to the end.
    input.clear();
    const auto here = input.tellg();
    input.seekg (0, std::ios::end);
    const auto end = input.tellg();
    input.clear();
    input.seekg (here);
    return (int64_t) end;
}

bool readExactly (std::istream& input, char* buffer, int64_t size)
{
    input.read (buffer, (std::streamsize) size);
    return input.gcount() == (std::streamsize) size;
}

int32_t readLittleEndian32 (const char* bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*> (bytes);
    // Byte 0 is least significant: 04 03 02 01 gives 0x01020304; a set top bit in byte 3 makes the
    // result negative.
    return (int32_t) ((uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24));
}
