#pragma once

#include "firmware/ATCUnlocker.h"

#include <juce_core/juce_core.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

// Opens an archive file and lists or extracts its entries. Extraction is all
// or nothing: every entry goes to a temporary file in the target folder and
// is renamed to its own name only when all of them came out whole and the
// compressed stream ended with a valid checksum.
class ArchiveExtractor
{
public:
    using Password = std::array<char, 32>;

    ArchiveExtractor (const juce::File& archive, const Password& password);
    ~ArchiveExtractor();

    // Lets an older-format archive be extracted past data errors and a
    // checksum that does not verify; extractAll then keeps what came out and
    // gives unverified. Call before open.
    void ignoreChecksum();

    // 0, or the unlocker's code; failure() then names the cause.
    int open();

    // What extractAll gives when it kept entries whose checksum failed.
    static constexpr int unverified = 13;

    const std::vector<ATCEntry>& getEntries() const { return entries; }

    int extractAll (const juce::File& folder);

    const std::string& failure() const { return failureText; }

    // False for a name that could lead outside the target folder.
    static bool isSafeName (const std::string& name);

    // False for a name that Windows cannot create: a device name (CON, NUL,
    // COM1...) with or without an extension, a trailing dot or space, or a
    // character that Windows reserves. Refused on every platform, so that an
    // archive extracts the same everywhere.
    static bool isPortableName (const std::string& name);

private:
    int fail (int code, const std::string& text);
    int checkEntries();
    int extractEntry (const ATCEntry& entry, const juce::File& temporary);
    void removeTemporaries();

    juce::File archive;
    Password password;
    std::ifstream input;
    ATCUnlocker unlocker;
    bool opened = false;
    bool checksumIgnored = false;
    std::vector<ATCEntry> entries;
    std::vector<juce::File> temporaries;
    std::string failureText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveExtractor)
};
