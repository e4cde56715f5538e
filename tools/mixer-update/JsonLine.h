#pragma once

#include <juce_core/juce_core.h>

// One JSON object on one line, written by juce::JSON: every event, the
// summary and every report record go through here, so that they share one
// writer. The fields keep the order in which they were set.
class JsonLine
{
public:
    JsonLine();

    JsonLine& set (const juce::Identifier& name, const juce::var& value);

    // Seconds to the millisecond, as a number.
    JsonLine& setSeconds (const juce::Identifier& name, double seconds);

    juce::String toString() const;

private:
    juce::DynamicObject::Ptr object;
};
