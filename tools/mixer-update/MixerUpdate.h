#pragma once

#include "FirmwareImage.h"
#include "FleetOutput.h"
#include "MixerRow.h"
#include "MixerUpdateOptions.h"

#include "net/UpdateSession.h"

#include <memory>
#include <vector>

class DeliveryRecorder;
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
    void tellFirewall();
    int findInterfaces (Initializer& initializer);
    int startListening (UpdateSession& session);
    int serve (UpdateSession& session, ServiceReport& report);
    int stopEarly (UpdateSession& session, ServiceReport& report, int code, const juce::String& reason);
    void refreshRows (const UpdateSession::Status& status, ServiceReport& report, bool interrupted);
    void record (const MixerRow& row, NetResult result);
    void tellAboutAdapters (const UpdateSession::Status& status);
    void tellAboutLeavers (const UpdateSession::Status& status);
    void tellAboutRefused (const UpdateSession::Status& status);
    juce::String statusLine (bool accepting) const;
    int finish (int code, const juce::String& reason);
    // As finish, after naming the error on the error output.
    int fail (int code, const juce::String& reason);

    int countRows (MixerRow::State state) const;

    const MixerUpdateOptions options;
    FleetOutput output;
    FirmwareImage image;
    std::unique_ptr<DeliveryRecorder> recorder;
    juce::StringArray interfaces;
    std::vector<MixerRow> rows;
    juce::StringPairArray silentAdapters; // address: why it does not announce, as told
    juce::StringArray missingInterfaces; // asked for with --interface, not there
    int recordsLost = 0; // report records that could not be appended
    int leaversTold = 0;
    int refusalsTold = 0;
    bool timedOut = false;

    JUCE_DECLARE_NON_COPYABLE (MixerUpdate)
};
