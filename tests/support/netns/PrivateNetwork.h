#pragma once

#include <juce_core/juce_core.h>

// Keeps everything that a test or benchmark sends off this machine's real
// interfaces. The process moves into a network namespace of its own, with
// only the loopback interface up; named namespace pairs for the device
// stand-in come from scripts/netns.sh.
namespace netns
{
// Moves the whole process into a new, empty network namespace and brings its
// loopback interface up. Call it first thing in main, before any thread
// starts. Ends the process with a message when this machine cannot do it
// (not root, no `ip`): such runs must fail, never fall back to the real network.
void enterPrivateNetwork();

// True when the process sees no IPv4 interface but those of the loopback
// range and the test bed's: proof that it is not on the real network.
bool isInPrivateNetwork();

// Runs a shell command; true when it exits with 0.
bool run (const juce::String& command);

// Two namespaces, NAME-pc (10.77.0.1/24) and NAME-mixer (10.77.0.2/24),
// joined by a veth pair; removed again on destruction. The name carries the
// process id so that concurrent runs never meet.
class TestBed
{
public:
    explicit TestBed (const juce::String& purpose);
    ~TestBed();

    bool isUp() const noexcept { return up; }
    juce::String getPcNamespace() const { return name + "-pc"; }
    juce::String getMixerNamespace() const { return name + "-mixer"; }

    static constexpr const char* pcAddress = "10.77.0.1";
    static constexpr const char* mixerAddress = "10.77.0.2";

private:
    juce::String name;
    bool up = false;

    JUCE_DECLARE_NON_COPYABLE (TestBed)
};

// Moves the calling thread into a named namespace for its lifetime, and back
// on destruction. Threads started meanwhile from the calling thread stay in
// that namespace.
class ScopedNamespace
{
public:
    explicit ScopedNamespace (const juce::String& namespaceName);
    ~ScopedNamespace();

    bool isEntered() const noexcept { return entered; }

private:
    int original = -1;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedNamespace)
};

// scripts/netns.sh of the source tree that this was built from.
juce::File getNetnsScript();
} // namespace netns
