// A second start turned away with an archive: which archives the running
// window names as not opened, and what it says of them in each language.

#include "app/MainWindow.h"
#include "app/widgets/ArchiveNotOpenedNote.h"

#include <gtest/gtest.h>

namespace
{
// Each case gives the arguments of a second start and the file names expected back, in argument
// order. The window's own archive, given alone by any spelling, names nothing. Given among others
// it is named too, as in the sixth case. A Windows path yields the part after its last backslash,
// spaces kept, and a path ending in a separator yields nothing.
TEST (ArchiveNotOpened, NamesEachArchiveGivenButNotTheOneThisWindowReads)
{
    const juce::File own ("/srv/firmware/UpdaterUnderTest.atc");

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::StringArray named;
    };
    const Case cases[] = {
        { "no archive: only brought to the front", {}, {} },
        { "the window's own archive", { "/srv/firmware/UpdaterUnderTest.atc" }, {} },
        { "the same file by another spelling", { "/srv/firmware/../firmware/UpdaterUnderTest.atc" }, {} },
        { "another archive", { "/home/user/Firmware-2.atc" }, { "Firmware-2.atc" } },
        { "a Windows path", { "C:\\Users\\user\\Downloads\\Firmware 2.atc" }, { "Firmware 2.atc" } },
        { "the own archive among others", { "/srv/firmware/UpdaterUnderTest.atc", "/tmp/b.atc" },
          { "UpdaterUnderTest.atc", "b.atc" } },
        { "a folder's path ending in its separator", { "/tmp/" }, {} },
    };

    for (const auto& c : cases)
    {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MainWindow::archivesNotOpened (c.arguments, own), c.named);
    }
}

TEST (ArchiveNotOpened, TheNoteNamesTheArchivesInBothLanguages)
{
    const juce::StringArray names { "Firmware-2.atc", "b.atc" };
    // The second argument is the language index: 0 for English, 1 for Japanese.
    const auto english = ArchiveNotOpenedNote::textFor (names, 0);
    const auto japanese = ArchiveNotOpenedNote::textFor (names, 1);

    EXPECT_EQ (english, "Another archive was given and not opened: Firmware-2.atc, b.atc. To use it, exit this "
                        "program first, then open it.");
    // The Japanese text is checked only for the joined names and for no unfilled %1 marker, not
    // against a fixed sentence.
    EXPECT_TRUE (japanese.contains ("Firmware-2.atc, b.atc"));
    EXPECT_NE (japanese, english);
    EXPECT_FALSE (japanese.contains ("%1"));
}
} // namespace
