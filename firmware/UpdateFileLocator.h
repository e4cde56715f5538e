#pragma once

#include <juce_core/juce_core.h>

// The firmware arrives as an encrypted archive beside the executable, named
// like it with the extension ".atc". These unlock it into the update file
// (extension ".upd") beside the executable and check the update file's
// identification.

// 0 if the update file beside the running executable has been unlocked and
// begins with the firmware identification, 4 otherwise.
int checkUpdateFile();

// The same for the executable at the given path.
int checkUpdateFile (const juce::File& executable);

// Unlocks the archive beside executable into the update file: 0 when every
// entry was written, 1 when an entry without a size was skipped, 2 for a
// wrong password, 3 for any other failure.
int unlockUpdateFile (const juce::File& executable);
