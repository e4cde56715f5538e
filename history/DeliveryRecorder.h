#pragma once

#include "history/UpdateHistory.h"
#include "net/AnnouncedNetworks.h"
#include "net/NetResult.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

// Writes one run's records to the update history, for the window and for
// mixer-update alike: what every record of the run shares (the program, the
// archive, the image) is taken once, each mixer's hardware address and the
// adapter on its network while it is connected, and each record is appended
// as its transfer ends.
class DeliveryRecorder
{
public:
    struct Firmware
    {
        juce::File archive;
        juce::String entryName;
        // The bytes every transfer sends, already read: their size, and their
        // digest where the caller has it (else taken here).
        std::shared_ptr<const juce::MemoryBlock> image;
        juce::String imageSha256 = {};
    };

    DeliveryRecorder (UpdateHistory history, const juce::String& program, const juce::String& version,
                      const Firmware& firmware, AnnouncedNetworks networks);

    // Looks the mixer up in the neighbour table, now that it is connected.
    void mixerConnected (const juce::String& address);

    // Appends the record of a transfer that ended. False, with a sentence
    // for the user in problem, when the history cannot be written.
    bool transferEnded (const juce::String& address, juce::int64 bytesSent, double seconds, NetResult result,
                        juce::String& problem);

    // The result as records word it, and its short name.
    static juce::String describe (NetResult result);
    static juce::String codeOf (NetResult result);

    const UpdateHistory& getHistory() const noexcept { return history; }

private:
    struct Mixer
    {
        juce::String hardwareAddress, adapterAddress;
    };

    const UpdateHistory history;
    const AnnouncedNetworks networks;
    UpdateHistory::Record shared;
    std::map<juce::String, Mixer> mixers;

    JUCE_DECLARE_NON_COPYABLE (DeliveryRecorder)
};
