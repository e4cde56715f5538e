#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A connected pair of sockets on loopback, on a port the system chooses: no
// fixed port, nothing beyond this machine. Both null when it could not be
// made.
struct LoopbackConnection
{
    std::unique_ptr<juce::StreamingSocket> sender;
    std::unique_ptr<juce::StreamingSocket> receiver;
};

inline LoopbackConnection connectOnLoopback()
{
    juce::StreamingSocket listener;
    LoopbackConnection pair;

    if (! listener.createListener (0, "127.0.0.1"))
        return pair;

    pair.receiver = std::make_unique<juce::StreamingSocket>();
    if (! pair.receiver->connect ("127.0.0.1", listener.getBoundPort(), 2000))
        return {};

    pair.sender.reset (listener.waitForNextConnection());
    return pair;
}
