/*
 * Draws an indeterminate bar. Becoming visible records a start time and starts a timer that
 * repaints every frameMs. Each paint places the block from the time elapsed since that start, so
 * the sweep needs no stored position. Hiding the bar stops the timer.
 */
#include "app/widgets/BusyIndicator.h"

#include "app/look/PanelColours.h"

#include <cmath>

namespace
{
constexpr double sweepMs = 1600.0;
constexpr float blockShare = 0.25f;
} // namespace

BusyIndicator::BusyIndicator() : juce::Component ("busy")
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

BusyIndicator::~BusyIndicator() { stopTimer(); }

void BusyIndicator::visibilityChanged()
{
    if (isVisible())
    {
        startMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (frameMs);
    }
    else
    {
        stopTimer();
    }
}

void BusyIndicator::timerCallback() { repaint(); }

void BusyIndicator::paint (juce::Graphics& g)
{
    const auto track = getLocalBounds().toFloat();
    // The phase runs from 0 to 1 over each sweep and then wraps, e.g. 2000 ms after the start
    // gives 400 / 1600 = 0.25.
    const auto phase = std::fmod (juce::Time::getMillisecondCounterHiRes() - startMs, sweepMs) / sweepMs;
    const auto blockWidth = track.getWidth() * blockShare;
    // The block enters at the left and leaves at the right.
    const auto x = (float) phase * (track.getWidth() + blockWidth) - blockWidth;

    g.setColour (PanelColours::progressTrack);
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (PanelColours::progressFill);
    // On a 200-wide track the block is 50 wide and x runs from -50 to 200. The intersection clips
    // whatever lies outside the track.
    g.fillRoundedRectangle (juce::Rectangle<float> (x, 0.0f, blockWidth, track.getHeight()).getIntersection (track),
                            3.0f);
    g.setColour (PanelColours::outline);
    g.drawRoundedRectangle (track.reduced (0.5f), 3.0f, 1.0f);
}
