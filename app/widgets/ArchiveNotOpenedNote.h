#pragma once

#include "app/widgets/WrappedText.h"

// Says that a second start of the program named an archive that this window
// does not open, and how to use it. Once shown it stays for the rest of the
// run, in the language of each phase shown.
class ArchiveNotOpenedNote : public WrappedText
{
public:
    ArchiveNotOpenedNote();

    // Shows the note for the archives named (their file names).
    void show (const juce::StringArray& archiveNames);

    // Writes the note again in the current language, if it is shown.
    void showInCurrentLanguage();

    static juce::String textFor (const juce::StringArray& archiveNames, int language);

private:
    juce::StringArray names;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArchiveNotOpenedNote)
};
