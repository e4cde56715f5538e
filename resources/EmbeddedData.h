#pragma once

// The files compiled into the program (generated from resources/text and
// resources/images at build time). Each array holds the file's bytes and then
// one NUL that its size does not count.

#include <cstddef>

namespace EmbeddedData
{
extern const unsigned char englishText[];
extern const size_t englishTextSize;

extern const unsigned char japaneseText[];
extern const size_t japaneseTextSize;

extern const unsigned char commonText[];
extern const size_t commonTextSize;

extern const unsigned char markPng[];
extern const size_t markPngSize;
} // namespace EmbeddedData
