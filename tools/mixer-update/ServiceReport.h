#pragma once

#include "MixerRow.h"

#include <juce_core/juce_core.h>

#include <memory>

// The service log: one JSON line per mixer, appended to a file that may hold
// the records of earlier runs. The file is opened once, before the run
// announces, so that a log that cannot be kept is known before any mixer
// is served.
class ServiceReport
{
public:
    // An empty file: no report.
    ServiceReport (const juce::File& file, const juce::String& entryName, juce::int64 imageSize,
                   const juce::String& sha256);
    ~ServiceReport();

    // Opens the file for appending (true when there is no report); on
    // failure, why.
    bool open (juce::String& failure);

    // Appends the mixer's record; on failure, false and why.
    bool append (const MixerRow& row, juce::String& failure);

    const juce::File& getFile() const { return file; }

private:
    juce::File file;
    juce::String entryName, sha256;
    juce::int64 imageSize;
    std::unique_ptr<juce::FileOutputStream> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServiceReport)
};
