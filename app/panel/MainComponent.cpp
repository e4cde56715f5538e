#include "app/panel/MainComponent.h"

#include "app/RunObserver.h"
#include "app/look/BtnLookAndFeel.h"
#include "app/look/LangLookAndFeel.h"
#include "app/look/LanguageFonts.h"
#include "app/look/PanelColours.h"
#include "app/panel/ButtonRow.h"
#include "app/panel/GuideArea.h"
#include "app/widgets/ArchiveNotOpenedNote.h"
#include "app/widgets/ExplainedMessageBox.h"
#include "app/widgets/MessageLabel.h"
#include "resources/GuideTexts.h"
#include "resources/ImageLoader.h"
#include "resources/TxtLoader.h"

namespace
{
constexpr int languageCount = 2;

const juce::String& text (uint32_t entry) { return TxtLoader::getInstance()->getString (entry); }
} // namespace

MainComponent::MainComponent (std::unique_ptr<UpdateWorkflow> workflowToShow) : workflow (std::move (workflowToShow))
{
    langLookAndFeel = std::make_unique<LangLookAndFeel>();
    btnLookAndFeel = std::make_unique<BtnLookAndFeel>();

    createLanguageBox();
    createMessageLabel();
    buttons = std::make_unique<ButtonRow> (*this, *this, *btnLookAndFeel);
    guides = std::make_unique<GuideArea> (*messageLabel, *workflow);
    notOpenedNote = std::make_unique<ArchiveNotOpenedNote>();
    addChildComponent (*notOpenedNote);
    addMouseListener (this, true);

    workflow->setView (this);
    setSize (480, 200);
}

MainComponent::~MainComponent()
{
    // The worker goes first: nothing of the run touches the children after this.
    workflow->stop();
    workflow.reset();

    // Each component goes before the look-and-feel it uses.
    langBox.reset();
    langLookAndFeel.reset();
    notOpenedNote.reset();
    guides.reset();
    messageLabel.reset();
    buttons.reset();
    btnLookAndFeel.reset();
}

//==============================================================================
void MainComponent::createLanguageBox()
{
    auto* texts = TxtLoader::getInstance();

    langBox = std::make_unique<juce::ComboBox> ("langs");
    addAndMakeVisible (*langBox);
    langBox->setLookAndFeel (langLookAndFeel.get());
    langBox->addListener (this);
    langBox->setWantsKeyboardFocus (false);

    for (int language = 0; language < languageCount; ++language)
        if (texts->isLanguageAvailable (language))
            langBox->addItem (texts->getLanguageName ((unsigned int) language), language + 1);
}

void MainComponent::createMessageLabel()
{
    messageLabel = std::make_unique<MessageLabel>();
    addAndMakeVisible (*messageLabel);
    messageLabel->setJustificationType (juce::Justification::topLeft);
    messageLabel->setEditable (false, false);
    // Black on the light panel: the framework's own default is light text.
    messageLabel->setColour (juce::Label::textColourId, juce::Colours::black);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelColours::background);

    if (auto* image = ImageLoader::getInstance()->getImage (0); image != nullptr && image->isValid())
    {
        const auto width = image->getWidth();
        const auto height = image->getHeight();
        g.drawImage (*image, 20, 15, width, height, 0, 0, width, height, false);
    }
}

void MainComponent::resized()
{
    langBox->setBounds (280, 140, 190, 24);
    messageLabel->setBounds (80, 20, 390, 110);
    buttons->layOut();
    guides->layOut();
    placeNotOpenedNote();
}

void MainComponent::placeNotOpenedNote()
{
    // Between the message's area and the buttons, from under the mark; left
    // of the language box while that shows.
    const auto right = langBox->isVisible() ? langBox->getX() - 10 : messageLabel->getRight();
    notOpenedNote->setBounds (20, messageLabel->getBottom() + 4, right - 20, buttons->getTop() - messageLabel->getBottom() - 7);
}

void MainComponent::noteArchiveNotOpened (const juce::StringArray& archiveNames)
{
    notOpenedNote->show (archiveNames);
    placeNotOpenedNote();
    RunObserver::get().archiveNotOpenedShown (notOpenedNote->getText());
}

//==============================================================================
void MainComponent::showPhase()
{
    const auto phase = workflow->getPhase();

    if (phase < 0 || phase >= UpdateWorkflow::ended)
        return;

    const auto& row = UpdateWorkflow::rowFor (phase);
    auto* texts = TxtLoader::getInstance();

    // Every font built with the default typeface from here on, the message
    // boxes' included, uses the language's typeface.
    const auto language = texts->getLanguage();
    LanguageFonts::makeDefault (language);

    if (auto* window = getParentComponent())
        window->setName (text (row.title));

    if (phase == UpdateWorkflow::languageChoice)
    {
        langBox->setVisible (true);
        langBox->setSelectedId (texts->getLanguage() + 1, juce::sendNotification);
        langBox->resized();
    }
    else
    {
        langBox->setVisible (false);
    }

    // The label keeps its font when the new one compares equal, and a font
    // keeps the typeface it was first drawn with: naming the language's
    // typeface makes the fonts of the two languages differ.
    messageLabel->setFont (LanguageFonts::font (language, 12.8f));
    messageLabel->setText (text (row.message), juce::sendNotification);

    buttons->show (language, text (row.button1Text), row.waitsForUser != 0, text (row.button2Text),
                   row.cancelEnabled != 0);
    langBox->setTitle (GuideTexts::get ("access.language"));

    guides->showForPhase();
    notOpenedNote->showInCurrentLanguage();
    placeNotOpenedNote();

    if (notOpenedNote->isVisible())
        RunObserver::get().archiveNotOpenedShown (notOpenedNote->getText());

    setMouseCursor (phase == UpdateWorkflow::prepare ? juce::MouseCursor::WaitCursor : juce::MouseCursor::NormalCursor);
    buttons->focusDefaultButton();

    RunObserver::get().phaseShown (phase, text (row.title), text (row.message), text (row.button1Text),
                                   text (row.button2Text));
}

void MainComponent::showMessageBox (const juce::String& title, const juce::String& message,
                                    const juce::String& explanation, const juce::String& buttonText)
{
    ExplainedMessageBox::show (title, message, explanation, buttonText);
}

void MainComponent::runEnded()
{
    guides->hideAll();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
void MainComponent::focusGained (FocusChangeType)
{
    // The window hands its focus to the panel when it becomes active: pass it
    // on to the phase's default button. Not once the run has ended: the
    // panel also gets the focus back while its buttons are deleted.
    const auto phase = workflow != nullptr ? workflow->getPhase() : (int) UpdateWorkflow::ended;

    if (phase >= 0 && phase < UpdateWorkflow::ended && buttons->isAnyEnabled())
        buttons->focusDefaultButton();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    return buttons->keyPressed (key) || chooseLanguageByKey (key);
}

bool MainComponent::chooseLanguageByKey (const juce::KeyPress& key)
{
    // The language list takes no focus of its own: the arrows choose from it
    // while it is shown.
    if (workflow->getPhase() != UpdateWorkflow::languageChoice
        || (key != juce::KeyPress::upKey && key != juce::KeyPress::downKey))
        return false;

    const auto step = key == juce::KeyPress::upKey ? -1 : 1;
    const auto index = juce::jlimit (0, langBox->getNumItems() - 1, langBox->getSelectedItemIndex() + step);
    langBox->setSelectedItemIndex (index, juce::sendNotificationSync);
    return true;
}

void MainComponent::mouseDown (const juce::MouseEvent&)
{
    if (workflow != nullptr && workflow->getPhase() < UpdateWorkflow::ended)
        buttons->showFocusMarks (false);
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (buttons->isFirst (button))
        workflow->nextPhase();
    else if (buttons->isSecond (button))
        workflow->endWorkflow();
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != langBox.get())
        return;

    auto* texts = TxtLoader::getInstance();
    const int language = langBox->getSelectedId() - 1;

    if (language < 0 || language >= languageCount || ! texts->isLanguageAvailable (language)
        || language == texts->getLanguage())
        return;

    texts->setLanguage (language);
    showPhase();
}
