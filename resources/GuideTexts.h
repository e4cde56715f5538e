#pragma once

#include "platform/Firewall.h"

#include <juce_core/juce_core.h>

// The texts that guide the user beyond the message catalogue: the progress
// line, the help while waiting for the mixer, one or two plain sentences per
// failure code, accessible names. English and Japanese stand side by side in
// one table (GuideTexts.cpp), one row per text, so a new text is one new row.
// Texts may hold the placeholders %1 and %2, filled in by get().
class GuideTexts
{
public:
    struct Row
    {
        const char* key;
        const char* english;
        const char* japanese;
    };

    // The text for key in the language (TxtLoader's numbering), with %1 and %2
    // replaced by the arguments; the key itself when the table lacks it.
    static juce::String get (const char* key, int language, const juce::String& arg1 = {},
                             const juce::String& arg2 = {});

    // The same in the current language of the program's TxtLoader.
    static juce::String get (const char* key, const juce::String& arg1 = {}, const juce::String& arg2 = {});

    // The plain sentences for a failure code such as "S3" in the language, or
    // an empty string for a code that has none; %1 is the archive's path.
    static juce::String explain (const juce::String& code, int language, const juce::String& archivePath = {});

    // What the window and mixer-update say when the firewall certainly
    // blocks the mixer's connection: which profiles, that the mixer cannot
    // connect, how to allow it. Empty for a verdict that blocks nothing.
    static juce::String firewall (const platform::firewall::Verdict& verdict, int language);

    static const Row* begin();
    static const Row* end();
};
