#pragma once

#include "MixerRow.h"

#include <juce_core/juce_core.h>

// The service log: one JSON line per mixer, appended to a file that may hold
// the records of earlier runs.
class ServiceReport
{
public:
    // An empty file: no report.
    ServiceReport (const juce::File& file, const juce::String& entryName, juce::int64 imageSize,
                   const juce::String& sha256);

    // Appends the mixer's record; false when the file cannot be written.
    bool append (const MixerRow& row);

private:
    juce::File file;
    juce::String entryName, sha256;
    juce::int64 imageSize;
};
