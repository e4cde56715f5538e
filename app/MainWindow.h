#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The one top-level window. It owns the main panel as its content and hands
// the title bar's close button to the panel.
class MainWindow : public juce::DocumentWindow
{
public:
    // givenArchive: the archive named on the command line, or a default File.
    explicit MainWindow (const juce::File& givenArchive);
    ~MainWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // Owned by the window base as its content component.
    MainComponent* mainPanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
