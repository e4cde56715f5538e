/*
 * Writes each observer report to stderr as one line that starts with zrv-trace and holds key=value
 * fields, and lets environment variables set the hint delay and the firewall verdict. Each line is
 * flushed at once, so the reader sees it while the window still waits.
 */
#include "app/TestTrace.h"

#include "platform/Platform.h"

#include <cstdio>

namespace
{
juce::String escaped (const juce::String& text)
{
    // Backslashes are doubled first, so the backslashes that the later escapes add stay single; a
    // break between a and b comes out as a, backslash, n, b, which keeps a message on one trace
    // line.
    return text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r");
}

void writeLine (const juce::String& line)
{
    std::fprintf (stderr, "zrv-trace %s\n", line.toRawUTF8());
    std::fflush (stderr);
}
} // namespace

bool TestTrace::isEnabled()
{
    // Read once per process and cached; only the exact text 1 turns the trace on, so 0 or true
    // leave it off.
    static const bool enabled = juce::SystemStats::getEnvironmentVariable ("ZRV417KLV_UPDATE_TEST_TRACE", {}) == "1";
    return enabled;
}

void TestTrace::phaseShown (int phase, const juce::String& title, const juce::String& message,
                            const juce::String& button1Text, const juce::String& button2Text)
{
    writeLine ("phase=" + juce::String (phase) + " title=" + escaped (title) + " message=" + escaped (message)
               + " button1=" + escaped (button1Text) + " button2=" + escaped (button2Text));
}

void TestTrace::messageShown (int entry, const juce::String& message)
{
    writeLine ("box=" + juce::String (entry) + " message=" + escaped (message));
}

void TestTrace::explanationShown (const juce::String& code, const juce::String& explanation)
{
    writeLine ("explanation=" + code + " text=" + escaped (explanation));
}

void TestTrace::progressShown (int percent, const juce::String& amountLine, const juce::String& mixerLine)
{
    writeLine ("progress=" + juce::String (percent) + " amount=" + escaped (amountLine)
               + " mixer=" + escaped (mixerLine));
}

void TestTrace::hintShown (const juce::String& hint) { writeLine ("hint=" + escaped (hint)); }

void TestTrace::noteShown (const juce::String& note) { writeLine ("note=" + escaped (note)); }

void TestTrace::noteGone (const juce::String& note) { writeLine ("note-gone=" + escaped (note)); }

void TestTrace::firewallShown (const juce::String& text) { writeLine ("firewall=" + escaped (text)); }

void TestTrace::stallShown (const juce::String& progressLine, const juce::String& hint)
{
    writeLine ("stall=shown line=" + escaped (progressLine) + " hint=" + escaped (hint));
}

void TestTrace::stallGone() { writeLine ("stall=gone"); }

int TestTrace::hintAfterSeconds (int standardSeconds) const
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("ZRV417KLV_UPDATE_TEST_HINT_AFTER", {});

    // Only an all-digit value replaces the standard wait; a value such as -5 or 10s keeps it.
    if (! platform::isDigitsOnly (value))
        return standardSeconds;

    return value.getIntValue();
}

void TestTrace::archiveNotOpenedShown (const juce::String& note) { writeLine ("not-opened=" + escaped (note)); }

void TestTrace::runEnded() { writeLine ("end"); }

platform::firewall::Verdict TestTrace::firewallVerdict (const platform::firewall::Verdict& read) const
{
    // What the system's firewall answered, before any verdict given here:
    // under Wine, whose firewall interface is a stub, that is "none".
    writeLine ("firewall-read=" + juce::String (platform::firewall::causeName (read.cause)));
    // An unset or empty variable keeps the verdict read; any other text goes to verdictFromText.
    const auto given = juce::SystemStats::getEnvironmentVariable ("ZRV417KLV_UPDATE_TEST_FIREWALL", {});
    return given.isEmpty() ? read : platform::firewall::verdictFromText (given);
}
