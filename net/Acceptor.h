#pragma once

#include "net/AnnouncedNetworks.h"
#include "net/NetResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Listens on TCP port 54000 and takes each connection that proves to be a
// mixer, up to the number wanted. A mixer connects and then waits for the
// length, so a connection that its peer closes or resets within provingMs of
// the accept (a port scan, a network monitor) is closed and not counted. The
// connections on probation are watched together, so one that is slow to
// prove itself holds up no other. Only a peer on one of the announced
// networks may be a mixer: any other connection is closed at once, before a
// byte is sent on it, and the wait goes on.
class Acceptor : public juce::Thread
{
public:
    using MixerHandler = std::function<void (std::unique_ptr<juce::StreamingSocket>)>;

    // Both callbacks run on this thread: onListening once the port is held,
    // before anything is accepted; onMixer with each proven connection, which
    // it takes over.
    Acceptor (int mixersWanted, AnnouncedNetworks networks, std::function<void()> onListening,
              MixerHandler onMixer);

    // Stops accepting and waits for the thread, which closes the listening
    // socket and every connection it did not hand over.
    ~Acceptor() override;

    void run() override;

    // pending while accepting; then ok (enough mixers, or stopped on request)
    // or cannotListen.
    NetResult getResult() const noexcept { return result.load (std::memory_order_acquire); }

    // True once the port is held, until the thread ends.
    bool isListening() const noexcept { return listening.load (std::memory_order_acquire); }

    // Stops accepting: connections still queued or on probation are refused,
    // and the port is free once the thread has ended. Does not wait.
    void stopAccepting();

    // The peers whose connections left before they proved to be a mixer, in
    // the order they left.
    juce::StringArray getLeftAddresses() const;

    // The peers refused for not being on an announced network, in the order
    // they came.
    juce::StringArray getRefusedAddresses() const;

    // Runs on this thread between an accept and the check whether the
    // acceptor was stopped meanwhile; set before startThread(). For tests
    // that race a stop against a mixer's arrival.
    std::function<void()> afterAcceptHook;

    static constexpr int listenPort = 54000;

    // The longest a stop request waits where shutting the listening socket
    // down does not wake a blocked accept; also how often the connections on
    // probation are looked at.
    static constexpr int acceptSliceMs = 20;

    // How long a connection must stay open before it counts as a mixer.
    static constexpr int provingMs = 100;

private:
    struct Candidate
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        double acceptedMs = 0;
    };

    bool openListeningSocket();
    bool acceptTurn();
    std::unique_ptr<juce::StreamingSocket> waitForConnection (juce::StreamingSocket& listeningSocket);
    void refuse (std::unique_ptr<juce::StreamingSocket> connection);
    void settleCandidates();
    void closeListeningSocket();
    bool isClosing();
    void finish (NetResult code)
    {
        listening.store (false, std::memory_order_release);
        result.store (code, std::memory_order_release);
    }

    const int mixersWanted;
    const AnnouncedNetworks networks;
    const std::function<void()> onListening;
    const MixerHandler onMixer;

    // Written by this thread; polled by the owner.
    std::atomic<NetResult> result { NetResult::pending };
    std::atomic<bool> listening { false };

    // Used by this thread alone.
    std::vector<Candidate> candidates;
    int handedOver = 0;

    // Guards the listening socket's creation and shutdown, the closing flag
    // and the lists of leavers and of refused peers. Only this thread closes the socket, once it
    // stops accepting; others merely shut it down, which ends its wait.
    mutable std::mutex lock;
    bool closing = false;
    std::unique_ptr<juce::StreamingSocket> listenSocket;
    juce::StringArray leftAddresses;
    juce::StringArray refusedAddresses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Acceptor)
};
