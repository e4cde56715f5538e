#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The file that a firmware image is unlocked into, and the private folder
// made for it when there is one. Removing it (explicitly, or by destruction
// on any way out) takes both away, so no unlocked firmware outlives its run.
class UnlockedImage
{
public:
    // A file at a place the caller chose and may write to; no folder of its
    // own.
    static std::unique_ptr<UnlockedImage> at (const juce::File& file);

    // A file of the given name in a new folder in the user's temporary folder
    // that only the user can open, its name beginning with folderPrefix.
    // Nullptr when no such folder can be made.
    static std::unique_ptr<UnlockedImage> inPrivateFolder (const juce::String& folderPrefix,
                                                           const juce::String& fileName);

    ~UnlockedImage();

    const juce::File& getFile() const noexcept { return file; }

    // The file's bytes, read whole, once, for every transfer that sends them;
    // null when the file is missing, cannot be read whole or is longer than
    // largestSize. While the read goes on, a removal waits for it (FileRemoval).
    std::shared_ptr<const juce::MemoryBlock> read (juce::int64 largestSize) const;

    // Deletes the file and the private folder, if any: now, or once the last
    // reader of the file has closed it (FileRemoval); harmless when they are
    // gone.
    void remove() const;

private:
    UnlockedImage (const juce::File& file, const juce::File& privateFolder);

    const juce::File file;
    const juce::File privateFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnlockedImage)
};
