/*
 * Checks an archive's entry names and sizes, then extracts in two stages so that no entry appears
 * under its own name until the whole archive has been read. extractAll refuses unsafe,
 * non-portable, duplicate or oversized entries first. It then has the archive write each entry
 * that has data to a numbered temporary file in the target folder and checks the end of the
 * compressed data. Only then does it rename the temporaries in entry order. Every failure goes
 * through fail, which records the message and deletes the temporaries listed so far; the
 * destructor deletes any that remain.
 */
#include "tools/atc-tool/ArchiveExtractor.h"

#include "platform/Platform.h"

#include <limits>
#include <set>

namespace
{
std::string utf8 (const juce::String& text) { return text.toStdString(); }

// The part of a name that Windows reads as a device name: up to the first
// dot, without the spaces before it.
juce::String deviceStem (const juce::String& name)
{
    // Example: "con .txt" gives "con", which isDeviceName then upper-cases to CON.
    return name.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ");
}

bool isDeviceName (const juce::String& name)
{
    // Upper-cased through collisionKey, so lower and mixed case forms such as "nul" match too.
    const auto stem = ArchiveExtractor::collisionKey (deviceStem (name));

    for (const auto* device : { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" })
        if (stem == device)
            return true;

    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits one to three
    // that Windows takes for 1 to 3.
    if (stem.length() != 4 || ! (stem.startsWith ("COM") || stem.startsWith ("LPT")))
        return false;

    const auto digit = stem[3];
    // Example: "lpt3.log" has the stem LPT3 and is a device name; "COM0" fails the digit test and
    // "COM10" the length test.
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}
} // namespace

ArchiveExtractor::ArchiveExtractor (const juce::File& archiveToOpen, const FirmwareArchive::Password& password)
    : archiveFile (archiveToOpen), archive (archiveToOpen, password)
{
}

ArchiveExtractor::~ArchiveExtractor() { removeTemporaries(); }

void ArchiveExtractor::ignoreChecksum()
{
    checksumIgnored = true;
    // The flag records the choice for extractAll; the archive must learn it too, before open, to
    // read past damaged data.
    archive.allowDamagedOlderData();
}

ArchiveError ArchiveExtractor::open()
{
    const auto opened = archive.open();
    return opened == ArchiveError::none ? opened : fail (opened, utf8 (describeOpenFailure (opened, archiveFile)));
}

bool ArchiveExtractor::isSafeName (const juce::String& name)
{
    // Any "..", even inside a name such as "a..b", is refused, and so is any slash, backslash or
    // colon.
    return name.isNotEmpty() && name != "." && ! name.contains ("..") && ! name.containsAnyOf ("/\\:");
}

bool ArchiveExtractor::isPortableName (const juce::String& name)
{
    if (name.isEmpty() || name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || juce::String ("<>:\"/\\|?*").containsChar (c))
            return false;
    }

    return ! isDeviceName (name);
}

juce::String ArchiveExtractor::collisionKey (const juce::String& name) { return platform::toFileNameUpperCase (name); }

ArchiveError ArchiveExtractor::readToEnd()
{
    const auto ended = archive.verifyEnd();
    return ended == ArchiveError::none ? ended : fail (ended, describe (ended));
}

ArchiveError ArchiveExtractor::extractAll (const juce::File& folder)
{
    if (const auto checked = checkEntries(); checked != ArchiveError::none)
        return checked;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return fail (ArchiveError::cannotStore, "cannot create the folder " + utf8 (folder.getFullPathName()));

    if (const auto extracted = extractEntries (folder); extracted != ArchiveError::none)
        return extracted;

    const auto ended = archive.verifyEnd();
    verified = ended == ArchiveError::none;
    // With ignoreChecksum set, a failed end check still lets the files be renamed into place, and
    // wasVerified then reports false.
    if (! verified && ! checksumIgnored)
        return fail (ended, describe (ended));

    if (const auto moved = moveIntoPlace (folder); moved != ArchiveError::none)
        return moved;

    // The message is left for the caller although the result is success; atc-tool prints it with
    // its own exit code.
    if (! verified)
        failureText = "the data's checksum did not verify: the extracted files may be damaged";
    return ArchiveError::none;
}

// Every name must stay inside the target folder and be a file of its own
// on Windows, and every size must fit the unlocker's 32-bit count; nothing
// is written otherwise.
ArchiveError ArchiveExtractor::checkEntries()
{
    std::set<juce::String> keys;

    for (const auto& entry : getEntries())
    {
        const auto name = utf8 (entry.name);

        if (! isSafeName (entry.name))
            return fail (ArchiveError::unusableEntry, "refused unsafe entry name \"" + name + "\"");

        if (! isPortableName (entry.name))
            return fail (ArchiveError::unusableEntry,
                         "refused entry name \"" + name + "\", which Windows cannot create");

        // Example: "Readme.txt" and "README.TXT" share one key, so the second of them refuses the
        // whole archive.
        if (! keys.insert (collisionKey (entry.name)).second)
            return fail (ArchiveError::unusableEntry, "refused a second entry named \"" + name
                                                          + "\" (names that differ only in case are one file "
                                                            "on Windows)");

        const auto size = entry.record.size;
        // A size of -1 passes, and such entries get no file during extraction; a negative size or
        // one above 4294967295 is refused.
        if (size != -1 && (size < 0 || size > (int64_t) std::numeric_limits<uint32_t>::max()))
            return fail (ArchiveError::unusableEntry, "entry \"" + name + "\" has an unusable size");
    }
    return ArchiveError::none;
}

ArchiveError ArchiveExtractor::extractEntries (const juce::File& folder)
{
    const auto& entries = getEntries();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].record.size == -1)
            continue;

        // The name is picked from what exists on disk, so each temporary must be written by
        // extract before the next one is named, as the loop does.
        auto temporary = folder.getNonexistentChildFile (".atc-tool-part", ".tmp", false);
        // Listed before extracting so that a partly written file is deleted by fail as well.
        temporaries.push_back (temporary);

        if (const auto result = archive.extract (i, temporary); result != ArchiveError::none)
            return fail (result, result == ArchiveError::cannotStore
                                     ? "cannot write " + utf8 (temporary.getFullPathName())
                                     : describe (result));
    }
    return ArchiveError::none;
}

ArchiveError ArchiveExtractor::moveIntoPlace (const juce::File& folder)
{
    size_t next = 0;
    // Pairs entries with temporaries by counting, which holds because the same size -1 entries
    // were skipped when the temporaries were made.
    for (const auto& entry : getEntries())
    {
        if (entry.record.size == -1)
            continue;

        const auto target = folder.getChildFile (entry.name);
        if (! temporaries[next++].moveFileTo (target))
            return fail (ArchiveError::cannotStore, "cannot write " + utf8 (target.getFullPathName()));
    }
    // Emptied once every file has moved, so that later cleanup has nothing left to delete.
    temporaries.clear();
    return ArchiveError::none;
}

void ArchiveExtractor::removeTemporaries()
{
    for (const auto& file : temporaries)
        file.deleteFile();
    temporaries.clear();
}

ArchiveError ArchiveExtractor::fail (ArchiveError code, const std::string& text)
{
    failureText = text;
    removeTemporaries();
    return code;
}
