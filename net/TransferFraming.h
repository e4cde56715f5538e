#pragma once

#include <cstdint>

// What every transfer sends a mixer: the image's length as 4 bytes, most
// significant first, then the image in chunks of up to 1024 bytes, each
// chunk followed by a pause of at least 1 ms.
namespace transferFraming
{
inline constexpr int lengthFieldSize = 4;
inline constexpr int chunkSize = 1024;
inline constexpr int pauseUs = 1000;

// The length field has 32 bits: a longer image cannot be described to the mixer.
inline constexpr int64_t largestImage = 0xFFFFFFFFLL;
} // namespace transferFraming
