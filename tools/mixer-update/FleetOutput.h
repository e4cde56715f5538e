#pragma once

#include "MixerRow.h"

#include <juce_core/juce_core.h>

#include <vector>

// What mixer-update tells its user, in one of three forms: live lines that
// are redrawn in place on a terminal, plain lines (one per event) elsewhere,
// or one JSON object per event.
class FleetOutput
{
public:
    enum class Form
    {
        live,
        plain,
        json
    };

    explicit FleetOutput (Form form);

    void started (const juce::String& entryName, juce::int64 imageSize, const juce::String& sha256,
                  const juce::StringArray& interfaces, int mixersWanted);

    // Called on every turn of the controller with every mixer so far; emits
    // the events that happened since the last call.
    void update (const std::vector<MixerRow>& rows, const juce::String& status);

    void notice (const juce::String& event, const juce::String& text);

    // An adapter that cannot announce and is skipped: named on the error
    // output, and as an event in the JSON form.
    void adapterSkipped (const juce::String& address, const juce::String& reason);

    // A peer refused for not being on a network announced on: named on the
    // error output, and as an event in the JSON form.
    void peerRefused (const juce::String& address);

    void summary (const std::vector<MixerRow>& rows, int mixersWanted, int exitCode, const juce::String& reason);

    static juce::String jsonString (const juce::String& text);

private:
    void emit (const juce::String& line);
    void emitEvent (const juce::String& event, const juce::StringArray& fields, const juce::String& plainText);
    void emitRowEvents (const MixerRow& row, size_t index);
    void redraw (const std::vector<MixerRow>& rows, const juce::String& status);
    void eraseLiveLines();

    static juce::String liveLine (const MixerRow& row);
    static juce::StringArray rowFields (const MixerRow& row);

    Form form;
    int liveLines = 0;
    double lastRedrawMs = 0;

    // Per mixer, what has been told already: connected, the quarters passed,
    // finished.
    struct Told
    {
        int quarters = 0;
        bool finished = false;
    };
    std::vector<Told> told;
};
