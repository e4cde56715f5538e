#pragma once

#include "net/UpdateSession.h"

#include <juce_core/juce_core.h>

#include <atomic>

// How far the transfer has got: written by the workflow's worker while it
// polls the transfer, read by the progress display on the message thread.
struct TransferCounter
{
    std::atomic<juce::int64> sent { 0 };
    std::atomic<juce::int64> total { 0 };
    // True while the mixer has taken no data for a while.
    std::atomic<bool> stalled { false };

    // Takes what one poll of the session says of the mixer.
    void take (const UpdateSession::Mixer& mixer) noexcept;
};
