/*
 * Turns mixer-update's command line into MixerUpdateOptions and supplies its help text. parse
 * walks the arguments once. Flags set booleans, anything not starting with "--" is kept as a
 * positional argument, and every other option takes the next argument as its value. That value
 * must pass its option's check, or the whole parse fails with the option and value named. After
 * the loop the combination is checked, and relative archive and report paths are resolved against
 * the working directory at parse time.
 */
#include "MixerUpdateOptions.h"

#include "platform/Platform.h"
#include "tools/common/ArchiveExitCodes.h"

#include <cmath>

namespace
{
// At most six digits, so getIntValue stays well inside an int; "0" passes here and is refused by
// the caller's ">= 1" test.
bool isWholeNumber (const juce::String& text)
{
    return text.length() <= 6 && platform::isDigitsOnly (text);
}

// At most one dot: indexOfChar and lastIndexOfChar are both -1 with none and equal with one. A
// lone "." is refused, while "5." reads as 5.0 and ".5" as 0.5.
bool isDecimalNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 9 && text.containsOnly ("0123456789.")
           && text.indexOfChar ('.') == text.lastIndexOfChar ('.') && text != ".";
}

// The address in the platform's own dotted form, or nothing for text that
// is not an address (or is the broadcast-all address, never an interface's).
juce::String normalisedIpv4 (const juce::String& text)
{
    const auto address = platform::parseIpv4 (text.toRawUTF8());
    return address == 0xFFFFFFFF ? juce::String() : platform::formatIpv4 (address);
}

juce::File fromCommandLine (const juce::String& path)
{
    // A relative path is taken from the current working directory; an absolute one is returned as
    // it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

bool MixerUpdateOptions::parse (const juce::StringArray& arguments, juce::String& error)
{
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];

        // The value-less flags are matched before the "--" test, so "-h" is the only single-dash
        // word not taken as an archive.
        if (option == "--help" || option == "-h")
        {
            showHelp = true;
            continue;
        }

        if (option == "--json")
        {
            json = true;
            continue;
        }

        if (option == "--history")
        {
            showHistory = true;
            continue;
        }

        // Any other word, even "-x", counts as an archive path and is judged after the loop.
        if (! option.startsWith ("--"))
        {
            positional.add (option);
            continue;
        }

        // A last option with nothing after it fails here, whether the option is known or not.
        if (i + 1 >= arguments.size())
        {
            error = "unknown option or missing value: " + option;
            return false;
        }

        // Consumes the value so the loop skips it, even if it starts with "--".
        const auto value = arguments[++i];

        // Each option's name and its value check are tested together, so a known option with a bad
        // value falls to the final else like an unknown one: "--mixers 0" fails with "bad option
        // or value: --mixers 0". Interfaces are compared after normalising, so one address given
        // twice is kept once.
        if (option == "--mixers" && isWholeNumber (value) && value.getIntValue() >= 1)
            mixers = value.getIntValue();
        else if (option == "--entry" && value.isNotEmpty())
            entry = value;
        else if (option == "--password")
        {
            // Any value is taken, even an empty one; passwordGiven tells an explicit empty
            // password from none given.
            password = value;
            passwordGiven = true;
        }
        else if (option == "--interface" && normalisedIpv4 (value).isNotEmpty())
            interfaces.addIfNotAlreadyThere (normalisedIpv4 (value));
        else if (option == "--timeout" && isDecimalNumber (value) && value.getDoubleValue() > 0)
            timeoutSeconds = value.getDoubleValue();
        else if (option == "--stall-timeout" && isDecimalNumber (value) && value.getDoubleValue() > 0)
            stallTimeoutSeconds = value.getDoubleValue();
        else if (option == "--report" && value.isNotEmpty())
            report = fromCommandLine (value);
        else if (option == "--mixer" && value.trim().isNotEmpty())
            historyMixer = value.trim();
        else
        {
            error = "bad option or value: " + option + " " + value;
            return false;
        }
    }

    // Help returns before every cross-check, so "--help" beside a second archive still succeeds;
    // only the loop's own errors stop it.
    if (showHelp)
        return true;

    if (historyMixer.isNotEmpty() && ! showHistory)
    {
        error = "--mixer only goes with --history";
        return false;
    }

    // A history run never needs an archive, so it returns before the archive count is checked.
    if (showHistory)
    {
        if (positional.isEmpty())
            return true;

        error = "--history takes no archive: " + positional.joinIntoString (" ");
        return false;
    }

    if (positional.size() != 1)
    {
        error = positional.isEmpty() ? "no archive given"
                                     : "more than one archive given: " + positional.joinIntoString (" ");
        return false;
    }

    // Reached only for an update run with exactly one positional argument.
    archive = fromCommandLine (positional[0]);
    return true;
}

// Rounded up so the limit is never shorter than asked: 0.0015 s is 1.5 ms and becomes 2.
int MixerUpdateOptions::stallLimitMs() const { return (int) std::ceil (stallTimeoutSeconds * 1000.0); }

// The archive's verdict codes are appended from the shared list, so this text stays in step with
// the codes that list describes.
juce::String MixerUpdateOptions::usage()
{
    return "usage: mixer-update ARCHIVE [options]\n"
           "       mixer-update --history [--mixer MAC|ADDRESS] [--json]\n"
           "\n"
           "Unlocks the firmware archive and updates every ZRV-417KLV mixer in update mode\n"
           "that hears it: announces itself on UDP port 56000 every 100 ms, listens on TCP\n"
           "port 54000 and sends the image to each mixer that connects, all at once.\n"
           "Every mixer in update mode on the announced networks is updated. An adapter\n"
           "that cannot announce (switched off, unplugged) is named and skipped; a peer\n"
           "that is not on an announced network is refused. Every transfer is recorded\n"
           "in the update history.\n"
           "\n"
           "  --mixers N             serve N mixers, then stop announcing (default 1)\n"
           "  --entry NAME           the archive entry to send (default: the only entry,\n"
           "                         or the only one ending in .upd)\n"
           "  --password TEXT        the archive's password (default: the program's own)\n"
           "  --interface ADDRESS    announce only on the interface with this IPv4 address\n"
           "                         (repeatable; default: every interface)\n"
           "  --timeout SECONDS      stop waiting when no new mixer came for this long\n"
           "                         (default: wait until N mixers came, or Ctrl-C)\n"
           "  --stall-timeout SECONDS\n"
           "                         fail a mixer that took no data for this long and\n"
           "                         close its connection; the others go on (default 60)\n"
           "  --json                 one JSON object per event, then a summary\n"
           "  --report FILE          append one JSON line per mixer to FILE, which is\n"
           "                         opened before anything is announced\n"
           "  --history              print the update history: every transfer that began,\n"
           "                         from this tool or the window, oldest first (with\n"
           "                         --json: one record per line)\n"
           "  --mixer MAC|ADDRESS    with --history: only that mixer's records\n"
           "  --help                 show this text\n"
           "\n"
           "Events and progress go to the standard output, errors to the error output.\n"
           "\n"
           "Exit codes:\n"
           "  0    every one of the N mixers received the whole image\n"
           "  1    at least one mixer did not (the others were still served), or a\n"
           "       record could not be appended to the report\n"
           "  2    usage error, or no such entry, or the entry is ambiguous, or the\n"
           "       report cannot be opened for appending\n"
           "  6    TCP port 54000 is taken\n"
           "  7    no usable network interface (or an --interface that is not there)\n"
           "  8    no adapter could send the announcements\n"
           "  9    fewer than N mixers connected before the time-out\n"
           "  130  interrupted (Ctrl-C, or the console was closed)\n"
           "The archive's verdict, with the same codes as atc-tool:\n"
           + archiveexit::describeCodes();
}
