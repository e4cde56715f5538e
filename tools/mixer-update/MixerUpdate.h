#pragma once

#include "FirmwareImage.h"
#include "FleetOutput.h"
#include "MixerRow.h"
#include "MixerUpdateOptions.h"

#include "net/FleetServer.h"

#include <memory>
#include <vector>

class Broadcast;
class Initializer;
class ServiceReport;

// One run of mixer-update: unlocks the image, announces, serves the mixers
// that connect, reports, and cleans up on every way out.
class MixerUpdate
{
public:
    MixerUpdate (const MixerUpdateOptions& options, FleetOutput::Form form);
    ~MixerUpdate();

    // The exit code (MixerUpdateOptions::ExitCode).
    int run();

private:
    int unlockImage();
    int findInterfaces (Initializer& initializer);
    int startListening (FleetServer& fleet);
    int serve (FleetServer& fleet, Initializer& initializer, ServiceReport& report);
    void refreshRows (FleetServer& fleet, ServiceReport& report, bool interrupted);
    juce::String statusLine (bool accepting) const;
    int finish (int code, const juce::String& reason);

    int countRows (MixerRow::State state) const;

    const MixerUpdateOptions options;
    FleetOutput output;
    FirmwareImage image;
    juce::StringArray interfaces;
    std::vector<MixerRow> rows;
    bool timedOut = false;

    JUCE_DECLARE_NON_COPYABLE (MixerUpdate)
};
