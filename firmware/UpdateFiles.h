#pragma once

#include <juce_core/juce_core.h>

// The two files of one update run: the archive that is unlocked, and the
// update file that it is unlocked into, sent from and removed at the end.
// The locator, the transfer and the clean-up all take the update file from
// here, so that its place is decided once.
class UpdateFiles
{
public:
    // Decides the files for the given executable. Without a given archive the
    // archive lies beside the executable, named like it with ".atc". Either
    // way the update file carries the executable's name with ".upd", which
    // is also the entry the archive must hold.
    explicit UpdateFiles (const juce::File& executable, const juce::File& givenArchive = {});

    const juce::File& getArchive() const noexcept { return archive; }
    const juce::File& getUpdateFile() const noexcept { return updateFile; }

    // Deletes the update file, wherever this run put it.
    void remove() const;

private:
    juce::File archive;
    juce::File updateFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateFiles)
};
