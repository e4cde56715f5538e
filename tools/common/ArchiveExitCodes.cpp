/*
 * Maps each ArchiveError from the firmware layer to one of the shared exit codes and supplies the
 * help lines for the codes that both tools report alike.
 */
#include "tools/common/ArchiveExitCodes.h"

namespace archiveexit
{
Code exitCodeFor (ArchiveError error)
{
    switch (error)
    {
        case ArchiveError::none:
            return accepted;
        case ArchiveError::noSuchEntry:
        case ArchiveError::ambiguousEntry:
            return entryNotChosen;
        case ArchiveError::unreadable:
        case ArchiveError::notAnArchive:
        case ArchiveError::unsupportedVersion:
            return unreadable;
        case ArchiveError::wrongPassword:
            return wrongPassword;
        case ArchiveError::markedBroken:
        case ArchiveError::damagedHeader:
        case ArchiveError::damagedData:
        case ArchiveError::shortEntry:
        case ArchiveError::unusableEntry:
        case ArchiveError::notFirmware:
            return damaged;
        case ArchiveError::cannotStore:
            return cannotStore;
    }
    // An error value that none of the cases above names ends here and is reported as damaged.
    return damaged;
}

juce::String describeCodes()
{
    return "  3    the archive is missing, unreadable, not an archive, or of a refused version\n"
           "  4    wrong password\n"
           "  5    the archive is damaged or cut short, marked as broken, holds an entry that\n"
           "       cannot be extracted, or the entry is not firmware\n"
           "  10   the unlocked entry could not be written\n";
}
} // namespace archiveexit
