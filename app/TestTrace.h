#pragma once

#include "app/RunObserver.h"

// What the end-to-end tests read of the running program: with the variable
// ZRV417KLV_UPDATE_TEST_TRACE set to 1, the application installs this
// observer, which writes every phase shown and every message box to stderr
// as one line each.
class TestTrace : public RunObserver
{
public:
    static bool isEnabled();

    void phaseShown (int phase, const juce::String& title, const juce::String& message, const juce::String& button1Text,
                     const juce::String& button2Text) override;
    void messageShown (int entry, const juce::String& message) override;
    void explanationShown (const juce::String& code, const juce::String& explanation) override;
    void progressShown (int percent, const juce::String& amountLine, const juce::String& mixerLine) override;
    void hintShown (const juce::String& hint) override;
    void noteShown (const juce::String& note) override;
    void noteGone (const juce::String& note) override;
    void firewallShown (const juce::String& text) override;
    void stallShown (const juce::String& progressLine, const juce::String& hint) override;
    void stallGone() override;
    void archiveNotOpenedShown (const juce::String& note) override;
    void runEnded() override;

    // The given standard, or the seconds in ZRV417KLV_UPDATE_TEST_HINT_AFTER,
    // so that the end-to-end runs need not wait for the hint.
    int hintAfterSeconds (int standardSeconds) const override;

    // Writes the cause of the verdict read; returns that verdict, or the one
    // that ZRV417KLV_UPDATE_TEST_FIREWALL gives
    // ("CAUSE:PROFILES[:RULE]", e.g. "rule-for-program:public:Blocked",
    // "block-all:private,public"), so that the runs can show what a blocking
    // firewall brings about on a machine whose firewall blocks nothing.
    platform::firewall::Verdict firewallVerdict (const platform::firewall::Verdict& read) const override;
};
