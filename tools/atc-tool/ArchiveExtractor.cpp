#include "tools/atc-tool/ArchiveExtractor.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <limits>

namespace
{
std::string toUpperAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');
    return text;
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
}

std::string describe (int code)
{
    switch (code)
    {
        case ATCUnlocker::notAnArchive:
            return "not an archive (no archive token, no valid appended archive, or the file is too short)";
        case ATCUnlocker::wrongPassword:
            return "wrong password";
        case ATCUnlocker::markedBroken:
            return "the archive is marked as broken";
        case ATCUnlocker::damagedHeader:
            return "the archive's header is damaged";
        case ATCUnlocker::unsupportedVersion:
            return "unsupported archive format version";
        case ATCUnlocker::noSuchEntry:
            return "no such entry";
        case ATCUnlocker::decompressionFailed:
            return "the compressed data is damaged or cannot be decompressed";
        default:
            return "unlocking failed";
    }
}
} // namespace

ArchiveExtractor::ArchiveExtractor (const juce::File& archiveFile, const Password& archivePassword)
    : archive (archiveFile), password (archivePassword)
{
}

ArchiveExtractor::~ArchiveExtractor()
{
    removeTemporaries();
    if (opened)
        unlocker.close();
}

void ArchiveExtractor::ignoreChecksum()
{
    checksumIgnored = true;
    unlocker.allowDamagedOlderData (true);
}

int ArchiveExtractor::open()
{
    if (! archive.existsAsFile())
        return fail (ATCUnlocker::notAnArchive, "cannot read " + archive.getFullPathName().toStdString());

    input.open (toPath (archive), std::ios::binary);
    auto result = unlocker.open (input, password.data());
    if (result != ATCUnlocker::ok)
        return fail (result, describe (result));

    opened = true;
    for (int i = 0; i < unlocker.getEntryCount(); ++i)
    {
        ATCEntry entry;
        unlocker.getEntry (entry, (uint32_t) i);
        entries.push_back (entry);
    }
    return ATCUnlocker::ok;
}

bool ArchiveExtractor::isSafeName (const std::string& name)
{
    return ! name.empty() && name != "." && name.find ("..") == std::string::npos
           && name.find_first_of ("/\\:") == std::string::npos;
}

bool ArchiveExtractor::isPortableName (const std::string& name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;

    for (auto c : name)
        if ((unsigned char) c < 0x20 || std::strchr ("<>:\"/\\|?*", c) != nullptr)
            return false;

    // A device name stays one with any extension.
    const auto stem = toUpperAscii (name.substr (0, name.find ('.')));

    for (const auto* device : { "CON", "PRN", "AUX", "NUL" })
        if (stem == device)
            return false;

    return ! (stem.size() == 4 && (stem.rfind ("COM", 0) == 0 || stem.rfind ("LPT", 0) == 0) && stem[3] >= '1'
              && stem[3] <= '9');
}

int ArchiveExtractor::extractAll (const juce::File& folder)
{
    auto checked = checkEntries();
    if (checked != ATCUnlocker::ok)
        return checked;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return fail (ATCUnlocker::notAnArchive, "cannot create the folder " + folder.getFullPathName().toStdString());

    for (const auto& entry : entries)
    {
        if (entry.size == -1)
            continue;

        auto temporary = folder.getNonexistentChildFile (".atc-tool-part", ".tmp", false);
        temporaries.push_back (temporary);
        auto extracted = extractEntry (entry, temporary);
        if (extracted != ATCUnlocker::ok)
            return extracted;
    }

    // An entry without a size that still holds data would shift every later
    // entry: the sizes must account for the whole stream.
    const auto verified = unlocker.verifyStreamEndsHere (input) == ATCUnlocker::ok;

    if (! verified && ! checksumIgnored)
        return fail (ATCUnlocker::decompressionFailed,
                     describe (ATCUnlocker::decompressionFailed)
                         + ", or the entries' sizes do not account for all of it");

    size_t next = 0;
    for (const auto& entry : entries)
    {
        if (entry.size == -1)
            continue;

        auto target = folder.getChildFile (juce::String::fromUTF8 (entry.name.c_str()));
        if (! temporaries[next++].moveFileTo (target))
            return fail (ATCUnlocker::notAnArchive, "cannot write " + target.getFullPathName().toStdString());
    }
    temporaries.clear();

    if (verified)
        return ATCUnlocker::ok;

    failureText = "the data's checksum did not verify: the extracted files may be damaged";
    return unverified;
}

// Every name must stay inside the target folder, and every size must fit
// the unlocker's 32-bit count; nothing is written otherwise.
int ArchiveExtractor::checkEntries()
{
    std::set<std::string> names;

    for (const auto& entry : entries)
    {
        if (! isSafeName (entry.name))
            return fail (ATCUnlocker::notAnArchive, "refused unsafe entry name \"" + entry.name + "\"");

        if (! isPortableName (entry.name))
            return fail (ATCUnlocker::notAnArchive,
                         "refused entry name \"" + entry.name + "\", which Windows cannot create");

        // Names that differ only in case would share one file on Windows.
        if (! names.insert (toUpperAscii (entry.name)).second)
            return fail (ATCUnlocker::notAnArchive, "refused a second entry named \"" + entry.name + "\"");

        if (entry.size != -1 && (entry.size < 0 || entry.size > (int64_t) std::numeric_limits<uint32_t>::max()))
            return fail (ATCUnlocker::notAnArchive, "entry \"" + entry.name + "\" has an unusable size");
    }
    return ATCUnlocker::ok;
}

int ArchiveExtractor::extractEntry (const ATCEntry& entry, const juce::File& temporary)
{
    std::ofstream output (toPath (temporary), std::ios::binary | std::ios::trunc);
    if (! output.is_open())
        return fail (ATCUnlocker::notAnArchive, "cannot write " + temporary.getFullPathName().toStdString());

    auto result = unlocker.extractEntry (output, input, entry.size);
    output.close();
    if (result != ATCUnlocker::ok)
        return fail (result, describe (result));

    if (output.fail() || temporary.getSize() != entry.size)
        return fail (ATCUnlocker::notAnArchive,
                     "entry \"" + entry.name + "\" did not come out whole (short data or failed write)");
    return ATCUnlocker::ok;
}

void ArchiveExtractor::removeTemporaries()
{
    for (const auto& file : temporaries)
        file.deleteFile();
    temporaries.clear();
}

int ArchiveExtractor::fail (int code, const std::string& text)
{
    failureText = text;
    removeTemporaries();
    return code;
}
