/*
 * Builds a Reading of the Windows firewall for the verdict code. read() sets up COM for the
 * thread, creates the policy object, records the current profile types and whether local rules are
 * overridden, then reads the three profiles and then every rule. Any failed step returns an empty
 * Reading, and readable is set only after every step has succeeded. Held releases each COM pointer
 * on every return path. The COM guard is declared before them, so it is destroyed last and
 * outlives them.
 */
#include "platform/Firewall.h"

#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

// Reads the Windows firewall through INetFwPolicy2, which any user may read.
// Every call is checked; whatever fails leaves the reading unreadable, which
// the verdict takes as "unknown". Wine's firewall is a stub that fails
// here (get_FirewallEnabled gives E_NOTIMPL).

namespace platform
{
namespace firewall
{
namespace
{
// A COM pointer released when it goes.
template <typename Interface>
struct Held
{
    Interface* p = nullptr;
    Held() = default;
    // Copying is deleted so that a pointer can never be released twice.
    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;
    ~Held()
    {
        if (p != nullptr)
            p->Release();
    }
};

// COM for this thread for as long as it lives; a thread that has COM
// already (JUCE's message thread) keeps its own.
struct ComForThisThread
{
    // Runs as the object is built, so the guard's lifetime is exactly the COM session it opens.
    HRESULT result = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);
    ~ComForThisThread()
    {
        // S_FALSE, for a thread already set up in the same mode, also counts as success and still
        // needs its CoUninitialize to balance the count.
        if (SUCCEEDED (result))
            CoUninitialize();
    }
    // RPC_E_CHANGED_MODE means the thread already has COM in another apartment model: it can be
    // used, and because it is not a success the destructor leaves that thread's COM alone.
    bool usable() const { return SUCCEEDED (result) || result == RPC_E_CHANGED_MODE; }
};

constexpr long maxRules = 50000; // more is not a firewall this reading can judge

// Takes a pointer to any of INetFwRule's string getters, so one helper serves all seven text
// fields; a null BSTR becomes an empty string.
bool readText (HRESULT (STDMETHODCALLTYPE INetFwRule::*get) (BSTR*), INetFwRule* rule, juce::String& text)
{
    BSTR value = nullptr;
    if (FAILED ((rule->*get) (&value)))
        return false;

    text = value != nullptr ? juce::String (value) : juce::String();
    SysFreeString (value);
    return true;
}

// Environment variables in a program's path (%ProgramFiles%\...) expanded,
// as the firewall matches them.
juce::String expanded (const juce::String& path)
{
    if (! path.containsChar ('%'))
        return path;

    wchar_t buffer[MAX_PATH * 2] = {};
    const auto length = ExpandEnvironmentStringsW (path.toWideCharPointer(), buffer, (DWORD) std::size (buffer));
    // The returned length counts the terminating zero; zero means failure, and a length past the
    // buffer means the expansion did not fit, so the raw path is kept.
    return length > 0 && length <= std::size (buffer) ? juce::String (buffer) : path;
}

bool readRule (INetFwRule* source, Rule& rule)
{
    VARIANT_BOOL enabled = VARIANT_FALSE;
    NET_FW_RULE_DIRECTION direction {};
    NET_FW_ACTION action {};
    LONG profiles = 0, protocol = 0;
    VARIANT interfaces;
    VariantInit (&interfaces);

    // The && chain stops at the first failed getter; the fields below are still filled from
    // defaults, but the false result makes the caller discard the whole reading.
    const auto ok = SUCCEEDED (source->get_Enabled (&enabled)) && SUCCEEDED (source->get_Direction (&direction))
                    && SUCCEEDED (source->get_Action (&action)) && SUCCEEDED (source->get_Profiles (&profiles))
                    && SUCCEEDED (source->get_Protocol (&protocol))
                    && SUCCEEDED (source->get_Interfaces (&interfaces)) && readText (&INetFwRule::get_Name, source, rule.name)
                    && readText (&INetFwRule::get_LocalPorts, source, rule.localPorts)
                    && readText (&INetFwRule::get_RemoteAddresses, source, rule.remoteAddresses)
                    && readText (&INetFwRule::get_LocalAddresses, source, rule.localAddresses)
                    && readText (&INetFwRule::get_InterfaceTypes, source, rule.interfaceTypes)
                    && readText (&INetFwRule::get_ApplicationName, source, rule.applicationName)
                    && readText (&INetFwRule::get_ServiceName, source, rule.serviceName);

    rule.enabled = enabled != VARIANT_FALSE;
    rule.inbound = direction == NET_FW_RULE_DIR_IN;
    rule.block = action == NET_FW_ACTION_BLOCK;
    rule.profiles = (int) profiles;
    rule.protocol = (int) protocol;
    // Any value in the Interfaces variant, such as an array of adapter names, marks the rule as
    // limited, and the verdict then passes it over.
    rule.limitedToInterfaces = interfaces.vt != VT_EMPTY && interfaces.vt != VT_NULL;
    rule.applicationName = expanded (rule.applicationName);
    // Runs whether or not the reads succeeded, so the variant's contents are always freed.
    VariantClear (&interfaces);
    return ok;
}

bool readRules (INetFwPolicy2* policy, std::vector<Rule>& rules)
{
    Held<INetFwRules> all;
    LONG count = 0;
    // The count is checked before enumerating, so an oversized rule set fails without reading any
    // rules.
    if (FAILED (policy->get_Rules (&all.p)) || all.p == nullptr || FAILED (all.p->get_Count (&count))
        || count < 0 || count > maxRules)
        return false;

    Held<IUnknown> enumerator;
    Held<IEnumVARIANT> each;
    if (FAILED (all.p->get__NewEnum (&enumerator.p)) || enumerator.p == nullptr
        || FAILED (enumerator.p->QueryInterface (IID_IEnumVARIANT, (void**) &each.p)) || each.p == nullptr)
        return false;

    for (;;)
    {
        VARIANT item;
        VariantInit (&item);
        ULONG fetched = 0;
        const auto result = each.p->Next (1, &item, &fetched);

        // S_FALSE marks the normal end of the enumeration and counts as success; any other result
        // or a short fetch fails the reading.
        if (result != S_OK || fetched != 1)
            return result == S_FALSE;

        Held<INetFwRule> source;
        // Rules arrive as VT_DISPATCH variants, and QueryInterface gives source its own reference
        // before VariantClear drops the variant's.
        auto ok = item.vt == VT_DISPATCH && item.pdispVal != nullptr
                  && SUCCEEDED (item.pdispVal->QueryInterface (__uuidof (INetFwRule), (void**) &source.p));
        Rule rule;
        ok = ok && readRule (source.p, rule);
        VariantClear (&item);

        // Checked again while enumerating, because the enumerator may yield more rules than
        // get_Count reported.
        if (! ok || (long) rules.size() >= maxRules)
            return false;

        rules.push_back (std::move (rule));
    }
}

bool readProfile (INetFwPolicy2* policy, int profile, ProfileState& state)
{
    // The profile bit is passed directly as the Windows profile type.
    const auto type = (NET_FW_PROFILE_TYPE2) profile;
    VARIANT_BOOL enabled = VARIANT_FALSE, blockAll = VARIANT_FALSE;
    VARIANT excluded;
    VariantInit (&excluded);

    const auto ok = SUCCEEDED (policy->get_FirewallEnabled (type, &enabled))
                    && SUCCEEDED (policy->get_BlockAllInboundTraffic (type, &blockAll))
                    && SUCCEEDED (policy->get_ExcludedInterfaces (type, &excluded));

    state.profile = profile;
    state.enabled = enabled != VARIANT_FALSE;
    state.blockAllInbound = blockAll != VARIANT_FALSE;
    // Any listed excluded interface makes judgeProfile give no verdict for this profile.
    state.excludesInterfaces = excluded.vt != VT_EMPTY && excluded.vt != VT_NULL;
    VariantClear (&excluded);
    return ok;
}
} // namespace

// Windows asks the user itself when the program first listens.
juce::StringArray allowCommands() { return {}; }

Reading read()
{
    const ComForThisThread com;
    if (! com.usable())
        return {};

    Held<INetFwPolicy2> policy;
    if (FAILED (CoCreateInstance (__uuidof (NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER, __uuidof (INetFwPolicy2),
                                  (void**) &policy.p))
        || policy.p == nullptr)
        return {};

    Reading reading;
    LONG current = 0;
    NET_FW_MODIFY_STATE modifyState {};
    if (FAILED (policy.p->get_CurrentProfileTypes (&current))
        || FAILED (policy.p->get_LocalPolicyModifyState (&modifyState)))
        return {};

    reading.currentProfiles = (int) current;
    // Any state other than OK, for example when policy overrides local rules, makes judge return
    // no verdict.
    reading.localRulesOverridden = modifyState != NET_FW_MODIFY_STATE_OK;

    // All three profiles are read, not only the current ones, so that judge can find each current
    // profile in the list.
    for (const auto profile : { domain, privateNetwork, publicNetwork })
    {
        ProfileState state;
        if (! readProfile (policy.p, profile, state))
            return {};
        reading.profiles.push_back (state);
    }

    if (! readRules (policy.p, reading.rules))
        return {};

    reading.readable = true;
    return reading;
}
} // namespace firewall
} // namespace platform
