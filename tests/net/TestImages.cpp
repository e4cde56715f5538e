/*
 * Builds update images for the network tests. One is a patterned image with a chosen head, whose
 * bytes vary by offset. Another is a seeded random image shared as const. A third is the framed
 * stream: a 4-byte big-endian length and then the image. ScratchFolder owns a temporary folder,
 * created when it is constructed and deleted, contents included, when it is destroyed.
 */
#include "TestImages.h"

#include <cstring>

namespace nettest
{
juce::MemoryBlock imageOfSize (size_t size, const char* head)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = (char) ((i * 31 + i / 1021) & 0xFF);
    // A head longer than the image is cut to the image size.
    block.copyFrom (head, 0, juce::jmin (size, std::strlen (head)));
    return block;
}

std::shared_ptr<const juce::MemoryBlock> randomImage (int size)
{
    auto image = std::make_shared<juce::MemoryBlock> ((size_t) size);
    juce::Random random (size + 1);
    for (size_t i = 0; i < image->getSize(); ++i)
        (*image)[i] = (char) random.nextInt (256);
    return image;
}

juce::MemoryBlock lengthThen (const juce::MemoryBlock& image)
{
    const auto size = (uint32_t) image.getSize();
    // For example, a size of 2500 gives the bytes 00 00 09 C4.
    const uint8_t field[] = { (uint8_t) (size >> 24), (uint8_t) (size >> 16), (uint8_t) (size >> 8), (uint8_t) size };
    juce::MemoryBlock stream (field, sizeof (field));
    stream.append (image.getData(), image.getSize());
    return stream;
}

// createTempFile supplies a unique path that does not exist yet, and that path becomes the folder.
ScratchFolder::ScratchFolder() : folder (juce::File::createTempFile ("net-tests")) { folder.createDirectory(); }

ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

juce::File ScratchFolder::writeUpdateFile (const juce::MemoryBlock& content) const
{
    // (replaceWithData would delete the file for empty data.)
    const auto file = folder.getChildFile ("ZRV417KLV_UPDATE.upd");
    // JUCE's deleteFile also succeeds when there is no file, and appending zero bytes succeeds, so
    // empty content leaves an empty file.
    const auto written = file.deleteFile() && file.create() && file.appendData (content.getData(), content.getSize());
    jassert (written);
    juce::ignoreUnused (written);
    return file;
}
} // namespace nettest
