#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <vector>

class Initializer;

// The networks an update session announces on, as its adapters' addresses
// and netmasks give them. A mixer answers a broadcast, which never leaves its
// link, so a real mixer always connects from one of them: a peer from
// anywhere else cannot have heard us and is refused before it gets a byte.
// Read-only once constructed.
class AnnouncedNetworks
{
public:
    // No network: every peer is refused.
    AnnouncedNetworks() = default;

    explicit AnnouncedNetworks (std::vector<platform::InterfaceAddress> adapters);

    // The adapters the initializer found, which the session announces on.
    static AnnouncedNetworks of (const Initializer& initializer);

    // The address of the adapter whose network holds the peer (dotted
    // decimal), the first such in the adapters' order; empty when none does,
    // or when the peer is not an IPv4 address. A link-local peer
    // (169.254.0.0/16) counts only on a link-local adapter, and there
    // anywhere in 169.254.0.0/16, whatever that adapter's netmask.
    juce::String adapterFor (const juce::String& peer) const;

    bool holds (const juce::String& peer) const { return adapterFor (peer).isNotEmpty(); }

private:
    std::vector<platform::InterfaceAddress> adapters;
};
