#pragma once

#include <juce_core/juce_core.h>

// Removes a run's files even while a reader still has one open. Windows
// deletes no open file, nor a folder that holds one, and a reader stuck in a
// read (a stalled disk, a hung network share) keeps its file open long after
// its transfer has been stopped. So whoever lets go of the file last removes
// it: the remover at once when nobody reads it, else the last reader as it
// closes the file. The same happens on every platform, so that a removal
// never races a reader.
class FileRemoval
{
public:
    // Held by a reader from before it opens the file until after it has
    // closed it.
    class Reading
    {
    public:
        explicit Reading (const juce::File& file);

        // Carries out a removal that waited for the readers when this is the
        // last of them.
        ~Reading();

    private:
        const juce::File file;

        JUCE_DECLARE_NON_COPYABLE (Reading)
    };

    // Deletes the file and then, when one is given, the folder with all that
    // is in it: now when nobody reads the file, else as the last reader lets
    // go of it. True when it was done now.
    static bool remove (const juce::File& file, const juce::File& folder = {});

    // True while some reader holds the file.
    static bool isBeingRead (const juce::File& file);
};
