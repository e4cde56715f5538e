#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// What the emulator is asked to do, from its command line.
struct EmulatorOptions
{
    juce::File output; // where the received image goes; none: not kept
    bool connect = true; // false: only listen to announcements
    int announcementsBeforeConnect = 1;
    int readDelayMs = 0; // pause after every chunk read
    juce::int64 dropAfter = -1; // close after this many image bytes; -1: never
    juce::int64 stallAfter = -1; // stop reading after this many image bytes; -1: never
    int stallMs = 0; // how long the stall lasts; 0: until the time-out
    double timeoutSeconds = 30.0; // for the whole session
    juce::String expectedSha256; // lower-case hex; empty: not checked
    bool showHelp = false;

    // Reads the arguments (without the program name); on a mistake, returns
    // false with the reason in error.
    bool parse (const juce::StringArray& arguments, juce::String& error);

    // The same for the arguments as the command line hands them over, as
    // bytes: one that is not UTF-8 text is a mistake too.
    bool parseCommandLine (const std::vector<std::string>& arguments, juce::String& error);

    static juce::String usage();

    // The largest values the options take; the session's time is counted in
    // milliseconds of an int.
    static constexpr juce::int64 maxAnnouncements = 1000000;
    static constexpr juce::int64 maxReadDelayMs = 60000;
    static constexpr juce::int64 maxDropAfter = 0xFFFFFFFFLL;
    static constexpr juce::int64 maxStallMs = 3600000;
    static constexpr double maxTimeoutSeconds = 1000000.0;
};
