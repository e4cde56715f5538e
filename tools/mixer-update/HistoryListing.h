#pragma once

#include "history/UpdateHistory.h"

#include <juce_core/juce_core.h>

#include <ostream>

// mixer-update --history: the update history as a table (time, mixer MAC
// and address, the image's SHA-256 shortened, result), or one JSON record
// per line; optionally only one mixer's records. Damaged lines are named on
// the error output.
namespace HistoryListing
{
// The exit code: 0, also for an empty or missing history.
int print (const UpdateHistory& history, const juce::String& mixer, bool json, std::ostream& out, std::ostream& err);

// How many hexadecimal digits of the image's SHA-256 the table shows.
constexpr int shortDigestLength = 12;
} // namespace HistoryListing
