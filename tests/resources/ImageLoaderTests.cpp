/*
 * Tests the image loader two ways. One is the embedded PNG mark, reached through a singleton that
 * serves one image at index 0. The other is bitmaps built byte by byte in memory and decoded
 * through loadImage or loadBitmap. makeBitmap writes only the headers an uncompressed bitmap
 * needs, so each test can vary one thing (width, the sign of the height, bit depth, signature or
 * length) and check the decoded pixels or the refusal. Tests that touch the singleton delete it at
 * the end, so the next one gets a fresh instance.
 */
#include "resources/EmbeddedData.h"
#include "resources/ImageLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Writes the lowest byte first, taking size bytes of value: 54 with size 4 becomes 36 00 00 00.
void putLittleEndian (std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<size_t> (i)] = static_cast<uint8_t> (value >> (8 * i));
}

// An uncompressed bitmap: file header and 40-byte information header, then
// the given pixel rows exactly as stored.
std::vector<uint8_t> makeBitmap (int32_t width, int32_t height, uint16_t bitsPerPixel, const std::vector<uint8_t>& rows)
{
    // 54 is the 14-byte file header plus the 40-byte information header; everything left zero,
    // including the compression field at offset 30, means uncompressed.
    std::vector<uint8_t> bytes (54 + rows.size(), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittleEndian (bytes, 2, static_cast<uint32_t> (54 + rows.size()), 4);
    putLittleEndian (bytes, 10, 54, 4);
    putLittleEndian (bytes, 14, 40, 4);
    putLittleEndian (bytes, 18, static_cast<uint32_t> (width), 4);
    // A negative height is stored as its two's complement bits, which is how top-down bitmaps are
    // marked.
    putLittleEndian (bytes, 22, static_cast<uint32_t> (height), 4);
    putLittleEndian (bytes, 26, 1, 2);
    putLittleEndian (bytes, 28, bitsPerPixel, 2);
    std::copy (rows.begin(), rows.end(), bytes.begin() + 54);
    return bytes;
}

// Width 3, 24 bits: 9 bytes of pixels and 3 of padding per row. Stored first:
// red, green, blue; then white, black, grey.
const std::vector<uint8_t> rows3x2 {
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xEE, 0xEE, 0xEE,
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0xEE, 0xEE, 0xEE,
};

const juce::Colour firstStoredRow[] = { juce::Colour (0xFFFF0000), juce::Colour (0xFF00FF00),
                                        juce::Colour (0xFF0000FF) };
const juce::Colour secondStoredRow[] = { juce::Colour (0xFFFFFFFF), juce::Colour (0xFF000000),
                                         juce::Colour (0xFF808080) };

void expectRow (const juce::Image& image, int y, const juce::Colour (&colours)[3])
{
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), colours[x].getARGB()) << "x " << x << ", y " << y;
}

// Goes through the general loadImage entry point; RefusesWhatItCannotReadInFull also calls
// loadBitmap directly on the same bytes.
juce::Image load (const std::vector<uint8_t>& bytes) { return ImageLoader::loadImage (bytes.data(), bytes.size()); }
} // namespace

TEST (ImageLoader, EmbeddedMarkDecodesTo48By48WithAlpha)
{
    const auto* png = EmbeddedData::markPng;
    ASSERT_GT (EmbeddedData::markPngSize, 33u);
    // 33 bytes is the 8-byte signature plus the first chunk (4 length, 4 type, 13 data, 4 check).
    // Bit depth and colour type sit at 8 + 4 + 4 + 4 + 4 = 24 and 25.
    EXPECT_EQ (std::memcmp (png, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ (png[24], 8) << "bit depth";
    EXPECT_EQ (png[25], 6) << "colour type RGBA";

    auto* loader = ImageLoader::getInstance();
    ASSERT_EQ (ImageLoader::getInstance(), loader);
    const auto* image = loader->getImage (0);
    ASSERT_NE (image, nullptr);

    EXPECT_EQ (image->getWidth(), 48);
    EXPECT_EQ (image->getHeight(), 48);
    EXPECT_TRUE (image->hasAlphaChannel());
    EXPECT_EQ (image->getPixelAt (0, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_EQ (image->getPixelAt (24, 24).getAlpha(), 255) << "opaque body";

    // Deleting twice in a row must be harmless, and getInstance afterwards must build a new loader
    // that still serves image 0.
    ImageLoader::deleteInstance();
    ImageLoader::deleteInstance();
    ASSERT_NE (ImageLoader::getInstance()->getImage (0), nullptr);
    // Leaves no instance behind for later tests.
    ImageLoader::deleteInstance();
}

TEST (ImageLoader, OnlyIndexZeroHasAnImage)
{
    auto* loader = ImageLoader::getInstance();

    // Negative and far-off indices must give nullptr, not an image or a crash.
    for (int index : { 1, 2, -1, 1000 })
        EXPECT_EQ (loader->getImage (index), nullptr) << index;

    ImageLoader::deleteInstance();
}

TEST (ImageLoaderBitmap, TwentyFourBitRowsArePaddedAndStoredBottomUp)
{
    const auto image = load (makeBitmap (3, 2, 24, rows3x2));
    ASSERT_TRUE (image.isValid());

    // 24-bit input gives an image without alpha.
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    // Bottom-up storage puts the first stored row at y 1, the bottom of a two-row image.
    expectRow (image, 1, firstStoredRow);
    expectRow (image, 0, secondStoredRow);
}

TEST (ImageLoaderBitmap, NegativeHeightMeansTopDownRows)
{
    const auto image = load (makeBitmap (3, -2, 24, rows3x2));
    ASSERT_TRUE (image.isValid());

    EXPECT_EQ (image.getHeight(), 2);
    expectRow (image, 0, firstStoredRow);
    expectRow (image, 1, secondStoredRow);
}

TEST (ImageLoaderBitmap, ThirtyTwoBitPixelsAreCopiedUnchangedIntoAnArgbImage)
{
    // Two rows of two pixels, blue green red alpha, no padding.
    const std::vector<uint8_t> rows { 0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF,
                                      0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00 };
    const auto image = load (makeBitmap (2, 2, 32, rows));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    ASSERT_EQ (pixels.pixelStride, 4);
    EXPECT_EQ (std::memcmp (pixels.getPixelPointer (0, 1), rows.data(), 8), 0) << "first stored row is the bottom row";
    EXPECT_EQ (std::memcmp (pixels.getPixelPointer (0, 0), rows.data() + 8, 8), 0);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF605040u);
}

TEST (ImageLoaderBitmap, RefusesWhatItCannotReadInFull)
{
    // Sixteen bytes is exactly two rows of a 2-pixel 24-bit bitmap, 6 bytes padded to 8, so the
    // size cases below fail on their headers alone.
    const std::vector<uint8_t> twoByTwo24 (16, 0x7F);
    auto truncated = makeBitmap (3, 2, 24, rows3x2);
    // One byte short of the last row's padding.
    truncated.pop_back();
    auto notBm = makeBitmap (3, 2, 24, rows3x2);
    notBm[1] = 'A';
    auto shortHeader = makeBitmap (3, 2, 24, rows3x2);
    // 40 bytes cannot hold the 54 header bytes.
    shortHeader.resize (40);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };

    // 0x40000000 pixels of 4 bytes make a row of 2^32 bytes, which wraps to zero in 32-bit
    // arithmetic; INT32_MIN has no positive counterpart in int32; 0x7FFFFFFF rows far exceed 16
    // bytes; 200 bytes of 0x42 start "BB", not "BM".
    const Case cases[] = {
        { "8 bits per pixel", makeBitmap (2, 2, 8, std::vector<uint8_t> (8, 1)) },
        { "16 bits per pixel", makeBitmap (2, 2, 16, std::vector<uint8_t> (8, 1)) },
        { "zero width", makeBitmap (0, 2, 24, twoByTwo24) },
        { "zero height", makeBitmap (2, 0, 24, twoByTwo24) },
        { "negative width", makeBitmap (-2, 2, 24, twoByTwo24) },
        { "lowest height", makeBitmap (2, INT32_MIN, 24, twoByTwo24) },
        { "rows beyond the data", truncated },
        { "huge width", makeBitmap (0x40000000, 1, 32, twoByTwo24) },
        { "huge height", makeBitmap (1, 0x7FFFFFFF, 24, twoByTwo24) },
        { "no BM signature", notBm },
        { "header cut short", shortHeader },
        { "empty", {} },
        { "random bytes", std::vector<uint8_t> (200, 0x42) },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (load (c.bytes).isValid()) << c.name;
        EXPECT_FALSE (ImageLoader::loadBitmap (c.bytes.data(), c.bytes.size()).isValid()) << c.name;
    }

    EXPECT_FALSE (ImageLoader::loadImage (nullptr, 100).isValid());
}

TEST (ImageLoaderBitmap, ExactlyEnoughDataIsEnough)
{
    // The last row needs its padding too: 54 + 2 rows of 12 bytes.
    const auto bytes = makeBitmap (3, 2, 24, rows3x2);
    // 78 is 54 header bytes plus 2 rows of 12, so one byte less leaves the last row's padding
    // incomplete.
    ASSERT_EQ (bytes.size(), 78u);
    EXPECT_TRUE (ImageLoader::loadBitmap (bytes.data(), bytes.size()).isValid());
    EXPECT_FALSE (ImageLoader::loadBitmap (bytes.data(), bytes.size() - 1).isValid());
}

TEST (ImageLoaderBitmap, ADifferentBitmapAtTheSameAddressIsNotServedFromTheCache)
{
    auto bytes = makeBitmap (3, 2, 24, rows3x2);
    const auto first = load (bytes);
    // Byte 54 + 2 is the red channel of the first stored pixel, since pixels are stored blue,
    // green, red; bottom-up, that pixel lands at (0, 1).
    bytes[54 + 2] = 0x00; // first stored pixel: red becomes black

    const auto second = load (bytes);
    ASSERT_TRUE (first.isValid() && second.isValid());
    // The buffer keeps its address between the loads, so a result looked up by address alone would
    // make the second image red as well.
    EXPECT_EQ (first.getPixelAt (0, 1).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (second.getPixelAt (0, 1).getARGB(), 0xFF000000u);
}
