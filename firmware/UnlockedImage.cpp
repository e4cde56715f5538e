#include "firmware/UnlockedImage.h"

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

void UnlockedImage::remove() const
{
    if (file.existsAsFile())
        file.deleteFile();

    if (privateFolder != juce::File())
        privateFolder.deleteRecursively();
}
