#include "firmware/UnlockedImage.h"

#include "firmware/FileRemoval.h"
#include "platform/Platform.h"

namespace
{
// Names the process that made the private folder it lies in.
const char ownerRecordName[] = "owner";

// Beside a file of at(): the folder may be shared (a portable folder on a
// network drive), so the record names the computer too.
const char ownerRecordExtension[] = ".owner";

juce::String ownerOfFileBeside() { return juce::SystemStats::getComputerName() + "\n" + platform::currentProcessIdentity(); }

bool isAbandonedFileRecord (const juce::File& record)
{
    if (! platform::isOwnFile (record))
        return false;

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    return lines.size() == 2 && lines[0] == juce::SystemStats::getComputerName() && lines[0].isNotEmpty()
           && ! platform::isProcessRunning (lines[1]);
}
} // namespace

std::unique_ptr<UnlockedImage> UnlockedImage::at (const juce::File& file)
{
    // Written before the file exists: there is never a file of this run
    // without its record.
    ownerRecordFor (file).replaceWithText (ownerOfFileBeside(), false, false, "\n");
    return std::unique_ptr<UnlockedImage> (new UnlockedImage (file, {}));
}

juce::File UnlockedImage::ownerRecordFor (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ownerRecordExtension);
}

std::unique_ptr<UnlockedImage> UnlockedImage::inPrivateFolder (const juce::String& folderPrefix,
                                                               const juce::String& fileName)
{
    const auto folder = platform::createPrivateFolder (folderPrefix);
    if (folder == juce::File())
        return nullptr;

    // Without its record the folder is never taken for a leftover; the run
    // itself still removes it.
    folder.getChildFile (ownerRecordName).replaceWithText (platform::currentProcessIdentity());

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

    // Once the file has gone: a removal that a stuck reader puts off keeps
    // the record, which the next start then finds with an ended process.
    if (privateFolder == juce::File() && ! file.exists())
        ownerRecordFor (file).deleteFile();
}

int UnlockedImage::removeAbandonedFolders (const juce::String& folderPrefix)
{
    int removed = 0;

    for (const auto& base : platform::privateFolderBases())
    {
        for (const auto& folder : base.findChildFiles (juce::File::findDirectories, false, folderPrefix + "-*"))
        {
            const auto record = folder.getChildFile (ownerRecordName);

            if (! platform::isOwnFolder (folder) || ! record.existsAsFile()
                || platform::isProcessRunning (record.loadFileAsString()))
                continue;

            if (folder.deleteRecursively())
                ++removed;
        }
    }

    return removed;
}

bool UnlockedImage::removeAbandonedFile (const juce::File& file)
{
    const auto record = ownerRecordFor (file);

    if (! isAbandonedFileRecord (record))
        return false;

    if (file.exists() && (! platform::isOwnFile (file) || ! file.deleteFile()))
        return false;

    record.deleteFile();
    return true;
}
