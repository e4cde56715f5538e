#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The firmware image unlocked from an archive into a private temporary
// folder, where the transfers read it. The destructor removes it, so every
// way out of the program that unwinds the stack takes it away.
class FirmwareImage
{
public:
    FirmwareImage() = default;
    ~FirmwareImage();

    enum Result
    {
        ok = 0,
        unreadable, // no such file, or cannot be opened
        notAnArchive,
        wrongPassword,
        damaged, // the archive, the entry or its checksum is damaged
        notFirmware, // the entry does not begin with the identification
        noSuchEntry,
        ambiguousEntry,
        cannotStore // the private copy could not be written
    };

    // Unlocks the named entry (empty: the only entry, or the only one ending
    // in ".upd"); an empty password is the program's own. On failure,
    // getFailure() says why.
    Result unlock (const juce::File& archive, const juce::String& entryName, const juce::String& password);

    // Removes the private copy now; harmless when there is none.
    void remove();

    juce::File getFile() const { return file; }
    juce::String getEntryName() const { return entryName; }
    juce::int64 getSize() const { return size; }
    juce::String getSha256() const { return sha256; }
    juce::String getFailure() const { return failure; }

private:
    Result fail (Result code, const juce::String& text);

    juce::File folder, file;
    juce::String entryName, sha256, failure;
    juce::int64 size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareImage)
};
