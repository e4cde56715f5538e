/*
 * Builds the panel around a RecordingWorkflow and prepares a Japanese locale folder beside the
 * test executable, which LOCPATH then points at. The folder is created once and reused after that.
 */
#include "PanelTestSupport.h"

#include "tests/support/LocaleEnvironment.h"

#include <cstdlib>

std::unique_ptr<MainComponent> makeRecordingPanel (const juce::File& executable, RecordingWorkflow*& workflow)
{
    auto recording = std::make_unique<RecordingWorkflow> (executable);
    // A raw pointer into the object the panel now owns; it is valid only while the returned panel
    // lives.
    workflow = recording.get();
    return std::make_unique<MainComponent> (std::move (recording));
}

bool makeJapaneseAvailable()
{
    const auto localeFolder =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("app-tests-locale");
    const auto japanese = localeFolder.getChildFile ("ja_JP.UTF-8");

    if (! japanese.isDirectory())
    {
        // Tests run side by side: each builds its own copy and moves it into
        // place; whoever comes second finds the folder already there.
        const auto scratch =
            localeFolder.getSiblingFile ("app-tests-locale-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                         + juce::String (juce::Random().nextInt()));
        scratch.createDirectory();
        if (localeenv::generateJapaneseLocale (scratch.getChildFile ("ja_JP.UTF-8").getFullPathName()))
            scratch.moveFileTo (localeFolder);

        // After a successful move the scratch folder no longer exists, so this clears only what a
        // failed generation or move left behind.
        scratch.deleteRecursively();
    }

    setenv ("LOCPATH", localeFolder.getFullPathName().toRawUTF8(), 1);
    setenv ("LANG", "en_US.UTF-8", 1);
    // LC_ALL and LC_MESSAGES would take precedence over LANG, so both are cleared.
    unsetenv ("LC_ALL");
    unsetenv ("LC_MESSAGES");
    return japanese.isDirectory();
}
