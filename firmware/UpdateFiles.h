#pragma once

#include "firmware/UnlockedImage.h"

#include <juce_core/juce_core.h>

#include <memory>

// The two files of one update run: the archive that is unlocked, and the
// update file that it is unlocked into, sent from and removed at the end.
// The locator, the transfer and the clean-up all take the update file from
// here, so that its place is decided once.
class UpdateFiles
{
public:
    // Decides the files for the given executable. Without a given archive the
    // archive lies beside the executable, named like it with ".atc", and the
    // update file goes beside it too when its folder takes new files. With a
    // given archive, or a folder that takes none, the update file goes into
    // a private folder made for this run. Either way the update file carries
    // the executable's name with ".upd", which is also the entry the archive
    // must hold. When no private folder can be made, the update file is a
    // default File, which no unlock can write.
    explicit UpdateFiles (const juce::File& executable, const juce::File& givenArchive = {});

    // Removes the update file and the private folder, as remove() does.
    ~UpdateFiles();

    // The archive that a command line names: its one argument, when that is
    // a file that can be read (a relative name counts from workingFolder).
    // Any other command line names none, a default File.
    static juce::File archiveFromArguments (const juce::StringArray& arguments, const juce::File& workingFolder);

    const juce::File& getArchive() const noexcept { return archive; }
    const juce::File& getUpdateFile() const noexcept;

    // The update file's bytes, as UnlockedImage::read gives them; null
    // without a place for the file.
    std::shared_ptr<const juce::MemoryBlock> readUpdateFile (juce::int64 largestSize) const;

    // Deletes the update file, wherever this run put it, and the private
    // folder if there is one.
    void remove() const;

private:
    static std::unique_ptr<UnlockedImage> placeUpdateFile (const juce::File& executable, bool archiveGiven);

    juce::File archive;
    std::unique_ptr<UnlockedImage> updateFile; // nullptr when no private folder could be made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateFiles)
};
