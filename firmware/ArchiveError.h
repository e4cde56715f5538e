#pragma once

#include <juce_core/juce_core.h>

// What went wrong with a firmware archive, as the firmware layer tells it.
// The window turns every error into its I4 box, each tool into its own exit
// codes; the names here say what happened, never how it is shown.
enum class ArchiveError
{
    none,
    unreadable, // no such file, a folder, or it cannot be opened
    notAnArchive, // no archive token, no valid appended archive, too short
    wrongPassword,
    markedBroken,
    damagedHeader,
    unsupportedVersion,
    noSuchEntry, // no entry that the choice asks for
    ambiguousEntry, // more than one entry could be meant
    unusableEntry, // a size that is not a number, negative or beyond 32 bits
    damagedData, // data, checksum or stream end: damaged, truncated or trailing
    shortEntry, // the data ended before the entry's size was reached
    cannotStore, // the unlocked file or its folder could not be written
    notFirmware // the entry does not begin with the identification
};

// What went wrong, in a few words for a technician's terminal.
const char* describe (ArchiveError error);

// Why an archive did not open, for the same terminal: describe's words, but
// an archive that cannot be read is named by its path.
juce::String describeOpenFailure (ArchiveError error, const juce::File& archive);
