#pragma once

// Whether the system's firewall certainly stops the mixer from connecting to
// this program. Reading the firewall is the system's part
// (FirewallWindows.cpp; FirewallPosix.cpp knows of no firewall it could
// read); judging what was read is plain data in, verdict out
// (FirewallVerdict.cpp), the same on every system.

#include <juce_core/juce_core.h>

#include <vector>

namespace platform
{
namespace firewall
{
// Network profiles as the Windows firewall numbers them (one bit each).
enum Profile
{
    domain = 1,
    privateNetwork = 2,
    publicNetwork = 4
};

// One profile's settings.
struct ProfileState
{
    int profile = 0;               // one of Profile
    bool enabled = false;          // the firewall is on for this profile
    bool blockAllInbound = false;  // "block all incoming connections", allowed programs included
    bool excludesInterfaces = false; // some adapters are exempt: which one the mixer uses is not known
};

// One rule, its fields as the firewall gives them.
struct Rule
{
    juce::String name;
    bool enabled = false;
    bool inbound = false;
    bool block = false;
    int profiles = 0;                // Profile bits
    int protocol = 256;              // IANA number; 256 = any
    juce::String localPorts;         // "*", or "54000,56000-56010", or keywords
    juce::String remoteAddresses;    // "*" or a list
    juce::String localAddresses;     // "*" or a list
    juce::String interfaceTypes;     // "All" or a list
    bool limitedToInterfaces = false; // names adapters of its own
    juce::String applicationName;    // empty for every program
    juce::String serviceName;        // empty or "*" for every program
};

// Everything the verdict needs to know of the firewall.
struct Reading
{
    bool readable = false;           // false: the firewall could not be read (no interface, an error)
    int currentProfiles = 0;         // Profile bits of the networks this PC is on
    bool localRulesOverridden = false; // group policy decides, not the rules read here
    std::vector<ProfileState> profiles;
    std::vector<Rule> rules;
};

enum class Cause
{
    none,        // no block is certain
    blockAll,    // the profile blocks every inbound connection
    ruleForProgram, // an inbound block rule names this program
    ruleForPort  // an inbound block rule for every program covers the mixer's port
};

struct Verdict
{
    Cause cause = Cause::none;
    int profiles = 0;       // Profile bits of the current profiles that block
    juce::String ruleName;  // the rule, for the rule causes

    bool blocks() const noexcept { return cause != Cause::none; }
};

// The verdict on an inbound TCP connection to port on this program, at
// programPath, through any current profile. Blocks only when that is
// certain; anything unread, unclear or beyond what is judged here is none.
Verdict judge (const Reading& reading, const juce::String& programPath, int port);

// "Domain", "Private", "Public": the profiles of the bits, in the order of
// the bits.
juce::StringArray profileNames (int profiles);

// The cause as the programs write it: "block-all", "rule-for-program",
// "rule-for-port", "none".
const char* causeName (Cause cause);

// A verdict written as "CAUSE:PROFILES[:RULE]" (CAUSE block-all,
// rule-for-program or rule-for-port; PROFILES domain, private, public joined
// by commas), as the test runs hand one to the programs; none for anything
// else.
Verdict verdictFromText (const juce::String& text);

// Reads the firewall's profiles and rules. Never asks for rights nor changes
// anything; a Reading that is not readable where there is nothing to read.
Reading read();

// The firewall's verdict on the mixer's connection to this program: read()
// judged for this process's own executable.
Verdict judgeThisProgram (int port);

// The commands that allow the mixer's connection with the firewalls of this
// system for which the program's package brings a description (one per
// firewall), or nothing where there is no such package.
juce::StringArray allowCommands();
} // namespace firewall
} // namespace platform
