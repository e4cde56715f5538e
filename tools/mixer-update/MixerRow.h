#pragma once

#include <juce_core/juce_core.h>

// One mixer's line in the output and record in the report.
struct MixerRow
{
    enum class State
    {
        sending,
        updated, // the whole image went out and the connection closed cleanly
        failed, // the mixer went away
        stalled, // the mixer took no byte for the stall time-out
        cancelled // interrupted before the end
    };

    juce::String address;
    juce::int64 bytesSent = 0; // image bytes, the length field not counted
    juce::int64 imageSize = 0;
    double startedMs = 0; // juce::Time::getMillisecondCounterHiRes()
    double endedMs = 0; // the last send, or now while sending
    State state = State::sending;

    double seconds() const { return juce::jmax (0.0, endedMs - startedMs) / 1000.0; }
    double bytesPerSecond() const { return seconds() > 0 ? (double) bytesSent / seconds() : 0.0; }
    bool isFinished() const { return state != State::sending; }

    juce::String stateName() const
    {
        switch (state)
        {
            case State::sending:
                return "sending";
            case State::updated:
                return "ok";
            case State::failed:
                return "failed";
            case State::stalled:
                return "stalled";
            case State::cancelled:
                return "cancelled";
        }
        return {};
    }
};
