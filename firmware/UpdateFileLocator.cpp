#include "firmware/UpdateFileLocator.h"

#include "firmware/FirmwareArchive.h"

namespace
{
ArchiveError unlockInto (FirmwareArchive& archive, const juce::File& updateFile)
{
    if (archive.getEntries().empty())
        return archive.verifyEnd();

    // Without a private folder there is no place for the firmware at all.
    if (updateFile == juce::File())
        return ArchiveError::cannotStore;

    size_t index = 0;
    if (const auto chosen = archive.chooseEveryEntryNamed (updateFile.getFileName(), index);
        chosen != ArchiveError::none)
        return chosen;

    if (const auto extracted = archive.extract (index, updateFile); extracted != ArchiveError::none)
        return extracted;

    // The entry can be written whole before the checksum at the stream's end
    // has been read.
    if (const auto verified = archive.verifyEnd(); verified != ArchiveError::none)
    {
        updateFile.deleteFile();
        return verified;
    }
    return ArchiveError::none;
}
} // namespace

ArchiveError checkUpdateFile (const UpdateFiles& files)
{
    FirmwareArchive archive (files.getArchive());

    if (const auto opened = archive.open(); opened != ArchiveError::none)
        return opened;

    const auto& updateFile = files.getUpdateFile();
    if (const auto unlocked = unlockInto (archive, updateFile); unlocked != ArchiveError::none)
        return unlocked;

    return FirmwareArchive::beginsWithIdentification (updateFile) ? ArchiveError::none : ArchiveError::notFirmware;
}
