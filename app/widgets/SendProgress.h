#pragma once

#include "app/widgets/WrappedText.h"
#include "app/workflow/TransferCounter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The progress of the transfer under the sending message: a bar with the
// share sent, "1.2 MB of 4.0 MB" with the time left, and the mixer's address.
// While the mixer takes no data, the line says so in place of the time left
// and a hint replaces the address, until data flows again.
// It reads the counter that the controller's poll fills from the transfer,
// several times a second, while it runs.
class SendProgress : public juce::Component, private juce::Timer
{
public:
    using Counter = TransferCounter;

    explicit SendProgress (const Counter& counterToRead);
    ~SendProgress() override;

    // Starts the clock for the time left and shows the component.
    void start (const juce::String& mixerAddress);
    void stop();

    // Reads the counter and updates what is shown; the timer calls it.
    void refresh();

    double getShare() const noexcept { return share; }
    const juce::String& getAmountLine() const noexcept { return amountLine; }
    const juce::String& getMixerLine() const noexcept { return mixerLine; }
    bool isStallShown() const noexcept { return stallHint.isVisible(); }
    const WrappedText& getStallHint() const noexcept { return stallHint; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // "512 KB" or "4.0 MB", in the unit that suits the total (decimal
    // units: 2,000,000 bytes are "2.0 MB").
    static juce::String formatAmount (juce::int64 bytes, juce::int64 total);
    // "12 s" or "1 min 05 s".
    static juce::String formatDuration (int seconds);

    static constexpr int refreshMs = 100;

private:
    void timerCallback() override { refresh(); }
    void showStall (bool stalled);
    void traceMilestone (int percent);

    const Counter& counter;
    double startMs = 0.0;
    double share = 0.0;
    int lastTracedQuarter = -1;
    juce::String amountLine, mixerLine;
    WrappedText stallHint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SendProgress)
};
