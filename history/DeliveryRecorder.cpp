/*
 * Builds the update history records of one run. The constructor fills the shared record once,
 * hashing the archive file and, unless the caller gave a digest, the image bytes. mixerConnected
 * stores, per address, the neighbour table's hardware address and the adapter that networks gives.
 * transferEnded copies the shared record, adds the time, that mixer's stored addresses and the
 * outcome, and hands it to the history. The outcome table turns a NetResult into the record's
 * words and code.
 */
#include "history/DeliveryRecorder.h"

#include "platform/Neighbours.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
struct Outcome
{
    NetResult result;
    const char* words;
    const char* code;
};

// What a transfer can end with; anything else never began one.
constexpr Outcome outcomes[] = {
    { NetResult::ok, "updated: the whole image was sent", "ok" },
    { NetResult::cancelled, "cancelled before the end", "cancelled" },
    { NetResult::stalled, "the mixer stopped taking data", "stalled" },
    { NetResult::cannotSendLength, "the mixer left before it had the length", "length-not-sent" },
    { NetResult::cannotSendData, "the connection broke during the transfer", "data-not-sent" },
    { NetResult::noUpdateFile, "the image could not be read", "no-image" },
    { NetResult::pending, "still sending", "pending" },
};

// Any result missing from outcomes, noConnection among them, is recorded with this.
constexpr Outcome notSent { NetResult::noConnection, "not sent", "not-sent" };

const Outcome& outcomeOf (NetResult result)
{
    for (const auto& outcome : outcomes)
        if (outcome.result == result)
            return outcome;

    return notSent;
}

juce::String sha256Of (const juce::File& file)
{
    // A missing archive gives an empty digest, not a failure.
    return file.existsAsFile() ? juce::SHA256 (file).toHexString() : juce::String();
}

juce::String sha256Of (const std::shared_ptr<const juce::MemoryBlock>& bytes)
{
    return bytes != nullptr ? juce::SHA256 (bytes->getData(), bytes->getSize()).toHexString() : juce::String();
}
} // namespace

DeliveryRecorder::DeliveryRecorder (UpdateHistory historyToUse, const juce::String& program,
                                    const juce::String& version, const Firmware& firmware, AnnouncedNetworks networksToUse)
    : history (std::move (historyToUse)), networks (std::move (networksToUse))
{
    shared.program = program;
    shared.version = version;
    shared.archiveName = firmware.archive.getFileName();
    shared.archiveSha256 = sha256Of (firmware.archive);
    shared.entryName = firmware.entryName;
    // A null image records size 0 and, without a given digest, an empty digest.
    shared.imageSize = firmware.image != nullptr ? (juce::int64) firmware.image->getSize() : 0;
    shared.imageSha256 = firmware.imageSha256.isNotEmpty() ? firmware.imageSha256 : sha256Of (firmware.image);
}

void DeliveryRecorder::mixerConnected (const juce::String& address)
{
    // Looked up again for every connection: another mixer may have taken the
    // address since.
    mixers[address] = { platform::hardwareAddressOf (address), networks.adapterFor (address) };
}

bool DeliveryRecorder::transferEnded (const juce::String& address, juce::int64 bytesSent, double seconds,
                                      NetResult result, juce::String& problem)
{
    // A mixer not looked up while connected is looked up now: its entry
    // stays in the table for a while after the connection.
    if (mixers.count (address) == 0)
        mixerConnected (address);

    // A copy, so shared stays as built for the next transfer.
    auto record = shared;
    record.time = UpdateHistory::timeNow();
    // The check above means operator[] finds an entry here and inserts no empty one.
    record.adapterAddress = mixers[address].adapterAddress;
    record.mixerAddress = address;
    record.mixerHardwareAddress = mixers[address].hardwareAddress;
    record.bytesSent = bytesSent;
    record.seconds = seconds;
    record.result = describe (result);
    // Both the words and the code come from the same outcomes row.
    record.code = codeOf (result);
    return history.append (record, problem);
}

juce::String DeliveryRecorder::describe (NetResult result) { return outcomeOf (result).words; }

juce::String DeliveryRecorder::codeOf (NetResult result) { return outcomeOf (result).code; }
