#pragma once

#include "firmware/ATCUnlocker.h"
#include "firmware/ArchiveError.h"

#include <juce_core/juce_core.h>

#include <array>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// The one way into a firmware archive, for the window and every tool: opens
// it, lists its entries with their names read as text, chooses the entry,
// extracts entries in slices to outputs of exactly their size, and checks
// that the stream ends right after the last entry with a valid checksum.
//
// Entries come out of one compressed stream in their order: extract them in
// ascending order, then call verifyEnd. Entries in between are read through
// and checked, never kept.
class FirmwareArchive
{
public:
    // The unlocker reads all 32 bytes as the key: the text, then zeros.
    using Password = std::array<char, 32>;

    // The update program's own password.
    static Password fixedPassword();

    // Another password, for archives made with one (up to 32 bytes of it).
    static Password passwordFrom (const std::string& text);

    // An entry as the archive's header describes it, and its name read as
    // text: through the system's code page on Windows, as UTF-8 elsewhere.
    // Bytes that are not valid there are taken one by one as code points
    // below 256, so that such a name never equals a wanted one by accident.
    struct Entry
    {
        ATCEntry record;
        juce::String name;
    };

    explicit FirmwareArchive (const juce::File& archive, const Password& password = fixedPassword());

    // An archive that is already in memory or a stream of the caller's.
    explicit FirmwareArchive (std::unique_ptr<std::istream> archive, const Password& password = fixedPassword());

    ~FirmwareArchive();

    // Lets an older-format archive be extracted past data errors, damaged
    // parts coming out as zero bytes; verifyEnd still fails on them. For
    // recovering old files only. Call before open.
    void allowDamagedOlderData();

    ArchiveError open();

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    // The rule of the update program: every entry carries exactly this name
    // and a size, and the last of them is the firmware (each one replaced the
    // one before in the update file). noSuchEntry when an entry has another
    // name or there is none, unusableEntry when one has no size.
    ArchiveError chooseEveryEntryNamed (const juce::String& name, size_t& index) const;

    // The rule of the tools: the entry of the wanted name; without a name,
    // the only entry, or else the only one ending in ".upd" (in any case).
    ArchiveError chooseEntry (const juce::String& wanted, size_t& index) const;

    // Writes entry number index into target, which ends up exactly the
    // entry's size or is removed. The entries since the last extraction are
    // read through first.
    ArchiveError extract (size_t index, const juce::File& target);

    // The same into a stream; cannotStore when the stream fails.
    ArchiveError extract (size_t index, std::ostream& output);

    // Reads through the entries after the last one extracted, then checks
    // that the compressed stream ends right there with a valid checksum.
    ArchiveError verifyEnd();

    // The firmware identification at the start of an unlocked image.
    static bool beginsWithIdentification (const char* data, size_t size);
    static bool beginsWithIdentification (const juce::File& image);
    static constexpr size_t identificationLength = 9;

private:
    ArchiveError readThrough (size_t end);
    ArchiveError extractOne (const Entry& entry, std::ostream* output);

    std::unique_ptr<std::istream> input;
    Password password;
    ATCUnlocker unlocker;
    std::vector<Entry> entries;
    size_t next = 0; // the first entry not read yet
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareArchive)
};
