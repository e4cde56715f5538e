#pragma once

#include "app/panel/ResourceInstances.h"
#include "app/workflow/UpdateWorkflow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ArchiveNotOpenedNote;
class BtnLookAndFeel;
class ButtonRow;
class GuideArea;
class LangLookAndFeel;

// The main panel: the language box, the message, the two buttons and the
// mark, and what each phase of the run shows on them. It owns the run's
// workflow and shows it; the buttons and the language box drive it.
class MainComponent : public juce::Component,
                      public UpdateWorkflow::View,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    explicit MainComponent (std::unique_ptr<UpdateWorkflow> workflowToShow);
    ~MainComponent() override;

    UpdateWorkflow& getWorkflow() noexcept { return *workflow; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void mouseDown (const juce::MouseEvent& event) override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // UpdateWorkflow::View
    void showPhase() override;
    void showMessageBox (const juce::String& title, const juce::String& message, const juce::String& explanation,
                         const juce::String& buttonText) override;
    void runEnded() override;

    // A second start of the program named these archives (their file names),
    // which this window does not open: says so for the rest of the run.
    void noteArchiveNotOpened (const juce::StringArray& archiveNames);

private:
    void createLanguageBox();
    void createMessageLabel();
    bool chooseLanguageByKey (const juce::KeyPress& key);
    void placeNotOpenedNote();

    // First, so that the texts and images exist before everything else and
    // go after it.
    ResourceInstances resources;

    std::unique_ptr<UpdateWorkflow> workflow;

    std::unique_ptr<LangLookAndFeel> langLookAndFeel;
    std::unique_ptr<BtnLookAndFeel> btnLookAndFeel;
    std::unique_ptr<juce::ComboBox> langBox;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<ButtonRow> buttons;
    std::unique_ptr<GuideArea> guides;
    std::unique_ptr<ArchiveNotOpenedNote> notOpenedNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
