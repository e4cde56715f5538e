#pragma once

// The files compiled into the program (generated from resources/text,
// resources/images and resources/fonts at build time). Each array holds the
// file's bytes and then one NUL that its size does not count.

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

// The Japanese face the program carries (resources/fonts/japanese-subset.ttf).
extern const unsigned char japaneseFace[];
extern const size_t japaneseFaceSize;
} // namespace EmbeddedData
