#pragma once

#include <juce_core/juce_core.h>

// Which text entry tells how a work phase ended, and which failure code an
// entry names. The catalogue holds the three cancel texts in phase order,
// then nine failures of each work phase: I1 to I9, C1 to C9, S1 to S9.
namespace phaseMessages
{
// No entry: nothing is to be shown.
constexpr int none = -1;

// The entry that reports how the work phase ended (an UpdateWorkflow::Phase
// and its result), or none for success or a code outside 1 to 9.
int entryFor (int phaseLeft, int resultCode) noexcept;

// The failure code that an entry names ("I4", "S3"), or an empty string for
// an entry that names none.
juce::String failureCodeFor (int entry);
} // namespace phaseMessages
