/*
 * Decides what a start does before any window, from the arguments and a display probe: print the
 * usage, print a one-line refusal, or return an empty verdict that means open the window. The
 * usage is checked first, so a help request succeeds even with no display.
 */
#include "app/StartCheck.h"

namespace
{
bool asksForUsage (const juce::StringArray& arguments)
{
    // Only a lone --help or -h counts; with an archive beside it, or both flags, the start goes on
    // to the display check.
    return arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h");
}

juce::String noDisplayLine (const juce::String& programName, const platform::DisplayCheck& display)
{
    const auto start = programName + ": cannot show its window: ";

    if (display.result == platform::DisplayCheck::Result::libraryMissing)
        return start + "the X11 library " + display.what
               + " cannot be loaded (on Debian: apt install libx11-6 libxext6)";

    // With the library loaded but no display, an empty what means DISPLAY was not set, and a
    // non-empty one names the display that would not open.
    if (display.what.isEmpty())
        return start + "no display (DISPLAY is not set); start it from a graphical desktop";

    return start + "the display \"" + display.what + "\" (DISPLAY) cannot be opened";
}
} // namespace

StartCheck::Verdict StartCheck::check (const juce::StringArray& arguments, const juce::String& programName,
                                       const std::function<platform::DisplayCheck()>& checkDisplay)
{
    if (asksForUsage (arguments))
        return { Outcome::showUsage, usage (programName), 0 };

    const auto display = checkDisplay();

    if (display.result != platform::DisplayCheck::Result::available)
        return { Outcome::noDisplay, noDisplayLine (programName, display) + "\n", noDisplayExitCode };

    // The default Verdict: openWindow, no text, exit code 0.
    return {};
}

juce::String StartCheck::usage (const juce::String& programName)
{
    return "Usage: " + programName + " [ARCHIVE.atc]\n"
           "Opens the window that unlocks a ZRV-417KLV firmware archive and sends its image\n"
           "to the mixer over the local network.\n"
           "\n"
           "  ARCHIVE.atc  the archive to use, and the only one; without it, the program\n"
           "               uses " + programName + ".atc beside itself.\n"
           "  --help, -h   this text.\n"
           "\n"
           "The window needs a graphical desktop (on Linux an X display, DISPLAY).\n"
           "\n"
           "Exit codes:\n"
           "  0  the window was closed, whatever the update's end (its box says how it ended)\n"
           "  " + juce::String (noDisplayExitCode)
           + "  no window could be shown: no display, or the X11 libraries are missing\n";
}
