#pragma once

#include "net/Broadcast.h"
#include "net/NetResult.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

class Acceptor;
class Initializer;
class Update;

// One update over the network, for the window's single mixer and for the
// many of mixer-update: listens on TCP port 54000, then announces on every
// adapter that can, takes each connection that proves to be a mixer, up to
// the number wanted, and sends each the update file on a transfer of its
// own; a peer that is not on a network it announces on is refused. The
// announcements stop once it has every mixer. Users poll() it; it
// reports each mixer's progress and stall, each adapter's announcing, and
// the connections that left before they counted as a mixer or were refused.
// Every transfer runs on the one sender (Update), with the image read before
// the session began; the file it came from is the caller's to remove.
class UpdateSession
{
public:
    struct Options
    {
        int mixersWanted = 1;
        // A mixer that has taken no byte for this long counts as stalled.
        int stallNoticeMs = 15000;
        // A mixer that has taken no byte for this long has its transfer
        // ended with NetResult::stalled; 0: it is waited for.
        int stallLimitMs = 0;
    };

    // Sends the given image (null: there is none to send, and every mixer's
    // transfer fails as noUpdateFile). The initializer names the adapters;
    // it is not owned and must outlive this object.
    UpdateSession (std::shared_ptr<const juce::MemoryBlock> image, Initializer& initializer, Options options);

    // Stops accepting and announcing and ends every transfer, stalled ones
    // included, within the bounds of the pieces' own teardowns.
    ~UpdateSession();

    // Starts listening; the announcements follow once the port is held.
    void start();

    // True once the port is held, until the session stops accepting.
    bool isListening() const;

    // Stops accepting and announcing; transfers in progress go on.
    void stopAccepting();

    // Ends every transfer in progress within a short bound, stalled mixers
    // included, without holding up a poll() meanwhile. A transfer ended this
    // way reports cancelled, or ok when every byte was already handed over.
    void cancelTransfers();

    struct Mixer
    {
        juce::String address;
        juce::int64 bytesSent = 0; // image bytes handed to the connection
        juce::int64 bytesTotal = 0; // the image's length, 0 until known
        double acceptedMs = 0; // juce::Time::getMillisecondCounterHiRes()
        double endedMs = 0; // when the transfer ended; 0 while sending
        double quietMs = 0; // since the mixer last took a byte
        bool stalled = false; // quiet for the stall notice or longer
        NetResult result = NetResult::pending;
    };

    struct Status
    {
        // pending while waiting for mixers; ok once every mixer wanted has
        // connected, or the wait was stopped; else why the wait failed:
        // cannotListen, cannotSetUpAnnouncement or cannotAnnounce.
        NetResult waiting = NetResult::pending;
        std::vector<Broadcast::Adapter> adapters;
        juce::StringArray leftAddresses;
        // Peers refused for not being on a network the session announces on.
        juce::StringArray refusedAddresses;
        // In the order they connected.
        std::vector<Mixer> mixers;
    };

    // What the session has come to. Releases every finished transfer, so
    // that a long run holds no descriptor for a mixer that is done.
    Status poll();

    static constexpr int listenPort = 54000;

private:
    void startAnnouncing();
    void takeMixer (std::unique_ptr<juce::StreamingSocket> connection);
    NetResult waitingResult (size_t mixersSoFar) const;

    Initializer& initializer;
    const Options options;

    // Guards everything below, which the acceptor's thread grows and the
    // users read and trim.
    mutable std::mutex lock;
    bool stopped = false;
    std::unique_ptr<Broadcast> broadcast;
    NetResult announcing = NetResult::pending;
    std::vector<Broadcast::Adapter> lastAdapters;
    // The transfers' numbers in the sender, in the order the mixers came.
    std::vector<int> mixers;

    // The one sender of every transfer; made with the session, and gone
    // after the acceptor, which hands it the mixers.
    std::unique_ptr<Update> sender;

    // Created and destroyed by the users' thread only, outside the lock: its
    // thread takes the lock to hand a mixer over.
    std::unique_ptr<Acceptor> acceptor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSession)
};
