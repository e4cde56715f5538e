#pragma once

#include "net/TransferFraming.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace nettest
{
// Bytes that change from offset to offset (so that a lost or repeated chunk
// shows), beginning with the given head.
juce::MemoryBlock imageOfSize (size_t size, const char* head = "");

// Bytes from a generator seeded with the size: each size has an image of its
// own, the same in every run (and in every process that asks for it).
std::shared_ptr<const juce::MemoryBlock> randomImage (int size);

// What the mixer receives for an image: the length field (4 bytes, most
// significant first), then the image.
constexpr int lengthFieldSize = transferFraming::lengthFieldSize;
juce::MemoryBlock lengthThen (const juce::MemoryBlock& image);

// A temporary folder for update files, removed with everything in it.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& getFolder() const noexcept { return folder; }

    // Writes the content (empty too) to ZRV417KLV_UPDATE.upd in the folder.
    juce::File writeUpdateFile (const juce::MemoryBlock& content) const;

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace nettest
