#include "resources/ImageLoader.h"

#include "resources/EmbeddedData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
struct ImageRow
{
    const unsigned char* data;
    const size_t* size;
};

const ImageRow imageTable[] = {
    { EmbeddedData::markPng, &EmbeddedData::markPngSize },
};

// Rows start after the 14-byte file header and the 40-byte information header.
constexpr size_t pixelDataOffset = 54;

uint16_t readLittleEndian16 (const uint8_t* bytes) { return static_cast<uint16_t> (bytes[0] | (bytes[1] << 8)); }

int32_t readLittleEndian32 (const uint8_t* bytes)
{
    const auto value = static_cast<uint32_t> (bytes[0]) | (static_cast<uint32_t> (bytes[1]) << 8)
                       | (static_cast<uint32_t> (bytes[2]) << 16) | (static_cast<uint32_t> (bytes[3]) << 24);
    return static_cast<int32_t> (value);
}

struct BitmapLayout
{
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    bool topDown = false;
    size_t rowStride = 0;
};

// The layout of an uncompressed 24- or 32-bit bitmap whose rows all lie
// within size bytes, or nothing.
std::optional<BitmapLayout> readBitmapLayout (const uint8_t* bytes, size_t size)
{
    if (size < pixelDataOffset || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;

    const auto bitsPerPixel = readLittleEndian16 (bytes + 28);
    const int64_t width = readLittleEndian32 (bytes + 18);
    const int64_t storedHeight = readLittleEndian32 (bytes + 22);

    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || storedHeight == 0)
        return std::nullopt;

    // A negative height marks rows stored top-down; a negative width means
    // nothing and is refused.
    const auto height = storedHeight < 0 ? -storedHeight : storedHeight;

    if (width < 0 || height > std::numeric_limits<int>::max())
        return std::nullopt;

    BitmapLayout layout;
    layout.width = static_cast<int> (width);
    layout.height = static_cast<int> (height);
    layout.bytesPerPixel = bitsPerPixel / 8;
    layout.topDown = storedHeight < 0;
    layout.rowStride = (static_cast<size_t> (layout.bytesPerPixel) * static_cast<size_t> (width) + 3) & ~size_t { 3 };

    const auto available = size - pixelDataOffset;

    if (layout.rowStride > available || static_cast<size_t> (height) > available / layout.rowStride)
        return std::nullopt;

    return layout;
}

// FNV-1a over the bytes.
juce::int64 contentKey (const uint8_t* bytes, size_t size)
{
    uint64_t hash = 14695981039346656037ull;

    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;

    return static_cast<juce::int64> (hash);
}
} // namespace

ImageLoader* ImageLoader::instance = nullptr;

ImageLoader* ImageLoader::getInstance()
{
    if (instance == nullptr)
        instance = new ImageLoader();

    return instance;
}

void ImageLoader::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

ImageLoader::ImageLoader()
{
    const auto& row = imageTable[0];
    image = loadImage (row.data, *row.size);
}

// The image cache keeps its own reference; dropping ours lets it free the
// image once its time-out has passed.
ImageLoader::~ImageLoader() = default;

const juce::Image* ImageLoader::getImage (int index) const { return index == 0 && image.isValid() ? &image : nullptr; }

juce::Image ImageLoader::loadImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto clampedSize = static_cast<int> (std::min (size, static_cast<size_t> (std::numeric_limits<int>::max())));
    auto decoded = juce::ImageCache::getFromMemory (data, clampedSize);

    if (decoded.isValid())
        return decoded;

    auto bitmap = loadBitmap (data, size);

    // Registered so that the cache holds it like a decoded image. The key is
    // the content's hash, not the address that getFromMemory looks up: a
    // later, different buffer at the same address must not be served this one.
    if (bitmap.isValid())
        juce::ImageCache::addImageToCache (bitmap, contentKey (static_cast<const uint8_t*> (data), size));

    return bitmap;
}

juce::Image ImageLoader::loadBitmap (const void* data, size_t size)
{
    if (data == nullptr)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);
    const auto layout = readBitmapLayout (bytes, size);

    if (! layout)
        return {};

    const auto format = layout->bytesPerPixel == 4 ? juce::Image::ARGB : juce::Image::RGB;
    const auto pixelSize = static_cast<size_t> (layout->bytesPerPixel);
    juce::Image result (format, layout->width, layout->height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    for (int stored = 0; stored < layout->height; ++stored)
    {
        const auto* source = bytes + pixelDataOffset + static_cast<size_t> (stored) * layout->rowStride;
        const int y = layout->topDown ? stored : layout->height - 1 - stored;

        for (int x = 0; x < layout->width; ++x)
            std::memcpy (pixels.getPixelPointer (x, y), source + static_cast<size_t> (x) * pixelSize, pixelSize);
    }

    return result;
}
