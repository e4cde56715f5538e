#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Turns the requests to end that come from outside the window (a termination
// signal, the hang-up of a closing terminal, Ctrl-C) into a call on the
// message thread: the signal handler only sets a flag, which this reads.
class EndRequestWatch : private juce::Timer
{
public:
    // From now on such requests call onEndRequest once, on the message thread.
    explicit EndRequestWatch (std::function<void()> onEndRequest);
    ~EndRequestWatch() override;

private:
    void timerCallback() override;

    static constexpr int intervalMs = 50;

    std::function<void()> onEndRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EndRequestWatch)
};
