#pragma once

#include "app/widgets/WrappedText.h"
#include "app/workflow/WaitingNotes.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the connecting phase shows under its message: how long the program
// has waited, the addresses it announces itself on, what the wait found out
// (an adapter that cannot announce, a peer that connected and left at once,
// a peer refused for not being on a network announced on), a firewall that
// certainly blocks the mixer, and, once no mixer has connected for a while,
// a hint at the usual causes.
class WaitingHelp : public juce::Component, private juce::Timer
{
public:
    // Reads the notes that the workflow's worker fills while it waits.
    WaitingHelp (const WaitingNotes& notesToRead, int hintAfterSecondsToUse);
    ~WaitingHelp() override;

    // Starts the clock and shows the component.
    void start (const juce::StringArray& announcedAddresses);
    void stop();

    // Reads the clock and updates what is shown; the timer calls it.
    void refresh();

    bool isHintShown() const noexcept { return hint.isVisible(); }
    bool isFirewallShown() const noexcept { return firewallShown; }
    const juce::String& getElapsedLine() const noexcept { return elapsedLine; }
    const juce::String& getAddressLine() const noexcept { return addressLine; }
    const juce::StringArray& getNoteLines() const noexcept { return noteLines; }
    const WrappedText& getHint() const noexcept { return hint; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The wait after which the hint appears: 20 s, or what the installed run
    // observer asks for (the end-to-end runs shorten it).
    static int defaultHintAfterSeconds();

    // The hint at the usual causes, in the current language, with the
    // commands that allow the program through this system's firewalls where
    // its package describes them.
    static juce::String hintText();

    static constexpr int refreshMs = 250;
    // At most this many addresses are named; more are summed up as "…".
    static constexpr int maxAddressesShown = 4;

private:
    void timerCallback() override { refresh(); }
    void showHint();
    void showFirewall();
    void readNotes();
    void placeHint();
    int notesTop() const;

    const WaitingNotes& notes;
    const int hintAfterSeconds;
    double startMs = 0.0;
    juce::StringArray announced;
    juce::String elapsedLine, addressLine;
    juce::StringArray noteLines;
    bool firewallShown = false;
    WrappedText hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaitingHelp)
};
