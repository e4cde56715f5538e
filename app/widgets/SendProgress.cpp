/*
 * Shows the transfer's progress. start resets the clock and the milestones and starts a timer that
 * calls refresh every refreshMs. refresh reads the shared counter, builds the amount line with
 * either a stall notice or the time left, reports quarter milestones and stall changes to the run
 * observer, and repaints. stop runs one last refresh while the timer still runs, then hides the
 * component.
 */
#include "app/widgets/SendProgress.h"

#include "app/RunObserver.h"
#include "app/look/LanguageFonts.h"
#include "app/look/PanelColours.h"
#include "firmware/SizeUnits.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

#include <cmath>

namespace
{
constexpr juce::int64 kilobyte = SizeUnits::bytesPerKilobyte;
constexpr juce::int64 megabyte = SizeUnits::bytesPerMegabyte;
constexpr int barHeight = 12;
constexpr int percentWidth = 44;
constexpr int lineHeight = 17;
constexpr float textHeight = 12.8f;
// The rate needs a moment of transfer before it says anything useful.
constexpr double shortestMeasuredMs = 500.0;

juce::Font textFont() { return LanguageFonts::currentFont (textHeight); }
} // namespace

SendProgress::SendProgress (const Counter& counterToRead) : juce::Component ("send progress"), counter (counterToRead)
{
    setInterceptsMouseClicks (false, false);
    stallHint.setName ("stall hint");
    stallHint.setTextColour (PanelColours::attentionText);
    addChildComponent (stallHint);
    setVisible (false);
}

SendProgress::~SendProgress() { stopTimer(); }

void SendProgress::start (const juce::String& mixerAddress)
{
    startMs = juce::Time::getMillisecondCounterHiRes();
    share = 0.0;
    lastTracedQuarter = -1;
    stallHint.setVisible (false);
    stallHint.setFont (textFont());
    mixerLine = mixerAddress.isNotEmpty() ? GuideTexts::get ("progress.mixer", mixerAddress) : juce::String();
    // Refreshed before becoming visible, so the first paint shows this run's counts.
    refresh();
    setVisible (true);
    startTimer (refreshMs);
}

void SendProgress::stop()
{
    // The last count, so that a finished transfer is seen to reach its end.
    if (isTimerRunning())
        refresh();

    stopTimer();
    stallHint.setVisible (false);
    setVisible (false);
}

void SendProgress::refresh()
{
    const auto total = counter.total.load();
    // sent is clamped to 0..total, or to 0 when total is negative; e.g. a total of 1000 with 1200
    // sent gives 1000.
    const auto sent = juce::jlimit ((juce::int64) 0, juce::jmax (total, (juce::int64) 0), counter.sent.load());

    // An empty file is all sent as soon as its length is.
    share = total > 0 ? (double) sent / (double) total : 0.0;
    amountLine = GuideTexts::get ("progress.amount", formatAmount (sent, total), formatAmount (total, total));

    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;

    const auto stalled = counter.stalled.load();

    // A stalled mixer makes any estimate of the time left meaningless.
    if (stalled)
    {
        amountLine << "   " << GuideTexts::get ("progress.stalled");
    }
    else if (sent > 0 && sent < total && elapsedMs >= shortestMeasuredMs)
    {
        // Assumes the average rate so far continues: after 2 s with 500 of 2000 bytes sent, 2 ×
        // 1500 / 500 = 6 s are left.
        const auto secondsLeft = elapsedMs / 1000.0 * (double) (total - sent) / (double) sent;
        amountLine << "   " << GuideTexts::get ("progress.timeLeft", formatDuration ((int) std::ceil (secondsLeft)));
    }

    // Nothing to tell before the transfer has read the file's length.
    if (total > 0 || counter.sent.load() > 0)
        traceMilestone ((int) std::floor (share * 100.0));
    showStall (stalled);
    // The title repeats the amount line and, while stalled, appends the hint text.
    setTitle (amountLine + (stalled ? ". " + stallHint.getText() : juce::String()));
    repaint();
}

void SendProgress::showStall (bool stalled)
{
    // Only a change of state reaches the observer, so a stall lasting many refreshes is reported
    // once, and so is its end.
    if (stalled == stallHint.isVisible())
        return;

    stallHint.setText (stalled ? GuideTexts::get ("progress.stallHint") : juce::String());
    stallHint.setVisible (stalled);

    if (stalled)
        RunObserver::get().stallShown (amountLine, stallHint.getText());
    else
        RunObserver::get().stallGone();
}

// The hint takes the mixer line's place, one line below the amount line, and keeps the remaining
// height, never less than zero.
void SendProgress::resized()
{
    // In the address's place and under it.
    stallHint.setBounds (0, barHeight + 4 + lineHeight, getWidth(), juce::jmax (0, getHeight() - barHeight - 4 - lineHeight));
}

void SendProgress::traceMilestone (int percent)
{
    // Integer division maps 0 to 24 % to 0, 25 to 49 % to 1, and 100 % to 4. Only a higher quarter
    // is reported, with the percent at which it was reached, so there are at most five reports per
    // start.
    const auto quarter = percent / 25;

    if (quarter <= lastTracedQuarter)
        return;

    lastTracedQuarter = quarter;
    RunObserver::get().progressShown (percent, amountLine, mixerLine);
}

void SendProgress::paint (juce::Graphics& g)
{
    const auto track = juce::Rectangle<int> (0, 0, getWidth() - percentWidth, barHeight).toFloat();

    g.setColour (PanelColours::progressTrack);
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (PanelColours::progressFill);
    g.fillRoundedRectangle (track.withWidth (track.getWidth() * (float) share), 3.0f);
    g.setColour (PanelColours::outline);
    g.drawRoundedRectangle (track.reduced (0.5f), 3.0f, 1.0f);

    const auto font = textFont();
    g.setFont (font);
    g.setColour (juce::Colours::black);
    g.drawText (juce::String ((int) std::floor (share * 100.0)) + " %", getWidth() - percentWidth, 0, percentWidth,
                barHeight, juce::Justification::centredRight, false);
    g.drawText (amountLine, 0, barHeight + 4, getWidth(), lineHeight, juce::Justification::centredLeft, true);

    // While the hint is shown it covers the mixer line's place, so that line is not drawn.
    if (stallHint.isVisible())
        return;

    g.setColour (PanelColours::secondaryText);
    g.drawText (mixerLine, 0, barHeight + 4 + lineHeight, getWidth(), lineHeight, juce::Justification::centredLeft,
                true);
}

juce::String SendProgress::formatAmount (juce::int64 bytes, juce::int64 total)
{
    // The total chooses the unit, so the sent amount and the total always share one unit.
    // Megabytes are shown with one decimal.
    if (total >= megabyte)
        return GuideTexts::get ("unit.megabytes", juce::String ((double) bytes / (double) megabyte, 1));

    // Kilobytes round up, so 1 byte shows as 1 and 0 bytes as 0.
    return GuideTexts::get ("unit.kilobytes", juce::String ((bytes + kilobyte - 1) / kilobyte));
}

juce::String SendProgress::formatDuration (int seconds)
{
    if (seconds < 60)
        return GuideTexts::get ("time.seconds", juce::String (seconds));

    // 125 s gives minutes 2 and seconds "05".
    return GuideTexts::get ("time.minutes", juce::String (seconds / 60), juce::String (seconds % 60).paddedLeft ('0', 2));
}
