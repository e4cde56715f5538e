#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class MainComponent;

// The one top-level window. It owns the main panel as its content and hands
// the title bar's close button to the panel.
class MainWindow : public juce::DocumentWindow
{
public:
    // givenArchive: what the command line named as the archive, if anything.
    explicit MainWindow (const std::optional<juce::File>& givenArchive);
    ~MainWindow() override;

    void closeButtonPressed() override;

    // A request from outside the window to end: ends the run as the close
    // button does, but shows no box.
    void endRunOnRequest();
    bool keyPressed (const juce::KeyPress& key) override;

    // A second start of the program was turned away with these arguments:
    // comes to the front, and notes the archives it named that this window
    // does not open.
    void anotherStartTurnedAway (const juce::StringArray& arguments);

    // The file names of the archives that arguments name, but none when they
    // name only the archive this window reads.
    static juce::StringArray archivesNotOpened (const juce::StringArray& arguments,
                                                const juce::File& archiveOfThisWindow);

private:
    // The archive this window's run reads (none for several files given).
    juce::File ownArchive;

    // Owned by the window base as its content component.
    MainComponent* mainPanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
