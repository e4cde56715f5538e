#pragma once

#include "firmware/ArchiveError.h"
#include "firmware/UnlockedImage.h"

#include <juce_core/juce_core.h>

#include <memory>

// The firmware image unlocked from an archive into a private temporary
// folder, and read from there once for every transfer. The destructor
// removes the file, so every way out of the program that unwinds the stack
// takes it away.
class FirmwareImage
{
public:
    FirmwareImage() = default;
    ~FirmwareImage();

    // Unlocks the named entry (empty: the only entry, or the only one ending
    // in ".upd"); an empty password is the program's own. On failure,
    // getFailure() says why.
    ArchiveError unlock (const juce::File& archive, const juce::String& entryName, const juce::String& password);

    // Removes the private copy now; harmless when there is none.
    void remove();

    juce::File getFile() const { return image != nullptr ? image->getFile() : juce::File(); }
    // The image's bytes, read once after the unlock; null before, or after a failure.
    std::shared_ptr<const juce::MemoryBlock> getBytes() const { return bytes; }
    juce::String getEntryName() const { return entryName; }
    juce::int64 getSize() const { return size; }
    juce::String getSha256() const { return sha256; }
    juce::String getFailure() const { return failure; }

private:
    ArchiveError fail (ArchiveError code, const juce::String& text);
    ArchiveError digest();

    std::unique_ptr<UnlockedImage> image;
    std::shared_ptr<const juce::MemoryBlock> bytes;
    juce::String entryName, sha256, failure;
    juce::int64 size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareImage)
};
