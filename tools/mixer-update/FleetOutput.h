#pragma once

#include "json/JsonLine.h"
#include "MixerRow.h"
#include "platform/Firewall.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <vector>

// What mixer-update tells its user, in one of three forms: live lines that
// are redrawn in place on a terminal, plain lines (one per event) elsewhere,
// or one JSON object per event. Events and progress go to the standard
// output; errors and skipped adapters are also named on the error output.
class FleetOutput
{
public:
    enum class Form
    {
        live,
        plain,
        json
    };

    explicit FleetOutput (Form form, std::ostream& out = std::cout, std::ostream& errors = std::cerr);

    void started (const juce::String& entryName, juce::int64 imageSize, const juce::String& sha256,
                  const juce::StringArray& interfaces, int mixersWanted);

    // Called on every turn of the controller with every mixer so far; emits
    // the events that happened since the last call.
    void update (const std::vector<MixerRow>& rows, const juce::String& status);

    // An event with a message; mixer, where one is concerned.
    void notice (const juce::String& event, const juce::String& text, const juce::String& mixer = {});

    // A fatal error: named on the error output; the summary follows.
    void error (const juce::String& text);

    // A record that could not be appended to the report: named on the error
    // output, and as an event in the JSON form.
    void reportFailed (const juce::File& report, const juce::String& reason);

    // An adapter that cannot announce and is skipped: named on the error
    // output, and as an event in the JSON form.
    void adapterSkipped (const juce::String& address, const juce::String& reason);

    // A skipped adapter that announces again (its cable plugged in, switched
    // on again): an event like the others.
    void adapterAnnouncing (const juce::String& address);

    // A peer refused for not being on a network announced on: named on the
    // error output, and as an event in the JSON form.
    void peerRefused (const juce::String& address);

    // The firewall certainly blocks the mixers' connections: said on the
    // error output, and as an event in the JSON form.
    void firewallBlocks (const platform::firewall::Verdict& verdict, const juce::String& text);

    void summary (const std::vector<MixerRow>& rows, int mixersWanted, int exitCode, const juce::String& reason);

    // A mixer's figures, as the events and the report records give them.
    static void setRowFields (JsonLine& line, const MixerRow& row);

    // One line on the error output, behind the tool's name as every error
    // line of mixer-update is.
    static void writeErrorLine (std::ostream& errors, const juce::String& text);

    // "2.0" for 2,000,000 bytes: the unit is the decimal megabyte.
    static juce::String megabytes (juce::int64 bytes);

private:
    void emit (const juce::String& line);
    void emitError (const juce::String& line);
    void emitEvent (const JsonLine& event, const juce::String& plainText);
    void emitRowEvents (const MixerRow& row, size_t index);
    void redraw (const std::vector<MixerRow>& rows, const juce::String& status);
    void eraseLiveLines();

    static juce::String liveLine (const MixerRow& row);

    Form form;
    std::ostream& out;
    std::ostream& errors;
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
