#pragma once

#include "firmware/FirmwareArchive.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Opens an archive file through the firmware door and lists or extracts its
// entries. Extraction is all or nothing: every entry goes to a temporary
// file in the target folder and is renamed to its own name only when all of
// them came out whole and the compressed stream ended with a valid checksum
// right after the last entry.
class ArchiveExtractor
{
public:
    ArchiveExtractor (const juce::File& archive, const FirmwareArchive::Password& password);
    ~ArchiveExtractor();

    // Lets an older-format archive be extracted past data errors and a
    // checksum that does not verify; extractAll then keeps what came out and
    // wasVerified() is false. Call before open.
    void ignoreChecksum();

    // On failure, failure() names the cause.
    ArchiveError open();

    const std::vector<FirmwareArchive::Entry>& getEntries() const { return archive.getEntries(); }

    // Reads every entry through, keeping nothing, and checks that the data
    // ends right after the last one with a valid checksum: the archive holds
    // what its header promises. The error is extractAll's for the same
    // archive, apart from the names, which only an extraction refuses.
    ArchiveError readToEnd();

    ArchiveError extractAll (const juce::File& folder);

    // False after an extraction that kept entries whose checksum failed.
    bool wasVerified() const noexcept { return verified; }

    const std::string& failure() const { return failureText; }

    // False for a name that could lead outside the target folder.
    static bool isSafeName (const juce::String& name);

    // False for a name that Windows cannot create as a file of its own: a
    // device name (CON, NUL, COM1, COM¹, CONIN$...) with or without an
    // extension and with spaces before it, a trailing dot or space, or a
    // character that Windows reserves. Refused on every platform, so that an
    // archive extracts the same everywhere.
    static bool isPortableName (const juce::String& name);

    // The form in which two names that one folder on Windows cannot hold
    // side by side are equal: upper case beyond ASCII, as NTFS compares.
    static juce::String collisionKey (const juce::String& name);

private:
    ArchiveError fail (ArchiveError code, const std::string& text);
    ArchiveError checkEntries();
    ArchiveError extractEntries (const juce::File& folder);
    ArchiveError moveIntoPlace (const juce::File& folder);
    void removeTemporaries();

    juce::File archiveFile;
    FirmwareArchive archive;
    bool checksumIgnored = false;
    bool verified = true;
    std::vector<juce::File> temporaries;
    std::string failureText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveExtractor)
};
