#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Runs the message loop until the condition holds; false if it never did
// within a generous bound (a guard against hanging, not a timing check).
bool dispatchUntil (const std::function<bool()>& condition);

// Runs the message loop for a while, so that posted messages are delivered.
void dispatchPendingMessages();
