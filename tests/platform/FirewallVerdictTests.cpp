// The firewall verdict on plain readings: a block is claimed only where it is
// certain, and named with its profile and rule. Run natively and under Wine.

#include "platform/Firewall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using namespace platform::firewall;

// The path mixes upper case and backslashes, so a lowered copy with forward slashes can show that
// matching ignores both, and appending ".old" can show that a longer path is another program.
const juce::String program = "C:\\Users\\ann\\AppData\\Local\\Programs\\ZRV417KLV_UPDATE\\ZRV417KLV_UPDATE.exe";
// The port rows are built around this value: "54000" and "53990-54010" contain it, while each item
// of "54001,56000-56010,5400" misses it by a digit or one step.
constexpr int port = 54000;
// Every rule from blockRuleForProgram carries this mask, so the rule counts for whichever profile
// a case makes current, including both Private and Public at once.
constexpr int allProfiles = 0x7FFFFFFF; // as the firewall writes "every profile"

// A firewall that is on for every profile, on a Public network, with no rule.
Reading publicNetworkWithoutRules()
{
    // Every case starts from this reading. The profiles are pushed as domain, private, public, so
    // the cases rely on index 1 being Private and index 2 being the current Public profile. With
    // no rule added it yields no verdict.
    Reading reading;
    reading.readable = true;
    reading.currentProfiles = publicNetwork;
    for (const auto profile : { domain, privateNetwork, publicNetwork })
        reading.profiles.push_back ({ profile, true, false, false });
    return reading;
}

// An enabled inbound block rule for this program, for TCP on every port and
// every profile, whoever connects.
Rule blockRuleForProgram()
{
    // Each field that could narrow the rule is set to its widest value, such as "*" or "All". Each
    // "nothing certain" case then changes one field, so a verdict of none shows that this field
    // alone stops the claim.
    Rule rule;
    rule.name = "zrv417klv_update.exe";
    rule.enabled = true;
    rule.inbound = true;
    rule.block = true;
    rule.profiles = allProfiles;
    // Protocol 6 is TCP, the protocol the port is judged for. The UDP case swaps in 17, and the
    // any-protocol case uses 256 with its ports cleared.
    rule.protocol = 6;
    rule.localPorts = "*";
    rule.remoteAddresses = "*";
    rule.localAddresses = "*";
    rule.interfaceTypes = "All";
    rule.applicationName = program;
    return rule;
}

Rule blockRuleForPort (const juce::String& ports)
{
    // This is the same wide rule with the application cleared, so it applies to every program and
    // can only match by port. The name embeds the ports, which gives the expected rule names such
    // as "Block 54000".
    auto rule = blockRuleForProgram();
    rule.name = "Block " + ports;
    rule.applicationName = {};
    rule.localPorts = ports;
    return rule;
}

// Each row holds a label printed on failure, an edit made to a fresh baseline, and the expected
// cause, profile mask and rule name. Rows that expect none also expect profiles 0 and an empty
// name.
struct Case
{
    const char* what;
    std::function<void (Reading&)> change;
    Cause cause;
    int profiles;
    const char* ruleName;
};

const Case cases[] = {
    // Certain blocks.
    { "a block rule names the program", [] (Reading& r) { r.rules.push_back (blockRuleForProgram()); },
      Cause::ruleForProgram, publicNetwork, "zrv417klv_update.exe" },
    { "the rule's path differs in case and slashes",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.applicationName = program.toLowerCase().replaceCharacter ('\\', '/');
          r.rules.push_back (rule);
      },
      Cause::ruleForProgram, publicNetwork, "zrv417klv_update.exe" },
    { "the rule names the program for any protocol",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.protocol = 256;
          rule.localPorts = {};
          r.rules.push_back (rule);
      },
      Cause::ruleForProgram, publicNetwork, "zrv417klv_update.exe" },
    { "a rule for every program covers port 54000", [] (Reading& r) { r.rules.push_back (blockRuleForPort ("54000")); },
      Cause::ruleForPort, publicNetwork, "Block 54000" },
    { "a rule for a port range covers 54000",
      [] (Reading& r) { r.rules.push_back (blockRuleForPort ("80, 53990-54010")); }, Cause::ruleForPort,
      publicNetwork, "Block 80, 53990-54010" },
    { "the profile blocks all inbound connections", [] (Reading& r) { r.profiles[2].blockAllInbound = true; },
      Cause::blockAll, publicNetwork, "" },
    { "two current profiles block for the same rule",
      [] (Reading& r)
      {
          // Two bits are current and the rule's mask covers both, so the verdict reports Private
          // and Public together rather than one of them.
          r.currentProfiles = privateNetwork | publicNetwork;
          r.rules.push_back (blockRuleForProgram());
      },
      Cause::ruleForProgram, privateNetwork | publicNetwork, "zrv417klv_update.exe" },
    { "the first blocking profile's cause is told, with its profiles only",
      [] (Reading& r)
      {
          // Private (index 1) blocks all inbound traffic, while the rule would also block on
          // Public. The expected block-all with Private alone shows that the first blocking
          // profile decides, and the other profile's cause is neither reported nor merged in.
          r.currentProfiles = privateNetwork | publicNetwork;
          r.profiles[1].blockAllInbound = true;
          r.rules.push_back (blockRuleForProgram());
      },
      Cause::blockAll, privateNetwork, "" },
    { "an allow rule does not undo a block rule",
      [] (Reading& r)
      {
          // The allow rule is pushed first, so a verdict that stopped at the first matching rule
          // would report no block.
          auto allow = blockRuleForProgram();
          allow.block = false;
          r.rules.push_back (allow);
          r.rules.push_back (blockRuleForProgram());
      },
      Cause::ruleForProgram, publicNetwork, "zrv417klv_update.exe" },

    // Nothing certain: nothing said.
    { "no rule at all", [] (Reading&) {}, Cause::none, 0, "" },
    { "the firewall could not be read",
      [] (Reading& r)
      {
          // The matching block rule is added before the reading is marked unreadable, so the none
          // verdict is due to the readable flag alone.
          r.rules.push_back (blockRuleForProgram());
          r.readable = false;
      },
      Cause::none, 0, "" },
    { "group policy overrides the local rules",
      [] (Reading& r)
      {
          r.rules.push_back (blockRuleForProgram());
          // The block rule still matches, yet an override of local rules makes it uncertain, so no
          // claim is made.
          r.localRulesOverridden = true;
      },
      Cause::none, 0, "" },
    { "the firewall is off for the current profile",
      [] (Reading& r)
      {
          r.rules.push_back (blockRuleForProgram());
          // Block-all is set on the same profile that is turned off, so neither the rule nor
          // block-all may count while that profile is off.
          r.profiles[2].enabled = false;
          r.profiles[2].blockAllInbound = true;
      },
      Cause::none, 0, "" },
    { "the profile exempts some adapters",
      [] (Reading& r)
      {
          r.rules.push_back (blockRuleForProgram());
          // Exempted adapters mean the connection might bypass the profile, so even a matching
          // rule is not a certain block.
          r.profiles[2].excludesInterfaces = true;
      },
      Cause::none, 0, "" },
    { "the rule is for a profile that is not current",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          // The mask covers Private and Domain but not the current Public profile.
          rule.profiles = privateNetwork | domain;
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "a profile that is not current blocks all",
      [] (Reading& r) { r.profiles[1].blockAllInbound = true; }, Cause::none, 0, "" },
    { "the rule is disabled",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.enabled = false;
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule is outbound",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.inbound = false;
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule allows",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.block = false;
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule names another program",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          // The file name matches and only the folder differs, so the rule is matched on the full
          // path, not the file name.
          rule.applicationName = "C:\\Program Files\\Other\\ZRV417KLV_UPDATE.exe";
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule is for UDP",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.protocol = 17;
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule's ports miss 54000",
      [] (Reading& r) { r.rules.push_back (blockRuleForPort ("54001,56000-56010,5400")); }, Cause::none, 0, "" },
    { "the rule's ports are keywords", [] (Reading& r) { r.rules.push_back (blockRuleForPort ("RPC,Teredo")); },
      Cause::none, 0, "" },
    { "the rule is limited to some remote addresses",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          // The remote-address scope is narrowed with a keyword rather than an address list, and
          // any narrowing drops the claim.
          rule.remoteAddresses = "LocalSubnet";
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule is limited to some local addresses",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          rule.localAddresses = "192.168.1.10";
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule is for wireless adapters only",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          // The rule applies only to wireless adapters, so whether it blocks depends on the
          // adapter the connection uses.
          rule.interfaceTypes = "Wireless";
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule names adapters of its own",
      [] (Reading& r)
      {
          auto rule = blockRuleForProgram();
          // The interface types stay "All", but the flag alone limiting the rule to its own
          // adapters makes it uncertain.
          rule.limitedToInterfaces = true;
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "the rule is for a service",
      [] (Reading& r)
      {
          // This port rule would otherwise match. Setting any service name, even "*", takes it out
          // of the verdict.
          auto rule = blockRuleForPort ("54000");
          rule.serviceName = "*";
          r.rules.push_back (rule);
      },
      Cause::none, 0, "" },
    { "no profile is current",
      [] (Reading& r)
      {
          r.rules.push_back (blockRuleForProgram());
          // A reading with no current profile has no profile to judge, so even the matching rule
          // yields nothing.
          r.currentProfiles = 0;
      },
      Cause::none, 0, "" },
    { "the current profile's settings were not read",
      [] (Reading& r)
      {
          r.rules.push_back (blockRuleForProgram());
          // The Public settings are removed because they were pushed last. The current profile
          // then has no settings entry, which counts as unknown rather than blocked.
          r.profiles.pop_back();
      },
      Cause::none, 0, "" },
};
} // namespace

TEST (FirewallVerdict, ClaimsABlockOnlyWhereItIsCertain)
{
    // Each row gets its own fresh reading, so no row's edit carries into the next one.
    for (const auto& c : cases)
    {
        auto reading = publicNetworkWithoutRules();
        c.change (reading);
        const auto verdict = judge (reading, program, port);

        EXPECT_EQ (verdict.cause, c.cause) << c.what;
        EXPECT_EQ (verdict.profiles, c.profiles) << c.what;
        EXPECT_EQ (verdict.ruleName, juce::String (c.ruleName)) << c.what;
        // The blocks() result must agree with the cause: it is true for each cause except none.
        EXPECT_EQ (verdict.blocks(), c.cause != Cause::none) << c.what;
    }
}

TEST (FirewallVerdict, RuleForProgramNeedsTheProgramsPath)
{
    auto reading = publicNetworkWithoutRules();
    reading.rules.push_back (blockRuleForProgram());

    // An empty own path must not match, even though the rule names a program.
    EXPECT_FALSE (judge (reading, {}, port).blocks()) << "an unknown own path matches no program's rule";
    EXPECT_FALSE (judge (reading, program + ".old", port).blocks());
    EXPECT_TRUE (judge (reading, program, port).blocks());
}

TEST (FirewallVerdict, RuleForPortMeetsOnlyThatPort)
{
    auto reading = publicNetworkWithoutRules();
    reading.rules.push_back (blockRuleForPort ("54000"));

    EXPECT_TRUE (judge (reading, program, 54000).blocks());
    // The port next to the blocked one must not match.
    EXPECT_FALSE (judge (reading, program, 54001).blocks());
}

TEST (FirewallVerdict, NamesProfilesInTheFirewallsOrder)
{
    struct NameCase
    {
        int profiles;
        const char* names;
    };
    // The names come out in the order Domain, Private, Public, whatever order the bits are written
    // in. A mask of 0 gives an empty list, which joins to an empty string.
    const NameCase nameCases[] = { { publicNetwork, "Public" },
                                   { privateNetwork, "Private" },
                                   { domain, "Domain" },
                                   { publicNetwork | domain, "Domain, Public" },
                                   { domain | privateNetwork | publicNetwork, "Domain, Private, Public" },
                                   { 0, "" } };

    for (const auto& c : nameCases)
        EXPECT_EQ (profileNames (c.profiles).joinIntoString (", "), juce::String (c.names)) << c.profiles;
}

// Where the firewall cannot be read (no firewall interface for a user, as on
// Linux; a stub, as under Wine), the program's own verdict is none.
TEST (FirewallVerdict, AnUnreadableFirewallBlocksNothing)
{
    // On Windows the test is skipped unless ZRV_EXPECT_WINE is set. With the variable set, as
    // under Wine, it runs and expects an unreadable reading. Off Windows it always runs.
    const auto onWindows = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
    if (onWindows && std::getenv ("ZRV_EXPECT_WINE") == nullptr)
        GTEST_SKIP() << "on Windows itself the verdict depends on the firewall's rules";

    EXPECT_FALSE (read().readable);
    EXPECT_FALSE (judgeThisProgram (port).blocks());
}

// The verdict the test runs feed in, and the cause names the programs write:
// anything short of a cause with its profiles (and its rule, where a rule is
// the cause) is no verdict.
TEST (FirewallVerdict, ReadsAVerdictFromTextAndNamesItsCause)
{
    struct TextCase
    {
        const char* text;
        Cause cause;
        int profiles;
        const char* rule;
    };
    // Text is read as cause, profiles and rule, separated by colons, with the profiles written as
    // comma-separated lowercase names. A rule cause without a rule name, block-all with no
    // profiles, an unknown cause word and empty text each give none.
    const TextCase textCases[] = {
        { "rule-for-program:public:Block it", Cause::ruleForProgram, publicNetwork, "Block it" },
        { "rule-for-port:domain,private:Port rule", Cause::ruleForPort, domain | privateNetwork, "Port rule" },
        { "block-all:public", Cause::blockAll, publicNetwork, "" },
        { "rule-for-program:public", Cause::none, 0, "" },
        { "block-all:", Cause::none, 0, "" },
        { "blocks-everything:public:x", Cause::none, 0, "" },
        { "", Cause::none, 0, "" },
    };

    for (const auto& c : textCases)
    {
        SCOPED_TRACE (c.text);
        const auto verdict = verdictFromText (c.text);
        EXPECT_EQ (verdict.cause, c.cause);
        EXPECT_EQ (verdict.profiles, c.profiles);
        EXPECT_EQ (verdict.ruleName, juce::String (c.rule));
    }

    // These names are the same prefixes the text rows start with, so a cause written out by name
    // reads back through verdictFromText.
    EXPECT_STREQ (causeName (Cause::blockAll), "block-all");
    EXPECT_STREQ (causeName (Cause::ruleForProgram), "rule-for-program");
    EXPECT_STREQ (causeName (Cause::ruleForPort), "rule-for-port");
    EXPECT_STREQ (causeName (Cause::none), "none");
}
