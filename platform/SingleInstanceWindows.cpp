#include "platform/SingleInstance.h"

#include <windows.h>

namespace platform
{
// Single instance. On Windows the framework itself tells the running instance
// about a second start and its command line (anotherInstanceStarted), so no
// channel of our own is needed and these do nothing.

void listenForOtherInstances (const juce::String&, std::function<void (const juce::StringArray&)>) {}

bool notifyRunningInstance (const juce::String&, const juce::StringArray&) { return false; }

void stopListeningForOtherInstances() {}

void allowAnyProcessToSetForeground() { AllowSetForegroundWindow (ASFW_ANY); }

} // namespace platform
