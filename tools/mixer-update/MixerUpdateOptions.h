#pragma once

#include <juce_core/juce_core.h>

// What mixer-update is asked to do, from its command line, and the exit
// codes it promises.
struct MixerUpdateOptions
{
    juce::File archive;
    int mixers = 1;
    juce::String entry; // empty: the only entry, or the only ".upd" one
    juce::String password; // empty: the update program's own
    bool passwordGiven = false;
    juce::StringArray interfaces; // dotted addresses; empty: every interface
    double timeoutSeconds = 0; // 0 (the default): wait for mixers without end
    double stallTimeoutSeconds = 60; // a mixer that takes no byte this long fails
    bool json = false;
    juce::File report; // none: no report
    bool showHelp = false;
    bool showHistory = false; // print the update history instead of updating
    juce::String historyMixer; // with showHistory: only this mixer's records (MAC or address)

    // Reads the arguments (without the program name); on a mistake, returns
    // false with the reason in error.
    bool parse (const juce::StringArray& arguments, juce::String& error);

    static juce::String usage();

    // The stall timeout as the session takes it, in whole milliseconds
    // (rounded up, so that a limit is never cut short).
    int stallLimitMs() const;

    enum ExitCode
    {
        allUpdated = 0,
        mixerFailed = 1, // at least one mixer did not get the whole image
        usageError = 2, // also: an --entry that does not exist or is ambiguous
        reportUnwritable = 2, // the --report file cannot be opened for appending
        // 3, 4, 5 and 10: the archive's verdict, as tools/common/ArchiveExitCodes.h gives it
        portTaken = 6,
        noInterface = 7,
        cannotAnnounce = 8,
        timedOut = 9, // fewer mixers than asked came before the time-out
        interrupted = 130
    };
};
