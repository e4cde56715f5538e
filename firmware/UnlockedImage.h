#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The file that a firmware image is unlocked into, and the private folder
// made for it when there is one. Removing it (explicitly, or by destruction
// on any way out) takes both away, so no unlocked firmware outlives its run.
class UnlockedImage
{
public:
    // A file at a place the caller chose and may write to; no folder of its
    // own. A record beside it (ownerRecordFor) names the computer and the
    // process of the run that made it, for as long as the file is there.
    static std::unique_ptr<UnlockedImage> at (const juce::File& file);

    static juce::File ownerRecordFor (const juce::File& file);

    // A file of the given name in a new folder in the user's temporary folder
    // that only the user can open, its name beginning with folderPrefix.
    // Nullptr when no such folder can be made.
    // The folder carries a record of the process that made it, so that a
    // later start can tell it from the folder of a run that still goes on.
    static std::unique_ptr<UnlockedImage> inPrivateFolder (const juce::String& folderPrefix,
                                                           const juce::String& fileName);

    // Removes what runs that ended without their clean-up (killed, crashed)
    // left: the private folders of this prefix, this user's own, whose
    // recorded process has ended. A folder without a record, or whose
    // process may still run, stays. Returns how many went.
    static int removeAbandonedFolders (const juce::String& folderPrefix);

    // The same for a file made by at(): removes it, and its record, when the
    // record names this computer and a process of it that has ended. A file
    // without a record, a record of another computer or user, or of a process
    // that may still run: everything stays. True when a leftover went.
    static bool removeAbandonedFile (const juce::File& file);

    ~UnlockedImage();

    const juce::File& getFile() const noexcept { return file; }

    // The file's bytes, read whole, once, for every transfer that sends them;
    // null when the file is missing, cannot be read whole or is longer than
    // largestSize. While the read goes on, a removal waits for it (FileRemoval).
    std::shared_ptr<const juce::MemoryBlock> read (juce::int64 largestSize) const;

    // Deletes the file and the private folder, if any: now, or once the last
    // reader of the file has closed it (FileRemoval); harmless when they are
    // gone.
    void remove() const;

private:
    UnlockedImage (const juce::File& file, const juce::File& privateFolder);

    const juce::File file;
    const juce::File privateFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnlockedImage)
};
