/*
 * Opens a firmware archive through the unlocker, reads every header entry and decodes its name,
 * then extracts entries from one forward-only stream. The counter next marks the first entry not
 * yet read. extract reads through and checks any skipped entries first, then writes the wanted one
 * through a counting buffer so its size can be checked against the header. verifyEnd reads through
 * the rest and asks the unlocker whether the stream ends there. Until open succeeds, extract and
 * verifyEnd only fail.
 */
#include "firmware/FirmwareArchive.h"

#include "platform/Platform.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

namespace
{
const char programPassword[] = "mqrelvonpastigkubwex";
const char identification[] = "ZRV417KLV";
// The identification is compared without its terminating zero, so the constant must have exactly
// identificationLength characters.
static_assert (sizeof (identification) - 1 == FirmwareArchive::identificationLength);

// u8path reads the bytes as UTF-8, so non-ASCII names reach the file system unchanged instead of
// passing through the narrow code page.
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
}

// The cast through uint8_t keeps a high byte from turning negative, so byte 0xE9 becomes U+00E9
// rather than an invalid code point.
juce::String decodeName (const std::string& name)
{
    if (const auto text = platform::narrowNameToString (name))
        return *text;

    juce::String text;
    for (auto byte : name)
        text << juce::String::charToString ((juce::juce_wchar) (uint8_t) byte);
    return text;
}

// The unlocker counts in 32 bits: a negative size or one beyond that cannot
// be extracted whole. -1 stands for a field without a number.
bool hasUsableSize (const ATCEntry& entry)
{
    return entry.size >= 0 && entry.size <= (int64_t) std::numeric_limits<uint32_t>::max();
}

bool hasNoSize (const ATCEntry& entry) { return entry.size == -1; }

// Passes what is written on to another buffer, or nowhere, and counts it.
class CountingBuffer : public std::streambuf
{
public:
    explicit CountingBuffer (std::streambuf* targetToUse) : target (targetToUse) {}

    int64_t getCount() const noexcept { return count; }

protected:
    std::streamsize xsputn (const char* data, std::streamsize size) override
    {
        // sputn may take fewer bytes than offered. Only what the target took is counted, so a
        // failing write shows up as a short count.
        const auto written = target != nullptr ? target->sputn (data, size) : size;
        count += written;
        return written;
    }

    int overflow (int c) override
    {
        // An eof passed in is no byte to write and is reported as success. A real byte goes
        // through xsputn like any other write.
        if (traits_type::eq_int_type (c, traits_type::eof()))
            return traits_type::not_eof (c);

        const auto byte = traits_type::to_char_type (c);
        return xsputn (&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::streambuf* target;
    int64_t count = 0;
};

ArchiveError openFailure (ATCUnlocker::Result code)
{
    // Any code not listed here, including ok, reads as notAnArchive.
    switch (code)
    {
        case ATCUnlocker::wrongPassword:
            return ArchiveError::wrongPassword;
        case ATCUnlocker::markedBroken:
            return ArchiveError::markedBroken;
        case ATCUnlocker::damagedHeader:
            return ArchiveError::damagedHeader;
        case ATCUnlocker::unsupportedVersion:
            return ArchiveError::unsupportedVersion;
        case ATCUnlocker::decompressionFailed:
            return ArchiveError::damagedData;
        default:
            return ArchiveError::notAnArchive;
    }
}
} // namespace

FirmwareArchive::Password FirmwareArchive::fixedPassword() { return passwordFrom (programPassword); }

FirmwareArchive::Password FirmwareArchive::passwordFrom (const std::string& text)
{
    Password result {};
    // At most 32 bytes are copied and the rest stays zero: a 40-byte text keeps its first 32, and
    // a 5-byte text is followed by 27 zeros.
    std::memcpy (result.data(), text.data(), std::min (text.size(), result.size()));
    return result;
}

FirmwareArchive::FirmwareArchive (const juce::File& archive, const Password& passwordToUse) : password (passwordToUse)
{
    // A folder opens as a stream on some systems; it is no archive anywhere.
    if (archive.existsAsFile())
        input = std::make_unique<std::ifstream> (toPath (archive), std::ios::binary);
}

FirmwareArchive::FirmwareArchive (std::unique_ptr<std::istream> archive, const Password& passwordToUse)
    : input (std::move (archive)), password (passwordToUse)
{
}

FirmwareArchive::~FirmwareArchive()
{
    // The unlocker is closed only after an open that succeeded.
    if (opened)
        unlocker.close();
}

void FirmwareArchive::allowDamagedOlderData() { unlocker.allowDamagedOlderData (true); }

ArchiveError FirmwareArchive::open()
{
    // ! *input also catches a file stream that failed to open. When the path was no file, input is
    // null.
    if (input == nullptr || ! *input)
        return ArchiveError::unreadable;

    if (const auto result = unlocker.open (*input, password.data()); result != ATCUnlocker::ok)
        return openFailure (result);

    opened = true;
    entries.resize ((size_t) unlocker.getEntryCount());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        unlocker.getEntry (entries[i].record, (uint32_t) i);
        // Names are decoded once here, so choosing an entry compares text and never raw bytes.
        entries[i].name = decodeName (entries[i].record.name);
    }
    return ArchiveError::none;
}

ArchiveError FirmwareArchive::chooseEveryEntryNamed (const juce::String& name, size_t& index) const
{
    if (entries.empty())
        return ArchiveError::noSuchEntry;

    for (const auto& entry : entries)
    {
        // One entry of another name ends the choice at once. With three entries all of the wanted
        // name and size, index becomes 2.
        if (entry.name != name)
            return ArchiveError::noSuchEntry;

        if (! hasUsableSize (entry.record))
            return ArchiveError::unusableEntry;
    }

    index = entries.size() - 1;
    return ArchiveError::none;
}

ArchiveError FirmwareArchive::chooseEntry (const juce::String& wanted, size_t& index) const
{
    std::vector<size_t> candidates;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& name = entries[i].name;
        // Without a wanted name, a single entry always qualifies. Otherwise each name ending in
        // .upd does: entries a.bin and b.UPD give b.UPD, and two .upd entries give ambiguousEntry.
        if (wanted.isNotEmpty() ? name == wanted : entries.size() == 1 || name.endsWithIgnoreCase (".upd"))
            candidates.push_back (i);
    }

    if (candidates.size() != 1)
        return candidates.empty() ? ArchiveError::noSuchEntry : ArchiveError::ambiguousEntry;

    index = candidates.front();
    // The size is checked only after the choice, so a unique match without a usable size reports
    // unusableEntry, not noSuchEntry.
    return hasUsableSize (entries[index].record) ? ArchiveError::none : ArchiveError::unusableEntry;
}

ArchiveError FirmwareArchive::extract (size_t index, const juce::File& target)
{
    // If the target cannot be opened, the archive is never touched and the result stays
    // cannotStore.
    auto result = ArchiveError::cannotStore;
    {
        std::ofstream output (toPath (target), std::ios::binary | std::ios::trunc);
        if (output.is_open())
        {
            result = extract (index, output);
            output.close();
        }

        // A write that fails shows up only when the file is closed.
        if (result == ArchiveError::none && (output.fail() || target.getSize() != entries[index].record.size))
            result = ArchiveError::cannotStore;
    }

    // Every failure removes the target, so no partial image is left behind.
    if (result != ArchiveError::none)
        target.deleteFile();
    return result;
}

ArchiveError FirmwareArchive::extract (size_t index, std::ostream& output)
{
    // The stream only moves forward. An index below next has already been passed, so extracting
    // the same index twice fails with noSuchEntry.
    if (! opened || index < next || index >= entries.size())
        return ArchiveError::noSuchEntry;

    if (const auto skipped = readThrough (index); skipped != ArchiveError::none)
        return skipped;

    // next moves on before extracting. A retry of this index after a failure is then refused
    // instead of reading from the middle of the entry.
    next = index + 1;
    return extractOne (entries[index], &output);
}

ArchiveError FirmwareArchive::verifyEnd()
{
    if (! opened)
        return ArchiveError::damagedData;

    // Entries that were never extracted are still decompressed and checked here.
    if (const auto skipped = readThrough (entries.size()); skipped != ArchiveError::none)
        return skipped;

    // The entries' sizes must account for the whole stream: what lies beyond
    // them could only be an entry that the header does not list.
    return unlocker.verifyStreamEndsHere (*input) == ATCUnlocker::ok ? ArchiveError::none : ArchiveError::damagedData;
}

ArchiveError FirmwareArchive::readThrough (size_t end)
{
    // next advances only past an entry that succeeded, so after a failure it stays on the failing
    // entry.
    for (; next < end; ++next)
        if (const auto result = extractOne (entries[next], nullptr); result != ArchiveError::none)
            return result;

    return ArchiveError::none;
}

// An entry whose size field holds no number holds no data: it is passed over
// when read through, and cannot be extracted.
ArchiveError FirmwareArchive::extractOne (const Entry& entry, std::ostream* output)
{
    // An entry whose size is -1 is skipped without reading while reading through. Asked for
    // output, it fails the next check as unusable.
    if (hasNoSize (entry.record) && output == nullptr)
        return ArchiveError::none;

    if (! hasUsableSize (entry.record))
        return ArchiveError::unusableEntry;

    // With no output, the null target makes the buffer discard the bytes while still counting
    // them.
    CountingBuffer counted (output != nullptr ? output->rdbuf() : nullptr);
    std::ostream countingStream (&counted);

    if (unlocker.extractEntry (countingStream, *input, entry.record.size) != ATCUnlocker::ok)
        return ArchiveError::damagedData;

    // A failed write is reported as cannotStore before the count is compared, so it never shows up
    // as shortEntry.
    if (output != nullptr && (countingStream.fail() || output->fail()))
        return ArchiveError::cannotStore;

    // A header size of 1000 with 900 bytes counted gives shortEntry.
    return counted.getCount() == entry.record.size ? ArchiveError::none : ArchiveError::shortEntry;
}

bool FirmwareArchive::beginsWithIdentification (const char* data, size_t size)
{
    return size >= identificationLength && std::memcmp (data, identification, identificationLength) == 0;
}

bool FirmwareArchive::beginsWithIdentification (const juce::File& image)
{
    // A file shorter than the identification returns fewer bytes and fails the length test, so the
    // zeroed buffer is never compared.
    char start[identificationLength] {};
    juce::FileInputStream stream (image);
    return stream.openedOk() && stream.read (start, (int) identificationLength) == (int) identificationLength
           && beginsWithIdentification (start, identificationLength);
}
