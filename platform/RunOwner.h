#pragma once

// What tells a run's leftovers from the files of a run that still goes on:
// which process made them, whether it still runs, and where runs put their
// private folders.

#include <juce_core/juce_core.h>

namespace platform
{
// This process as the system tells processes apart: its id and the moment it
// started, so that a later process that is given the same id is not taken
// for it.
juce::String currentProcessIdentity();

// False only when the process that an identity of currentProcessIdentity()
// names has certainly ended: no process has its id, or the one that has it
// started at another moment. Anything else, a text that is no identity
// included, counts as running: what cannot be proved gone is left alone.
bool isProcessRunning (const juce::String& identity);

// The folders in which createPrivateFolder makes its folders, in the order
// it tries them.
juce::Array<juce::File> privateFolderBases();

// True when the folder is a real folder (no link) that this user owns.
bool isOwnFolder (const juce::File& folder);

// True when the file is a plain file (no link, no folder) that this user
// owns.
bool isOwnFile (const juce::File& file);
} // namespace platform
