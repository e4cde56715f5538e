#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An indeterminate bar for work whose length is not known: a block that
// sweeps along a track while the indicator is visible.
class BusyIndicator : public juce::Component, private juce::Timer
{
public:
    BusyIndicator();
    ~BusyIndicator() override;

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

    static constexpr int frameMs = 40;

private:
    void timerCallback() override;

    double startMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusyIndicator)
};
