#include "firmware/UpdateFileLocator.h"

#include "firmware/ATCUnlocker.h"
#include "platform/Platform.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace
{
enum UnlockResult
{
    unlocked = 0,
    unlockedWithSkippedEntry = 1,
    passwordRejected = 2,
    unlockFailed = 3
};

constexpr int updateFileMissing = 4;

const char identification[] = "ZRV417KLV";
constexpr size_t identificationLength = sizeof (identification) - 1;

// The archive unlocker reads all 32 bytes as the key.
using PasswordBuffer = std::array<char, 32>;

PasswordBuffer makePassword()
{
    PasswordBuffer password {};
    const char letters[] = "mqrelvonpastigkubwex";
    std::memcpy (password.data(), letters, sizeof (letters) - 1);
    return password;
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
}

// An entry name as text through the system's code page; bytes that are not
// valid there are taken one by one, so that they never compare equal to a
// name by accident.
juce::String entryNameToString (const std::string& name)
{
    if (const auto text = platform::narrowNameToString (name))
        return *text;

    juce::String text;
    for (auto byte : name)
        text << juce::String::charToString ((juce::juce_wchar) (uint8_t) byte);
    return text;
}

bool hasIdentification (const juce::File& updateFile)
{
    char start[identificationLength] {};
    juce::FileInputStream stream (updateFile);
    return stream.openedOk() && stream.read (start, (int) identificationLength) == (int) identificationLength
           && std::memcmp (start, identification, identificationLength) == 0;
}

// Writes one entry to the update file. Only a file of exactly the entry's
// size counts: a failed extraction, a short or failed write, or an update
// file that cannot be created is a failure.
bool writeEntry (ATCUnlocker& unlocker, std::istream& archive, const juce::File& updateFile, int64_t size)
{
    std::ofstream output (toPath (updateFile), std::ios::binary | std::ios::trunc);
    if (! output.is_open())
        return false;

    auto extracted = unlocker.extractEntry (output, archive, size);
    output.close();
    return extracted == ATCUnlocker::ok && ! output.fail() && updateFile.getSize() == size;
}

int unlockEntries (ATCUnlocker& unlocker, std::istream& archive, const juce::File& updateFile)
{
    bool skipped = false;
    bool wroteAny = false;

    for (int i = 0; i < unlocker.getEntryCount(); ++i)
    {
        ATCEntry entry;
        unlocker.getEntry (entry, (uint32_t) i);

        if (entry.size == -1)
        {
            skipped = true;
            continue;
        }

        if (entryNameToString (entry.name) != updateFile.getFileName())
            return unlockFailed;

        // extract counts in 32 bits; a larger or negative size cannot be
        // written whole.
        if (entry.size < 0 || entry.size > (int64_t) std::numeric_limits<uint32_t>::max())
            return unlockFailed;

        if (! writeEntry (unlocker, archive, updateFile, entry.size))
            return unlockFailed;
        wroteAny = true;
    }

    // An entry can be written whole before the checksum at the stream's end
    // has been read.
    if (wroteAny && unlocker.verifyStreamEnd (archive) != ATCUnlocker::ok)
        return unlockFailed;

    return skipped ? unlockedWithSkippedEntry : unlocked;
}
} // namespace

int checkUpdateFile (const UpdateFiles& files)
{
    if (! files.getArchive().existsAsFile())
        return updateFileMissing;

    if (unlockUpdateFile (files) != unlocked)
        return updateFileMissing;

    const auto& updateFile = files.getUpdateFile();
    if (! updateFile.existsAsFile() || ! hasIdentification (updateFile))
        return updateFileMissing;

    return 0;
}

int unlockUpdateFile (const UpdateFiles& files)
{
    auto password = makePassword();
    const auto& updateFile = files.getUpdateFile();
    std::ifstream archive (toPath (files.getArchive()), std::ios::binary);

    ATCUnlocker unlocker;
    auto opened = unlocker.open (archive, password.data());
    if (opened != ATCUnlocker::ok)
    {
        unlocker.close();
        return opened == ATCUnlocker::wrongPassword ? passwordRejected : unlockFailed;
    }

    auto result = unlockEntries (unlocker, archive, updateFile);
    unlocker.close();

    // Nothing of an archive that failed is left to be taken for firmware.
    if (result == unlockFailed && updateFile.existsAsFile())
        updateFile.deleteFile();

    return result;
}
