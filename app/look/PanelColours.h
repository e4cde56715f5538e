#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours the panel and its pieces share.
namespace PanelColours
{
const juce::Colour background { 0xffefebde };
const juce::Colour outline { 0xff8a8474 };
const juce::Colour progressTrack { 0xffe0dbc9 };
const juce::Colour progressFill { 0xff000040 };
const juce::Colour secondaryText { 0xff404040 };
// What the user should look at: an adapter that cannot announce, a stall.
const juce::Colour attentionText { 0xff8b2500 };
} // namespace PanelColours
