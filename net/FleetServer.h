#pragma once

#include "net/Update.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Serves one update file to many mixers at once: accepts every connection on
// TCP port 54000 and gives each its own Update (the same sender, framing and
// pacing as the window's single transfer), until it has accepted the number
// of mixers asked for or is told to stop accepting. The file is never
// deleted here.
class FleetServer : public juce::Thread
{
public:
    FleetServer (const juce::File& image, int mixersWanted);

    // Stops accepting and cancels every transfer still running.
    ~FleetServer() override;

    void run() override;

    // -1 while accepting; then 0 (stopped: enough mixers, or on request) or
    // 1 (cannot listen).
    int32_t getResult() const noexcept { return result.load (std::memory_order_acquire); }

    // True once the port is held, until the thread ends.
    bool isListening() const noexcept { return listening.load (std::memory_order_acquire); }

    // Stops accepting: mixers still queued are refused, and the port is free
    // once the thread has ended (getResult() is set). Transfers in progress
    // go on.
    void stopAccepting();

    // Ends every transfer in progress within a short bound, stalled mixers
    // included; a transfer ended this way has sent less than the image.
    void cancelTransfers();

    // What the controller shows of one accepted mixer.
    struct MixerStatus
    {
        juce::String address;
        juce::int64 imageBytesSent = 0;
        double acceptedMs = 0; // juce::Time::getMillisecondCounterHiRes()
        double endedMs = 0; // when the end was first polled; 0 while sending
        int32_t result = -1; // the Update's result
    };

    // The accepted mixers in the order they connected. Closes the connection
    // of every finished transfer, so that a long run holds no descriptor for
    // a mixer that is done.
    std::vector<MixerStatus> poll();

    juce::int64 getImageSize() const noexcept { return imageSize; }

    static constexpr int32_t cannotListen = 1;

private:
    struct Mixer;

    int32_t openListeningSocket();
    bool acceptOne();
    juce::StreamingSocket* waitForMixer (juce::StreamingSocket& listening);
    void closeListeningSocket();
    void finish (int32_t code)
    {
        listening.store (false, std::memory_order_release);
        result.store (code, std::memory_order_release);
    }
    static void release (Mixer& mixer);

    // Written once by this thread when it ends; polled by the controller.
    std::atomic<int32_t> result { -1 };
    std::atomic<bool> listening { false };
    const juce::File image;
    const juce::int64 imageSize;
    const int mixersWanted;

    // Guards the listening socket and the list of mixers, which this thread
    // grows and the controller reads and trims.
    std::mutex lock;
    bool closing = false;
    std::unique_ptr<juce::StreamingSocket> listenSocket;
    std::vector<std::unique_ptr<Mixer>> mixers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FleetServer)
};
