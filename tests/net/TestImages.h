#pragma once

#include <juce_core/juce_core.h>

namespace nettest
{
// Bytes that change from offset to offset (so that a lost or repeated chunk
// shows), beginning with the given head.
juce::MemoryBlock imageOfSize (size_t size, const char* head = "");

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
