#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// Single instance. Where the framework cannot tell the running instance that
// a second one was started, and with which arguments, a local channel keyed
// on the application name does it.

// Called by the running instance: from now on, a second start of the same
// user calls onAnotherInstance on the message thread with the second start's
// arguments (none when what it sent was not a message of
// encodeInstanceMessage).
void listenForOtherInstances (const juce::String& applicationName,
                              std::function<void (const juce::StringArray& arguments)> onAnotherInstance);

// Called by a second start: tells the running instance, and hands it the
// arguments; true if it was reached.
bool notifyRunningInstance (const juce::String& applicationName, const juce::StringArray& arguments);

// Closes the channel of listenForOtherInstances.
void stopListeningForOtherInstances();

// Lets whichever process is started next bring its window to the front
// (the running instance, when a second start hands over to it).
void allowAnyProcessToSetForeground();
} // namespace platform
