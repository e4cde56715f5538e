#include "firmware/UnlockedImage.h"

#include "firmware/FileRemoval.h"
#include "platform/Platform.h"

std::unique_ptr<UnlockedImage> UnlockedImage::at (const juce::File& file)
{
    return std::unique_ptr<UnlockedImage> (new UnlockedImage (file, {}));
}

std::unique_ptr<UnlockedImage> UnlockedImage::inPrivateFolder (const juce::String& folderPrefix,
                                                               const juce::String& fileName)
{
    const auto folder = platform::createPrivateFolder (folderPrefix);
    if (folder == juce::File())
        return nullptr;

    return std::unique_ptr<UnlockedImage> (new UnlockedImage (folder.getChildFile (fileName), folder));
}

UnlockedImage::UnlockedImage (const juce::File& fileToUse, const juce::File& privateFolderToUse)
    : file (fileToUse), privateFolder (privateFolderToUse)
{
}

UnlockedImage::~UnlockedImage() { remove(); }

std::shared_ptr<const juce::MemoryBlock> UnlockedImage::read (juce::int64 largestSize) const
{
    const FileRemoval::Reading reading (file);

    if (! file.existsAsFile() || file.getSize() > largestSize)
        return nullptr;

    auto bytes = std::make_shared<juce::MemoryBlock>();
    if (! file.loadFileAsData (*bytes) || (juce::int64) bytes->getSize() != file.getSize())
        return nullptr;

    return bytes;
}

void UnlockedImage::remove() const
{
    // A transfer's reader that is stuck in a read may still have the file
    // open, which Windows would not delete: the reader then removes both as
    // it lets go.
    FileRemoval::remove (file, privateFolder);
}
