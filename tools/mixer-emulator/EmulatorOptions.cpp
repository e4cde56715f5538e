#include "EmulatorOptions.h"

namespace
{
bool isWholeNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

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

        if (i + 1 >= arguments.size())
        {
            error = "unknown option or missing value: " + option;
            return false;
        }

        const auto value = arguments[++i];

        if (option == "--output")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--announcements" && isWholeNumber (value) && value.getIntValue() >= 1)
            announcementsBeforeConnect = value.getIntValue();
        else if (option == "--read-delay-ms" && isWholeNumber (value))
            readDelayMs = value.getIntValue();
        else if (option == "--drop-after" && isWholeNumber (value))
            dropAfter = value.getLargeIntValue();
        else if (option == "--timeout" && isDecimalNumber (value) && value.getDoubleValue() > 0)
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
           "  --announcements N      connect after N valid announcements (default 1)\n"
           "  --no-connect           only listen to announcements until the time-out\n"
           "  --read-delay-ms N      pause N ms after every chunk read (a slow mixer)\n"
           "  --drop-after N         close the connection after N image bytes\n"
           "  --timeout S            give up after S seconds in all (default 30)\n"
           "  --expect-sha256 HEX    the image must have this SHA-256\n"
           "  --help                 show this text\n"
           "\n"
           "Verdicts: ok, timeout, short, dropped, bad-identification, sha256-mismatch,\n"
           "connect-failed, cannot-listen, output-failed.\n";
}
