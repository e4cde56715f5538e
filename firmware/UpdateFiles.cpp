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

UpdateFiles::~UpdateFiles()
{
    if (privateFolder != juce::File())
        privateFolder.deleteRecursively();
}

juce::File UpdateFiles::placeUpdateFile (const juce::File& executable, bool archiveGiven)
{
    const auto beside = executable.withFileExtension (updateExtension);

    // An archive opened from elsewhere says nothing about the program's
    // folder, which may be a system folder or shared with other users: its
    // unlocked firmware never goes there.
    if (! archiveGiven && platform::canCreateFilesIn (executable.getParentDirectory()))
        return beside;

    privateFolder = platform::createPrivateFolder (executable.getFileNameWithoutExtension());
    return privateFolder == juce::File() ? juce::File() : privateFolder.getChildFile (beside.getFileName());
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
    if (updateFile.existsAsFile())
        updateFile.deleteFile();

    if (privateFolder != juce::File())
        privateFolder.deleteRecursively();
}
