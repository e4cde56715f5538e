#pragma once

#include "firmware/ArchiveError.h"

#include <juce_core/juce_core.h>

// The exit codes that the tools give for what the firmware layer says of an
// archive: one table for atc-tool and mixer-update, so that the same archive
// ends both with the same code. Each tool keeps its own codes beyond these
// (the network's, the interrupt's) and uses none of these numbers for them.
namespace archiveexit
{
enum Code
{
    accepted = 0,
    entryNotChosen = 2, // no such entry, or more than one could be meant: a usage error
    unreadable = 3, // missing, unreadable, not an archive, or a version that is refused
    wrongPassword = 4,
    damaged = 5, // damaged or cut archive, an entry that cannot be extracted, or not firmware
    cannotStore = 10 // the unlocked entry or its folder could not be written
};

Code exitCodeFor (ArchiveError error);

// The codes above with their meanings, one line each ("  3    ..."), for a
// tool's --help; accepted and entryNotChosen are left to the tool, which
// says them with its own other codes.
juce::String describeCodes();
} // namespace archiveexit
