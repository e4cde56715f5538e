/*
 * Decides where one update run's archive and unlocked update file lie, and owns the update file
 * through an UnlockedImage held for the object's lifetime. The constructor's initialisers run in
 * the members' declared order: archive, archiveGiven, then updateFile. placeUpdateFile reads
 * archiveGiven, so that order must stay. Every reader of the update file goes through
 * getUpdateFile, readUpdateFile or remove, which answer a null UnlockedImage with a default File,
 * null bytes or nothing.
 */
#include "firmware/UpdateFiles.h"

#include "platform/Platform.h"

namespace
{
// withFileExtension replaces the executable's own extension, so "mixer.exe" gives "mixer.atc" and
// "mixer.upd".
const char archiveExtension[] = ".atc";
const char updateExtension[] = ".upd";
} // namespace

UpdateFiles::UpdateFiles (const juce::File& executable, const std::optional<juce::File>& givenArchive)
    : archive (givenArchive.value_or (executable.withFileExtension (archiveExtension)))
    , archiveGiven (givenArchive.has_value())
    , updateFile (placeUpdateFile (executable, archiveGiven))
{
}

UpdateFiles::~UpdateFiles() = default;

const juce::File& UpdateFiles::getUpdateFile() const noexcept
{
    // Static so the returned reference outlives the call.
    static const juce::File none;
    return updateFile != nullptr ? updateFile->getFile() : none;
}

std::shared_ptr<const juce::MemoryBlock> UpdateFiles::readUpdateFile (juce::int64 largestSize) const
{
    return updateFile != nullptr ? updateFile->read (largestSize) : nullptr;
}

std::unique_ptr<UnlockedImage> UpdateFiles::placeUpdateFile (const juce::File& executable, bool givenElsewhere)
{
    const auto beside = executable.withFileExtension (updateExtension);

    // An archive opened from elsewhere says nothing about the program's
    // folder, which may be a system folder or shared with other users: its
    // unlocked firmware never goes there.
    if (! givenElsewhere && platform::canCreateFilesIn (executable.getParentDirectory()))
        return UnlockedImage::at (beside);

    return UnlockedImage::inPrivateFolder (executable.getFileNameWithoutExtension(), beside.getFileName());
}

std::optional<juce::File> UpdateFiles::archiveFromArguments (const juce::StringArray& arguments,
                                                             const juce::File& workingFolder)
{
    if (arguments.isEmpty())
        return std::nullopt;

    // A command line of several names no one archive: the run reads none.
    if (arguments.size() != 1)
        return juce::File();

    return workingFolder.getChildFile (arguments[0]);
}

void UpdateFiles::removeLeftoversOf (const juce::File& executable)
{
    UnlockedImage::removeAbandonedFolders (executable.getFileNameWithoutExtension());
    UnlockedImage::removeAbandonedFile (executable.withFileExtension (updateExtension));
}

UpdateFiles::GivenArchive UpdateFiles::describeGivenArchive() const
{
    if (! archiveGiven)
        return GivenArchive::none;

    if (archive == juce::File())
        return GivenArchive::several;

    if (! archive.existsAsFile())
        return GivenArchive::notAFile;

    // Opening a stream is the readability test; the stream closes on return.
    juce::FileInputStream stream (archive);
    return stream.openedOk() ? GivenArchive::usable : GivenArchive::unreadable;
}

void UpdateFiles::remove() const
{
    if (updateFile != nullptr)
        updateFile->remove();
}
