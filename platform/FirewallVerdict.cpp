#include "platform/Firewall.h"
#include "platform/Ipv4.h"

namespace platform
{
namespace firewall
{
namespace
{
constexpr int tcp = 6;
constexpr int anyProtocol = 256;
constexpr int profileBits[] = { domain, privateNetwork, publicNetwork };

bool isAny (const juce::String& field)
{
    const auto trimmed = field.trim();
    return trimmed.isEmpty() || trimmed == "*";
}

// A port list as the firewall writes it: "*", numbers and ranges separated by
// commas, and keywords (RPC, Teredo...) that never stand for an ordinary port.
bool coversPort (const juce::String& ports, int port)
{
    if (isAny (ports))
        return true;

    for (auto token : juce::StringArray::fromTokens (ports, ",", {}))
    {
        token = token.trim();

        if (isDigitsOnly (token) && token.getIntValue() == port)
            return true;

        const auto low = token.upToFirstOccurrenceOf ("-", false, false).trim();
        const auto high = token.fromFirstOccurrenceOf ("-", false, false).trim();

        if (isDigitsOnly (low) && isDigitsOnly (high) && low.getIntValue() <= port && port <= high.getIntValue())
            return true;
    }

    return false;
}

bool coversEveryInterface (const Rule& rule)
{
    const auto types = rule.interfaceTypes.trim();
    return ! rule.limitedToInterfaces && (types.isEmpty() || types.equalsIgnoreCase ("All"));
}

// An inbound block rule that stops the connection whoever the peer is, on
// whichever adapter it arrives. Rules limited to some addresses, adapters or
// services are passed over: whether they meet the mixer is not known. Block
// rules win over allow rules; only an allow rule for authenticated (IPsec)
// peers may override one, and the mixer never authenticates.
bool blocksConnection (const Rule& rule, int profile, int port)
{
    return rule.enabled && rule.inbound && rule.block && (rule.profiles & profile) != 0
           && (rule.protocol == tcp || rule.protocol == anyProtocol) && coversPort (rule.localPorts, port)
           && isAny (rule.remoteAddresses) && isAny (rule.localAddresses) && coversEveryInterface (rule)
           && rule.serviceName.trim().isEmpty();
}

bool samePath (const juce::String& a, const juce::String& b)
{
    return a.trim().replaceCharacter ('/', '\\').equalsIgnoreCase (b.trim().replaceCharacter ('/', '\\'));
}

const ProfileState* findProfile (const Reading& reading, int profile)
{
    for (const auto& state : reading.profiles)
        if (state.profile == profile)
            return &state;

    return nullptr;
}

// The verdict for one profile alone.
Verdict judgeProfile (const Reading& reading, const ProfileState& state, const juce::String& programPath, int port)
{
    if (! state.enabled || state.excludesInterfaces)
        return {};

    if (state.blockAllInbound)
        return { Cause::blockAll, state.profile, {} };

    for (const auto& rule : reading.rules)
    {
        if (! blocksConnection (rule, state.profile, port))
            continue;

        if (rule.applicationName.trim().isEmpty())
            return { Cause::ruleForPort, state.profile, rule.name };

        if (programPath.isNotEmpty() && samePath (rule.applicationName, programPath))
            return { Cause::ruleForProgram, state.profile, rule.name };
    }

    return {};
}
} // namespace

Verdict judge (const Reading& reading, const juce::String& programPath, int port)
{
    if (! reading.readable || reading.localRulesOverridden)
        return {};

    // The first profile that blocks gives the cause; the others that block for
    // the same cause are named with it.
    Verdict verdict;

    for (const auto profile : profileBits)
    {
        const auto* state = findProfile (reading, profile);

        if ((reading.currentProfiles & profile) == 0 || state == nullptr)
            continue;

        const auto found = judgeProfile (reading, *state, programPath, port);

        if (! found.blocks())
            continue;

        if (! verdict.blocks())
            verdict = found;
        else if (found.cause == verdict.cause && found.ruleName == verdict.ruleName)
            verdict.profiles |= found.profiles;
    }

    return verdict;
}

juce::StringArray profileNames (int profiles)
{
    juce::StringArray names;

    if ((profiles & domain) != 0)
        names.add ("Domain");
    if ((profiles & privateNetwork) != 0)
        names.add ("Private");
    if ((profiles & publicNetwork) != 0)
        names.add ("Public");

    return names;
}

const char* causeName (Cause cause)
{
    switch (cause)
    {
        case Cause::blockAll:
            return "block-all";
        case Cause::ruleForProgram:
            return "rule-for-program";
        case Cause::ruleForPort:
            return "rule-for-port";
        case Cause::none:
            break;
    }
    return "none";
}

Verdict verdictFromText (const juce::String& text)
{
    const auto fields = juce::StringArray::fromTokens (text, ":", {});
    const auto profiles = juce::StringArray::fromTokens (fields[1], ",", {});
    Verdict verdict;
    for (const auto cause : { Cause::blockAll, Cause::ruleForProgram, Cause::ruleForPort })
        if (fields[0] == causeName (cause))
            verdict.cause = cause;
    verdict.profiles = (profiles.contains ("domain") ? domain : 0) | (profiles.contains ("private") ? privateNetwork : 0)
                       | (profiles.contains ("public") ? publicNetwork : 0);
    verdict.ruleName = fields[2];

    if (verdict.cause == Cause::none || verdict.profiles == 0
        || (verdict.cause != Cause::blockAll && verdict.ruleName.isEmpty()))
        return {};

    return verdict;
}

Verdict judgeThisProgram (int port)
{
    return judge (read(), juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), port);
}
} // namespace firewall
} // namespace platform
