#pragma once

#include "platform/Firewall.h"

#include <juce_core/juce_core.h>

#include <mutex>

// What the wait for the mixer has found out besides the mixer: the adapters
// that cannot announce, those whose cable is unplugged, the peers that connected and left at once, those
// refused for not being on a network the program announces on, and the
// firewall's verdict on the mixer's connection, read when the wait begins.
// Written by the workflow's worker while it polls the update session, read by
// the waiting help on the message thread.
class WaitingNotes
{
public:
    void set (const juce::StringArray& silent, const juce::StringArray& unplugged, const juce::StringArray& left,
              const juce::StringArray& refused)
    {
        const std::lock_guard<std::mutex> guard (lock);
        silentAdapters = silent;
        unpluggedAdapters = unplugged;
        leftAddresses = left;
        refusedAddresses = refused;
    }

    juce::StringArray getSilentAdapters() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return silentAdapters;
    }

    juce::StringArray getUnpluggedAdapters() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return unpluggedAdapters;
    }

    juce::StringArray getLeftAddresses() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return leftAddresses;
    }

    juce::StringArray getRefusedAddresses() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return refusedAddresses;
    }

    void setFirewall (const platform::firewall::Verdict& verdict)
    {
        const std::lock_guard<std::mutex> guard (lock);
        firewall = verdict;
    }

    platform::firewall::Verdict getFirewall() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return firewall;
    }

private:
    mutable std::mutex lock;
    juce::StringArray silentAdapters, unpluggedAdapters, leftAddresses, refusedAddresses;
    platform::firewall::Verdict firewall;
};
