/*
 * Turns the emulator's command-line arguments into an EmulatorOptions and checks each value
 * against the limits the header declares. parseCommandLine first makes sure every raw argument is
 * UTF-8 and converts it, then hands the list to parse. parse walks the arguments in order, so a
 * repeated option overwrites its earlier value. The two flags take no value; every other option
 * consumes the argument that follows it.
 */
#include "EmulatorOptions.h"

namespace
{
// Digits only, so a sign is refused: "-1" and "+5" both fail, and so does an empty text.
bool isWholeNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

// A whole number from minimum to maximum; longer texts are refused before
// they are read, so that nothing wraps.
bool isWholeNumberIn (const juce::String& text, juce::int64 minimum, juce::int64 maximum)
{
    // Twelve digits stay far below the int64 range, so getLargeIntValue cannot overflow.
    // "4294967295" (10 digits) passes for --drop-after, while "0000000000001" (13 digits) is
    // refused even though its value is 1.
    return isWholeNumber (text) && text.length() <= 12 && text.getLargeIntValue() >= minimum
           && text.getLargeIntValue() <= maximum;
}

// Digits with at most one dot: "1.5", ".5" and "5." pass. A lone "." passes here too, but
// getDoubleValue reads it as 0, and the timeout test then refuses it.
bool isDecimalNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.")
           && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}
} // namespace

bool EmulatorOptions::parse (const juce::StringArray& arguments, juce::String& error)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];

        if (option == "--help" || option == "-h")
        {
            showHelp = true;
            continue;
        }

        if (option == "--no-connect")
        {
            connect = false;
            continue;
        }

        // An unknown option that comes last, or a value option with nothing after it, is reported
        // here.
        if (i + 1 >= arguments.size())
        {
            error = "unknown option or missing value: " + option;
            return false;
        }

        // The value is taken before the option is recognised, so an unknown option also consumes
        // the next argument, and the error names both of them.
        const auto value = arguments[++i];

        if (option == "--output")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--announcements" && isWholeNumberIn (value, 1, maxAnnouncements))
            announcementsBeforeConnect = value.getIntValue();
        else if (option == "--read-delay-ms" && isWholeNumberIn (value, 0, maxReadDelayMs))
            readDelayMs = value.getIntValue();
        else if (option == "--drop-after" && isWholeNumberIn (value, 0, maxDropAfter))
            dropAfter = value.getLargeIntValue();
        else if (option == "--stall-after" && isWholeNumberIn (value, 0, maxDropAfter))
            stallAfter = value.getLargeIntValue();
        else if (option == "--stall-ms" && isWholeNumberIn (value, 0, maxStallMs))
            stallMs = value.getIntValue();
        else if (option == "--timeout" && isDecimalNumber (value) && value.length() <= 16 && value.getDoubleValue() > 0
                 && value.getDoubleValue() <= maxTimeoutSeconds)
            timeoutSeconds = value.getDoubleValue();
        else if (option == "--expect-sha256" && value.length() == 64
                 && value.toLowerCase().containsOnly ("0123456789abcdef"))
            expectedSha256 = value.toLowerCase();
        else
        {
            error = "bad option or value: " + option + " " + value;
            return false;
        }
    }

    return true;
}

bool EmulatorOptions::parseCommandLine (const std::vector<std::string>& arguments, juce::String& error)
{
    juce::StringArray texts;

    for (const auto& argument : arguments)
    {
        // Checked before conversion, so bytes that are not valid UTF-8 make parsing fail instead
        // of being turned into text.
        if (! juce::CharPointer_UTF8::isValidString (argument.data(), (int) argument.size()))
        {
            error = "an argument is not UTF-8 text";
            return false;
        }

        texts.add (juce::String::fromUTF8 (argument.data(), (int) argument.size()));
    }

    return parse (texts, error);
}

juce::String EmulatorOptions::usage()
{
    return "usage: mixer-emulator [options]\n"
           "\n"
           "Stands in for the ZRV-417KLV mixer: listens for the update tool's announcements on\n"
           "UDP port 56000, connects to the announced address and TCP port, receives the\n"
           "4-byte big-endian length and the firmware image, and prints a one-line JSON\n"
           "summary. Exits with 0 only when the verdict is \"ok\".\n"
           "\n"
           "  --output FILE          write the received image to FILE\n"
           "  --announcements N      connect after N valid announcements (1 to 1000000, default 1)\n"
           "  --no-connect           only listen to announcements until the time-out\n"
           "  --read-delay-ms N      pause N ms (at most 60000) after every chunk read (a slow mixer)\n"
           "  --drop-after N         close the connection after N image bytes (at most 4294967295)\n"
           "  --stall-after N        stop reading after N image bytes (a mixer that stalls) ...\n"
           "  --stall-ms N           ... for N ms (at most 3600000), then read on; default: until the time-out\n"
           "  --timeout S            give up after S seconds in all (at most 1000000, default 30)\n"
           "  --expect-sha256 HEX    the image must have this SHA-256\n"
           "  --help                 show this text\n"
           "\n"
           "The emulator connects to the address named in the announcement, as the mixer does;\n"
           "\"address_differs_from_source\" says when a datagram came from another address.\n"
           "\n"
           "Verdicts: ok, timeout, short, dropped, bad-identification, sha256-mismatch,\n"
           "connect-failed, cannot-listen, output-failed.\n";
}
