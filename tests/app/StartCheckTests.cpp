// What a start decides before any window: the usage without asking for a
// display, one line and exit code 1 for each way the display is missing,
// and the window otherwise.

#include "app/StartCheck.h"

#include <gtest/gtest.h>

namespace
{
using Display = platform::DisplayCheck;
using Outcome = StartCheck::Outcome;

// One start: its arguments, what the display probe reports, and the verdict expected.
struct Case
{
    const char* name;
    juce::StringArray arguments;
    Display display;
    Outcome outcome;
    int exitCode;
    const char* text; // what the printed text must contain; empty: no text
};

TEST (StartCheck, UsageNeedsNoDisplayAndAMissingDisplayIsOneLineWithItsExitCode)
{
    // A value-initialised DisplayCheck stands for a usable display in these cases.
    const Display available {};
    const Case cases[] = {
        { "help", { "--help" }, available, Outcome::showUsage, 0, "Usage: Prog [ARCHIVE.atc]\n" },
        { "short help", { "-h" }, available, Outcome::showUsage, 0, "uses Prog.atc beside itself" },
        { "help beside an archive is two files", { "--help", "a.atc" }, available, Outcome::openWindow, 0, "" },
        { "no archive", {}, available, Outcome::openWindow, 0, "" },
        { "an archive", { "a.atc" }, available, Outcome::openWindow, 0, "" },
        { "second library missing", { "a.atc" }, { Display::Result::libraryMissing, "libXext.so.6" },
          Outcome::noDisplay, 1, "Prog: cannot show its window: the X11 library libXext.so.6 cannot be loaded" },
        { "display not set", {}, { Display::Result::cannotConnect, "" }, Outcome::noDisplay, 1,
          "Prog: cannot show its window: no display (DISPLAY is not set)" },
        { "display unreachable", { "a.atc" }, { Display::Result::cannotConnect, "host:3.0" }, Outcome::noDisplay, 1,
          "Prog: cannot show its window: the display \"host:3.0\" (DISPLAY) cannot be opened" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int asked = 0;
        // The probe counts its calls. Usage must not ask for the display at all; every other start
        // asks exactly once, including "--help" given beside an archive.
        const auto verdict = StartCheck::check (c.arguments, "Prog", [&] {
            ++asked;
            return c.display;
        });

        EXPECT_EQ (verdict.outcome, c.outcome);
        EXPECT_EQ (verdict.exitCode, c.exitCode);
        EXPECT_EQ (asked, c.outcome == Outcome::showUsage ? 0 : 1);

        // An empty expected text means the verdict must carry no text.
        if (juce::String (c.text).isEmpty())
        {
            EXPECT_TRUE (verdict.text.isEmpty());
        }
        else
        {
            EXPECT_TRUE (verdict.text.contains (c.text)) << verdict.text;
        }

        if (c.outcome == Outcome::noDisplay)
        {
            // The only newline must be the last character; a text without a newline gives -1 and
            // fails.
            EXPECT_EQ (verdict.text.indexOfChar ('\n'), verdict.text.length() - 1) << "one line";
        }
    }
}

TEST (StartCheck, TheUsageNamesTheExitCodeOfAMissingDisplay)
{
    // The usage must list the code on its own line, indented by two spaces and followed by its
    // meaning.
    EXPECT_TRUE (StartCheck::usage ("Prog").contains ("\n  " + juce::String (StartCheck::noDisplayExitCode)
                                                      + "  no window could be shown"));
}
} // namespace
