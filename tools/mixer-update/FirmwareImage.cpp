#include "FirmwareImage.h"

#include "Sha256.h"
#include "firmware/ATCUnlocker.h"
#include "platform/Platform.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace
{
const char identification[] = "ZRV417KLV";
constexpr size_t identificationLength = sizeof (identification) - 1;

// The unlocker reads all 32 bytes as the key: the text, then zeros.
using PasswordBuffer = std::array<char, 32>;

PasswordBuffer makePassword (const juce::String& text)
{
    const std::string letters = text.isNotEmpty() ? text.toStdString() : std::string ("mqrelvonpastigkubwex");
    PasswordBuffer password {};
    std::memcpy (password.data(), letters.data(), std::min (letters.size(), password.size()));
    return password;
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
}

// Takes the entries before the wanted one, which the compressed stream
// holds first, and forgets them.
class DiscardingBuffer : public std::streambuf
{
protected:
    int overflow (int c) override { return traits_type::not_eof (c); }
    std::streamsize xsputn (const char*, std::streamsize count) override { return count; }
};

juce::String entryNames (const std::vector<ATCEntry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (juce::String::fromUTF8 (entry.name.c_str()));
    return names.joinIntoString (", ");
}

// The index of the entry to send, or -1 with the reason in 'why'.
int chooseEntry (const std::vector<ATCEntry>& entries, const juce::String& wanted, FirmwareImage::Result& why)
{
    std::vector<int> candidates;

    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto name = juce::String::fromUTF8 (entries[(size_t) i].name.c_str());
        const auto matches =
            wanted.isNotEmpty() ? name == wanted : entries.size() == 1 || name.endsWithIgnoreCase (".upd");
        if (matches)
            candidates.push_back (i);
    }

    if (candidates.size() == 1)
        return candidates.front();

    why = candidates.empty() ? FirmwareImage::noSuchEntry : FirmwareImage::ambiguousEntry;
    return -1;
}

FirmwareImage::Result openFailure (int code)
{
    switch (code)
    {
        case ATCUnlocker::wrongPassword:
            return FirmwareImage::wrongPassword;
        case ATCUnlocker::markedBroken:
        case ATCUnlocker::damagedHeader:
            return FirmwareImage::damaged;
        default:
            return FirmwareImage::notAnArchive;
    }
}

bool skipEntry (ATCUnlocker& unlocker, std::istream& archive, const ATCEntry& entry)
{
    DiscardingBuffer discarded;
    std::ostream sink (&discarded);
    return entry.size >= 0 && unlocker.extract (sink, archive, (uint32_t) entry.size) == ATCUnlocker::ok;
}

// The SHA-256 of the file and whether it begins with the identification.
bool digestFile (const juce::File& file, juce::String& sha256)
{
    juce::FileInputStream input (file);
    if (input.failedToOpen())
        return false;

    Sha256 digest;
    juce::HeapBlock<char> buffer (65536);
    char head[identificationLength] {};
    juce::int64 total = 0;

    while (! input.isExhausted())
    {
        const auto got = input.read (buffer.get(), 65536);
        if (got <= 0)
            break;
        if (total < (juce::int64) identificationLength)
            std::memcpy (head + total, buffer.get(),
                         (size_t) juce::jmin ((juce::int64) got, (juce::int64) identificationLength - total));
        digest.update (buffer.get(), (size_t) got);
        total += got;
    }

    sha256 = juce::String (Sha256::toHex (digest.finish()));
    return total >= (juce::int64) identificationLength && std::memcmp (head, identification, identificationLength) == 0;
}
} // namespace

FirmwareImage::~FirmwareImage() { remove(); }

void FirmwareImage::remove()
{
    if (folder != juce::File())
        folder.deleteRecursively();

    folder = file = juce::File();
}

FirmwareImage::Result FirmwareImage::fail (Result code, const juce::String& text)
{
    remove();
    failure = text;
    return code;
}

FirmwareImage::Result FirmwareImage::unlock (const juce::File& archiveFile, const juce::String& wanted,
                                             const juce::String& passwordText)
{
    std::ifstream archive (toPath (archiveFile), std::ios::binary);
    if (! archiveFile.existsAsFile() || ! archive.is_open())
        return fail (unreadable, "cannot read " + archiveFile.getFullPathName());

    auto password = makePassword (passwordText);
    ATCUnlocker unlocker;

    if (const auto opened = unlocker.open (archive, password.data()); opened != ATCUnlocker::ok)
    {
        const auto code = openFailure (opened);
        return fail (code, code == wrongPassword ? "wrong password"
                           : code == damaged     ? "the archive is damaged"
                                                 : "not an archive");
    }

    std::vector<ATCEntry> entries ((size_t) unlocker.getEntryCount());
    for (uint32_t i = 0; i < entries.size(); ++i)
        unlocker.getEntry (entries[i], i);

    Result why = ok;
    const auto index = chooseEntry (entries, wanted, why);
    if (index < 0)
        return fail (why, juce::String (why == noSuchEntry ? "no such entry" : "more than one entry could be meant")
                              + "; the archive holds: " + entryNames (entries));

    for (int i = 0; i < index; ++i)
        if (! skipEntry (unlocker, archive, entries[(size_t) i]))
            return fail (damaged, "the archive is damaged");

    const auto& entry = entries[(size_t) index];
    entryName = juce::String::fromUTF8 (entry.name.c_str());

    if (entry.size < 0 || entry.size > (int64_t) std::numeric_limits<uint32_t>::max())
        return fail (damaged, "the entry " + entryName + " has no usable size");

    folder = platform::createPrivateFolder ("mixer-update");
    if (folder == juce::File())
        return fail (cannotStore, "cannot make a private temporary folder");

    file = folder.getChildFile ("image.upd");
    {
        std::ofstream output (toPath (file), std::ios::binary | std::ios::trunc);
        const auto extracted = output.is_open() ? unlocker.extract (output, archive, (uint32_t) entry.size) : -1;
        output.close();

        if (extracted == -1 || output.fail())
            return fail (cannotStore, "cannot write the image in " + folder.getFullPathName());
        if (extracted != ATCUnlocker::ok || file.getSize() != entry.size)
            return fail (damaged, "the entry " + entryName + " is damaged");
    }

    // The checksum at the stream's end covers every entry, so it is read even
    // when the entry ended on a block boundary.
    if (unlocker.verifyStreamEnd (archive) != ATCUnlocker::ok)
        return fail (damaged, "the archive's checksum does not match");

    unlocker.close();
    size = entry.size;

    if (! digestFile (file, sha256))
        return fail (notFirmware, "the entry " + entryName + " is not firmware for this mixer");

    return ok;
}
