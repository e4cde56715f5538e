#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The floor the engine is measured against: the same framing and pacing and
// nothing else. One thread, sends that do not wait, one clock, and the same
// rule: to each connection its image's length as 4 big-endian bytes, then
// chunks of up to 1024 bytes, each followed by at least 1 ms. The pauses end
// in the order they began, so the thread sleeps until the first one's end
// and serves every connection whose pause has passed. No session, no status,
// no cancel, no stall limit, no history: a connection that has no room is
// waited for there and then, which is rare with mixers that keep up.
class BareSender
{
public:
    // Sends the image to every connection, then closes them; returns how many
    // received every byte.
    static int sendToAll (const juce::MemoryBlock& image,
                          std::vector<std::unique_ptr<juce::StreamingSocket>>& connections);
};
