#pragma once

#include "EmulatorOptions.h"

#include <juce_core/juce_core.h>

#include <optional>

// One session of the stand-in mixer: hear the announcements, connect to the
// announced address, receive the image, judge it.
class MixerEmulator
{
public:
    explicit MixerEmulator (const EmulatorOptions& options);

    struct Summary
    {
        juce::String verdict;
        int announcements = 0;
        int invalidAnnouncements = 0;
        juce::StringArray sources;
        juce::String announcedAddress;
        int announcedPort = 0;
        // An announcement came from another address than the one it named
        // (a PC with two addresses on one adapter); the address named wins.
        bool addressDiffersFromSource = false;
        std::optional<double> meanIntervalMs;
        std::optional<juce::int64> declaredLength;
        juce::int64 bytesReceived = 0;
        double durationMs = 0;
        juce::String sha256;

        juce::String toJson() const;
    };

    Summary run();

    struct Announcement
    {
        juce::String address;
        int port = 0;
    };

    // An announcement's address and port: 8 bytes, 0x20 0x00, the port
    // big-endian (never 0), the address in network order. Nothing for other
    // datagrams.
    static std::optional<Announcement> parseAnnouncement (const uint8_t* bytes, int size);

    // The 4-byte big-endian length that comes before the image.
    static juce::int64 parseLength (const uint8_t* field);

    static constexpr int announcementPort = 56000;
    static constexpr double connectPatienceMs = 5000;

private:
    bool connectToAnnouncedAddress (juce::StreamingSocket& connection);
    bool hearAnnouncements (juce::DatagramSocket& socket, int wanted);
    void noteAnnouncement (const uint8_t* bytes, int size, const juce::String& sender);
    juce::String receiveImage (juce::StreamingSocket& connection);
    bool readFully (juce::StreamingSocket& connection, void* destination, int size);
    juce::String judge (const juce::MemoryBlock& head, const juce::String& digest) const;
    int millisecondsLeft() const;

    EmulatorOptions options;
    Summary summary;
    double deadline = 0;
    juce::Array<double> arrivals;
};
