#pragma once

#include "firmware/ArchiveError.h"
#include "firmware/UpdateFiles.h"

// The firmware arrives as an encrypted archive. This unlocks it into the
// run's update file and checks the update file's identification; where the
// two files are is decided by UpdateFiles.
//
// Every entry of the archive must carry the update file's name (each one
// replaced the one before in the update file: the last is the firmware).
// An archive without entries writes nothing, and an update file already
// there decides. The update file is removed when the unlock fails part way;
// one without the identification stays, and the run removes it at its end.
ArchiveError checkUpdateFile (const UpdateFiles& files);
