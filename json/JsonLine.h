#pragma once

#include <juce_core/juce_core.h>

// One JSON object on one line, written by juce::JSON: the update history's
// records, mixer-update's events, summary and report, and the emulator's
// summary all go through here, so that every program writes JSON the same
// way. The fields keep the order in which they were set.
class JsonLine
{
public:
    JsonLine();

    JsonLine& set (const juce::Identifier& name, const juce::var& value);

    // Seconds to the millisecond, as a number.
    JsonLine& setSeconds (const juce::Identifier& name, double seconds);

    // The object as a value, sharing the fields set so far.
    juce::var toVar() const;

    juce::String toString() const;

private:
    juce::DynamicObject::Ptr object;
};
