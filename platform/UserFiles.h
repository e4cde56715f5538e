#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace platform
{
// The user's own folder for what programs keep between runs: XDG_STATE_HOME
// where it names an absolute path, else ~/.local/state; %LOCALAPPDATA% on
// Windows.
juce::File userStateFolder();

// The name by which a program keeps its folder there, by the system's
// custom: lower case with '-' for '_' here, the program's own name on Windows.
juce::String stateFolderName (const juce::String& programName);

// Creates the folder and its missing parents, new ones open to the user
// alone; true when the folder exists afterwards.
bool createUserOnlyFolder (const juce::File& folder);

// The reason appendToUserOnlyFile gives when the write took only part of the
// bytes (a full disk, a quota).
inline constexpr const char* partialWriteReason = "the disk took only part of it";

// Appends the bytes to the file with one write, so that two processes that
// append at once never mix their bytes, and flushes them to the disk. A new
// file is readable and writable by the user alone. False, with the system's
// reason in error, when that fails.
bool appendToUserOnlyFile (const juce::File& file, const void* data, size_t size, juce::String& error);

// An exclusive lock on a file, between processes as well as threads, held
// from construction until destruction; the constructor waits for a holder
// elsewhere. The file is made (the user's alone) when missing.
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile);
    ~FileLock();

    // False when the file could not be opened or locked: nothing is held.
    bool isHeld() const noexcept { return held; }

private:
    intptr_t handle = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
} // namespace platform
