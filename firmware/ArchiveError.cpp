/*
 * Turns each ArchiveError into a short English phrase for a terminal. describeOpenFailure builds
 * on describe, so it gives the same words for every error but unreadable, which it replaces with
 * the archive's full path.
 */
#include "firmware/ArchiveError.h"

const char* describe (ArchiveError error)
{
    // Every enumerator has its own case; a value outside the enum, such as an integer cast to it,
    // matches none of them and gets the fallback after the switch.
    switch (error)
    {
        case ArchiveError::none:
            return "no error";
        case ArchiveError::unreadable:
            return "the archive cannot be read";
        case ArchiveError::notAnArchive:
            return "not an archive (no archive token, no valid appended archive, or the file is too short)";
        case ArchiveError::wrongPassword:
            return "wrong password";
        case ArchiveError::markedBroken:
            return "the archive is marked as broken";
        case ArchiveError::damagedHeader:
            return "the archive's header is damaged";
        case ArchiveError::unsupportedVersion:
            return "unsupported archive format version";
        case ArchiveError::noSuchEntry:
            return "no such entry";
        case ArchiveError::ambiguousEntry:
            return "more than one entry could be meant";
        case ArchiveError::unusableEntry:
            return "an entry has no usable size";
        case ArchiveError::damagedData:
            return "the compressed data is damaged or cannot be decompressed, or the entries' sizes do not account "
                   "for all of it";
        case ArchiveError::shortEntry:
            return "an entry did not come out whole (its data ends before its size)";
        case ArchiveError::cannotStore:
            return "an entry could not be written";
        case ArchiveError::notFirmware:
            return "the entry is not firmware for this mixer";
    }
    return "unlocking failed";
}

juce::String describeOpenFailure (ArchiveError error, const juce::File& archive)
{
    // Only this error names the file, since nothing of it could be read; the other errors come
    // from its contents, and describe's words suffice.
    if (error == ArchiveError::unreadable)
        return "cannot read " + archive.getFullPathName();

    return describe (error);
}
