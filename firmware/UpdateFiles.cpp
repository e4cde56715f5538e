#include "firmware/UpdateFiles.h"

namespace
{
const char archiveExtension[] = ".atc";
const char updateExtension[] = ".upd";
} // namespace

UpdateFiles::UpdateFiles (const juce::File& executable, const juce::File& givenArchive)
    : archive (givenArchive == juce::File() ? executable.withFileExtension (archiveExtension) : givenArchive)
    , updateFile (executable.withFileExtension (updateExtension))
{
}

void UpdateFiles::remove() const
{
    if (updateFile.existsAsFile())
        updateFile.deleteFile();
}
