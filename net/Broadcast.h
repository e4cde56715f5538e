#pragma once

#include "net/NetResult.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Initializer;

// Tells the mixer where to connect: every 100 ms, on every interface that
// the Initializer found, one 8-byte announcement to the interface's directed
// broadcast address, UDP port 56000. An adapter whose socket cannot be set
// up is left out; one without a carrier (the cable unplugged) is not sent on
// while it lacks it, and one whose send fails (switched off) is tried again
// each round, so that either announces again once it can; the others go on
// announcing meanwhile.
class Broadcast : public juce::Thread
{
public:
    // The initializer is not owned and must outlive this object.
    explicit Broadcast (Initializer* initializer);

    // Stops the thread, ending a send that blocks (an adapter that takes
    // nothing) by shutting the sockets down, and closes them once the thread
    // has ended.
    ~Broadcast() override;

    void run() override;

    // Ends the thread at its next pass, and the wait between two passes at
    // once; does not wait.
    void requestStop();

    // pending while running; then ok (stopped on request),
    // cannotSetUpAnnouncement (no adapter's socket could be set up) or
    // cannotAnnounce (no adapter sent its announcement, and none waits for
    // its cable).
    NetResult getResult() const noexcept { return result.load (std::memory_order_acquire); }

    enum class AdapterState
    {
        starting,
        announcing,
        cannotSetUp,
        cannotSend,
        noCarrier
    };

    // An adapter is sent on unless its socket could not be set up or it has
    // no carrier now.
    static bool shouldSend (AdapterState current, bool unplugged);

    // What an adapter is after a round, given whether it had its carrier and
    // whether the round's send went out (meaningful only when it was sent on).
    static AdapterState afterRound (AdapterState current, bool unplugged, bool sent);

    // The wait goes on while some adapter announces or waits for its cable
    // (or there is no adapter at all to judge by).
    static bool canGoOn (const std::vector<AdapterState>& states);

    struct Adapter
    {
        juce::String address;
        AdapterState state = AdapterState::starting;
    };

    // Every interface of the initializer, in its order, with how it fares.
    std::vector<Adapter> getAdapters() const;

    using Announcement = std::array<uint8_t, 8>;

    // 0x2000 and the listener's port 54000, both big-endian, then the
    // interface's own address in network byte order.
    static Announcement buildAnnouncement (const juce::String& interfaceAddress);

    static constexpr int announcementPort = 56000;
    static constexpr int periodMs = 100;
    // The carriers are read in the first round and then every this many: a
    // cable plugged in is seen within a second.
    static constexpr int roundsPerCarrierRead = 10;

private:
    struct Destination
    {
        std::unique_ptr<juce::DatagramSocket> socket;
        juce::String broadcastAddress;
        Announcement announcement {};
    };

    NetResult announceUntilStopped();
    // False when no adapter's socket could be set up.
    bool setUpSockets();
    // False when no adapter is left to announce on.
    bool announceOnEveryInterface (const std::vector<bool>& unplugged);
    bool isAnnouncing (size_t index) const { return getState (index) == AdapterState::announcing; }
    AdapterState getState (size_t index) const { return states[index].load (std::memory_order_acquire); }
    void setState (size_t index, AdapterState state) { states[index].store (state, std::memory_order_release); }
    void shutDownSockets();
    void finish (NetResult code) { result.store (code, std::memory_order_release); }

    // Written once by this thread when it ends; polled by the controller.
    std::atomic<NetResult> result { NetResult::pending };
    std::vector<Destination> sockets;
    Initializer* initializer;

    // One per interface of the initializer, fixed at construction. Written
    // by this thread; read by whoever shows them.
    const juce::StringArray addresses;
    const std::unique_ptr<std::atomic<AdapterState>[]> states;

    // Guards the list while this thread fills it against the destructor
    // walking it; the thread reads it afterwards without the lock, since
    // nobody else changes it.
    std::mutex socketsLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Broadcast)
};
