#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// The images compiled into the program, decoded once and handed out by
// index. One instance per process, used on the message thread only.
class ImageLoader
{
public:
    static ImageLoader* getInstance();
    static void deleteInstance();

    virtual ~ImageLoader();

    // Image 0, the application mark; nullptr for any other index or when the
    // data could not be decoded.
    const juce::Image* getImage (int index) const;

    // Decodes data with the framework's decoders, or else as an uncompressed
    // 24- or 32-bit bitmap. Returns an invalid image when neither can read it.
    static juce::Image loadImage (const void* data, size_t size);

    // The uncompressed-bitmap reader on its own. Never reads beyond size bytes.
    static juce::Image loadBitmap (const void* data, size_t size);

private:
    ImageLoader();

    juce::Image image;

    static ImageLoader* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageLoader)
};
