#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the window system does not repaint the program's windows by itself
// after their first paint (see platform::needsRepaintNudge), flushes their
// pending repaints on a timer, so that phase changes and message boxes show.
// Elsewhere it does nothing.
class RepaintNudger : private juce::Timer
{
public:
    RepaintNudger();
    ~RepaintNudger() override;

private:
    void timerCallback() override;

    static constexpr int intervalMs = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintNudger)
};
