#pragma once

#include "firmware/UpdateFiles.h"

#include <juce_core/juce_core.h>

// The firmware arrives as an encrypted archive. These unlock it into the
// run's update file and check the update file's identification; where the
// two files are is decided by UpdateFiles.

// 0 if the update file has been unlocked from the archive and begins with
// the firmware identification, 4 otherwise.
int checkUpdateFile (const UpdateFiles& files);

// Unlocks the archive into the update file: 0 when every entry was written,
// 1 when an entry without a size was skipped, 2 for a wrong password, 3 for
// any other failure.
int unlockUpdateFile (const UpdateFiles& files);
