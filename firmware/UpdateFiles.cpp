#include "firmware/UpdateFiles.h"

#include "platform/Platform.h"

namespace
{
const char archiveExtension[] = ".atc";
const char updateExtension[] = ".upd";
} // namespace

UpdateFiles::UpdateFiles (const juce::File& executable, const juce::File& givenArchive)
    : archive (givenArchive == juce::File() ? executable.withFileExtension (archiveExtension) : givenArchive)
    , updateFile (placeUpdateFile (executable, givenArchive != juce::File()))
{
}

UpdateFiles::~UpdateFiles() = default;

const juce::File& UpdateFiles::getUpdateFile() const noexcept
{
    static const juce::File none;
    return updateFile != nullptr ? updateFile->getFile() : none;
}

std::shared_ptr<const juce::MemoryBlock> UpdateFiles::readUpdateFile (juce::int64 largestSize) const
{
    return updateFile != nullptr ? updateFile->read (largestSize) : nullptr;
}

std::unique_ptr<UnlockedImage> UpdateFiles::placeUpdateFile (const juce::File& executable, bool archiveGiven)
{
    const auto beside = executable.withFileExtension (updateExtension);

    // An archive opened from elsewhere says nothing about the program's
    // folder, which may be a system folder or shared with other users: its
    // unlocked firmware never goes there.
    if (! archiveGiven && platform::canCreateFilesIn (executable.getParentDirectory()))
        return UnlockedImage::at (beside);

    return UnlockedImage::inPrivateFolder (executable.getFileNameWithoutExtension(), beside.getFileName());
}

juce::File UpdateFiles::archiveFromArguments (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    if (arguments.size() != 1 || arguments[0].isEmpty())
        return {};

    const auto named = workingFolder.getChildFile (arguments[0]);
    if (! named.existsAsFile())
        return {};

    juce::FileInputStream stream (named);
    return stream.openedOk() ? named : juce::File();
}

void UpdateFiles::remove() const
{
    if (updateFile != nullptr)
        updateFile->remove();
}
