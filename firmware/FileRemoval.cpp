#include "firmware/FileRemoval.h"

#include <map>
#include <mutex>

namespace
{
struct Readers
{
    int count = 0;
    bool removalWaits = false;
    juce::File folder;
};

// Every file that is being read or waits to be removed, by its full path.
// Guarded by the lock; the removals themselves run outside it, as a delete
// may take long on a slow disk. Never destroyed: a reader still stuck in a
// read while the program ends may come back to them.
std::mutex& lock()
{
    static auto* instance = new std::mutex();
    return *instance;
}

std::map<juce::String, Readers>& readersOfFiles()
{
    static auto* instance = new std::map<juce::String, Readers>();
    return *instance;
}

void deleteNow (const juce::File& file, const juce::File& folder)
{
    if (file.existsAsFile())
        file.deleteFile();

    if (folder != juce::File())
        folder.deleteRecursively();
}
} // namespace

FileRemoval::Reading::Reading (const juce::File& fileToRead) : file (fileToRead)
{
    const std::lock_guard<std::mutex> guard (lock());
    ++readersOfFiles()[file.getFullPathName()].count;
}

FileRemoval::Reading::~Reading()
{
    juce::File folder;

    {
        const std::lock_guard<std::mutex> guard (lock());
        auto& readers = readersOfFiles();
        const auto entry = readers.find (file.getFullPathName());

        if (entry == readers.end() || --entry->second.count > 0)
            return;

        const auto removalWaits = entry->second.removalWaits;
        folder = entry->second.folder;
        readers.erase (entry);

        if (! removalWaits)
            return;
    }

    deleteNow (file, folder);
}

bool FileRemoval::remove (const juce::File& file, const juce::File& folder)
{
    {
        const std::lock_guard<std::mutex> guard (lock());
        auto& readers = readersOfFiles();
        const auto entry = readers.find (file.getFullPathName());

        if (entry != readers.end() && entry->second.count > 0)
        {
            // A second remover may name the folder that the first left out.
            entry->second.removalWaits = true;
            if (folder != juce::File())
                entry->second.folder = folder;
            return false;
        }
    }

    deleteNow (file, folder);
    return true;
}

bool FileRemoval::isBeingRead (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock());
    const auto& readers = readersOfFiles();
    const auto entry = readers.find (file.getFullPathName());
    return entry != readers.end() && entry->second.count > 0;
}
