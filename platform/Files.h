#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// True when this process can create files in the folder: it exists, and
// neither its access rights nor a read-only medium or share stop a new file.
bool canCreateFilesIn (const juce::File& folder);

// A new, empty folder in the user's temporary folder that only the user can
// open, its name beginning with namePrefix; a default File when none could
// be made. Where the configured temporary folder takes no new folder (a
// TMPDIR that names none), the system's own is used.
juce::File createPrivateFolder (const juce::String& namePrefix);
} // namespace platform
