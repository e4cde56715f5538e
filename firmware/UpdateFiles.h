#pragma once

#include "firmware/UnlockedImage.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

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
    // a private folder made for this run. A given archive is the only one the
    // run reads, even one that is missing or a default File (a command line
    // that named several): the unlock then fails, and never falls back to an
    // archive beside the executable. Either way the update file carries
    // the executable's name with ".upd", which is also the entry the archive
    // must hold. When no private folder can be made, the update file is a
    // default File, which no unlock can write.
    explicit UpdateFiles (const juce::File& executable, const std::optional<juce::File>& givenArchive = std::nullopt);

    // Removes the update file and the private folder, as remove() does.
    ~UpdateFiles();

    // The archive that a command line names: its one argument, whether or not
    // that is a file that can be read (a relative name counts from
    // workingFolder). Nothing for an empty command line; a default File for
    // one that names several.
    static std::optional<juce::File> archiveFromArguments (const juce::StringArray& arguments,
                                                           const juce::File& workingFolder);

    // Removes the private folders, and the update file beside the
    // executable, that earlier runs of it left when they ended without their
    // clean-up (killed, crashed), and only those: what a run that may still
    // go on made stays, and so does a file no run recorded as its own.
    static void removeLeftoversOf (const juce::File& executable);

    // How a given archive that the unlock could not use stands.
    enum class GivenArchive
    {
        none,       // no archive was given
        usable,     // a file that can be read
        several,    // the command line named several
        notAFile,   // missing, or a folder
        unreadable  // a file this user cannot read
    };
    GivenArchive describeGivenArchive() const;

    const juce::File& getArchive() const noexcept { return archive; }
    bool isArchiveGiven() const noexcept { return archiveGiven; }
    const juce::File& getUpdateFile() const noexcept;

    // The update file's bytes, as UnlockedImage::read gives them; null
    // without a place for the file.
    std::shared_ptr<const juce::MemoryBlock> readUpdateFile (juce::int64 largestSize) const;

    // Deletes the update file, wherever this run put it, and the private
    // folder if there is one.
    void remove() const;

private:
    static std::unique_ptr<UnlockedImage> placeUpdateFile (const juce::File& executable, bool givenElsewhere);

    juce::File archive;
    bool archiveGiven;
    std::unique_ptr<UnlockedImage> updateFile; // nullptr when no private folder could be made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateFiles)
};
