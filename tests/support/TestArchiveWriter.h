#pragma once

// Builds encrypted firmware archives for tests, tools and benchmarks. The
// ciphers come from libmcrypt and the compression from zlib, never from the
// program's own firmware code, so the decoder is checked against an
// independent encoder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testarchive
{
using Bytes = std::vector<uint8_t>;

// The password the program unlocks its archive with.
inline const std::string programPassword = "mqrelvonpastigkubwex";

constexpr int32_t versionOld = 0x67;
constexpr int32_t versionCurrent = 0x69;
constexpr int32_t versionCurrentHigh = 0xC8;

struct Entry
{
    std::string name;
    Bytes content; // the entry's bytes in the compressed data stream

    // Text of the size field; empty writes content.size().
    std::string sizeField;
    int32_t attributes = 32;
    int32_t date1 = 735000;
    int32_t time1 = 43200000;
    int32_t date2 = 735000;
    int32_t time2 = 43200000;

    // When set, replaces everything after the TAB that ends the name (for
    // 3-, 4- or otherwise shaped field lists).
    std::optional<std::string> fields;

    // The name of the entry's "U_" line; empty writes the entry name.
    std::string uName;
};

struct Options
{
    int32_t version = versionCurrent;
    std::string password = programPassword;
    std::vector<Entry> entries;

    bool writeULines = true;
    std::vector<std::string> extraHeaderLines; // appended after the entry lines
    std::optional<std::string> headerText; // replaces the whole header text
    std::optional<int32_t> headerLength; // replaces the header length field

    // Damage: XOR 0xFF into these offsets of the zlib stream before padding
    // and encryption.
    std::vector<size_t> damageCompressed;

    // Replaces the compressed, padded data part (before encryption) as is.
    std::optional<Bytes> plainDataPart;
    int compressionLevel = 6;

    bool brokenToken = false;

    // Appended form: these bytes, then the archive, then its 64-bit length.
    bool appended = false;
    Bytes prefix;
};

// The whole archive file.
Bytes writeArchive (const Options& options);

// zlib (RFC 1950) stream of data.
Bytes compress (const Bytes& data, int level = 6);

// Pads to a multiple of 32 with 1 to 32 bytes, each holding the pad length.
Bytes pad32 (Bytes data);

// A firmware image of exactly size bytes that begins with "ZRV417KLV",
// deterministic for a given seed and compressible to about 30 %.
Bytes makeImage (size_t size, uint32_t seed = 1);

bool writeFile (const std::string& path, const Bytes& data);
bool readFile (const std::string& path, Bytes& data);
} // namespace testarchive
