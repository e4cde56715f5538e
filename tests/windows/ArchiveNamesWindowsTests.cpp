// An archive whose entry name is written in the system's code page (Shift-JIS
// on a Japanese Windows, code page 932): the window's locator, atc-tool and
// mixer-update all read the name as the same Japanese text. Run by
// scripts/test-windows.sh under a Japanese locale, with ZRV_ARCHIVE_FOLDER
// holding "ファーム.atc" (made on the Linux side, whose writer has no
// Windows build) and ZRV_ATC_TOOL and ZRV_MIXER_UPDATE naming the tools.

#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
const auto stem = juce::String (juce::CharPointer_UTF8 ("\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xbc\xe3\x83\xa0"));

juce::File fromEnvironment (const char* name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable (name, {}));
}

// The tool's exit code, or -1 when it did not end within a minute.
int exitCodeOf (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -2;

    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (60000))
        return -1;

    std::cout << output << std::flush;
    return (int) child.getExitCode();
}

class ShiftJisEntryName : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.isDirectory()) << "ZRV_ARCHIVE_FOLDER must name the folder with the archive";
        ASSERT_TRUE (archive.existsAsFile());
    }

    const juce::File folder = fromEnvironment ("ZRV_ARCHIVE_FOLDER");
    const juce::File archive = folder.getChildFile (stem + ".atc");
};
} // namespace

TEST_F (ShiftJisEntryName, TheWindowsLocatorFindsItsOwnName)
{
    const UpdateFiles files (folder.getChildFile (stem + ".exe"));
    ASSERT_EQ (files.getUpdateFile(), folder.getChildFile (stem + ".upd"));
    EXPECT_EQ (checkUpdateFile (files), ArchiveError::none);
    EXPECT_GT (files.getUpdateFile().getSize(), 0);
}

TEST_F (ShiftJisEntryName, AtcToolWritesTheEntryUnderItsJapaneseName)
{
    const auto out = folder.getChildFile ("out");
    EXPECT_EQ (exitCodeOf ({ fromEnvironment ("ZRV_ATC_TOOL").getFullPathName(), "extract", archive.getFullPathName(),
                             out.getFullPathName() }),
               0);
    EXPECT_TRUE (out.getChildFile (stem + ".upd").existsAsFile());
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    out.deleteRecursively();
}

// Asked for the entry by its Japanese name, mixer-update finds it and goes on
// to the adapters, where the one it is told to use is not there (7).
TEST_F (ShiftJisEntryName, MixerUpdateFindsTheEntryByItsJapaneseName)
{
    EXPECT_EQ (exitCodeOf ({ fromEnvironment ("ZRV_MIXER_UPDATE").getFullPathName(), archive.getFullPathName(),
                             "--entry", stem + ".upd", "--interface", "192.0.2.1", "--timeout", "1" }),
               7);
}
