#include "app/workflow/UpdateWorkflow.h"

#include "app/look/AlineButton.h"
#include "app/Application.h"
#include "app/ApplicationName.h"
#include "app/look/BtnLookAndFeel.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/ExplainedMessageBox.h"
#include "app/look/LangLookAndFeel.h"
#include "app/widgets/MessageLabel.h"
#include "app/look/PanelColours.h"
#include "app/TestTrace.h"
#include "app/widgets/WaitingHelp.h"
#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "net/Broadcast.h"
#include "net/Initializer.h"
#include "net/Listener.h"
#include "net/Update.h"
#include "platform/Platform.h"
#include "resources/GuideTexts.h"
#include "resources/ImageLoader.h"
#include "resources/TxtLoader.h"

#include <exception>

namespace
{
const juce::Colour panelColour = PanelColours::background;

constexpr int languageCount = 2;
constexpr int noMessage = -1;
constexpr int pollMilliseconds = 10;

// Text entries of the message boxes.
constexpr int emptyEntry = 0;
constexpr int okEntry = 2;
constexpr int firstCancelEntry = 11; // "Initialize cancel.", then connect and send
constexpr int firstFailureEntry = 14; // I1, then C1 at 23 and S1 at 32
constexpr int failuresPerPhase = 9;

bool isWorkPhase (int phase)
{
    return phase == MainComponent::prepare || phase == MainComponent::connect || phase == MainComponent::send;
}

// 0 for the prepare phase, 1 for connect, 2 for send.
int workPhaseIndex (int phase)
{
    return phase == MainComponent::prepare ? 0 : (phase == MainComponent::connect ? 1 : 2);
}

const juce::String& text (uint32_t entry) { return TxtLoader::getInstance()->getString (entry); }
} // namespace

// Title, message and button texts are entries of the current language.
const MainComponent::PhaseRow MainComponent::phaseTable[6] = {
    { 1, 6, 2, 4, 1, 1 }, // language choice: "OK", "Cancel"
    { 1, 0, 0, 0, 0, 0 }, // prepare: empty and disabled
    { 1, 7, 3, 5, 1, 1 }, // confirm: "START", "EXIT"
    { 1, 8, 3, 4, 0, 1 }, // connect: only "Cancel"
    { 1, 9, 3, 4, 0, 1 }, // send: only "Cancel"
    { 1, 10, 2, 4, 1, 0 }, // finished: only "OK"
};

MainComponent::MainComponent (std::unique_ptr<UpdateFiles> files)
    : juce::Thread (app::applicationName), updateFiles (std::move (files))
{
    TxtLoader::getInstance();
    ImageLoader::getInstance();

    langLookAndFeel = std::make_unique<LangLookAndFeel>();
    btnLookAndFeel = std::make_unique<BtnLookAndFeel>();

    createLanguageBox();
    createMessageLabel();
    button1 = createButton ("button1");
    button2 = createButton ("button2");
    createGuides();

    // The panel holds the focus while no button can, so that the keys keep
    // working; Tab moves only between the buttons.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    addMouseListener (this, true);

    setSize (480, 200);
}

MainComponent::~MainComponent()
{
    phase = ended;
    stopThread (-1);
    releaseNetworkObjects();

    // Each component goes before the look-and-feel it uses.
    langBox.reset();
    langLookAndFeel.reset();
    busyIndicator.reset();
    waitingHelp.reset();
    sendProgress.reset();
    messageLabel.reset();
    button1.reset();
    button2.reset();
    btnLookAndFeel.reset();

    TxtLoader::deleteInstance();
    ImageLoader::deleteInstance();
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

void MainComponent::createGuides()
{
    // They live inside the message's area, under its text: the panel's own
    // children and their places stay as they are.
    busyIndicator = std::make_unique<BusyIndicator>();
    messageLabel->addChildComponent (*busyIndicator);

    waitingHelp = std::make_unique<WaitingHelp> (WaitingHelp::defaultHintAfterSeconds());
    messageLabel->addChildComponent (*waitingHelp);

    sendProgress = std::make_unique<SendProgress> (transferCounter);
    messageLabel->addChildComponent (*sendProgress);
}

std::unique_ptr<AlineButton> MainComponent::createButton (const juce::String& name)
{
    auto button = std::make_unique<AlineButton> (name);
    addAndMakeVisible (*button);
    button->addListener (this);
    button->setFontStyle (juce::Font::bold);
    button->setColour (juce::TextButton::buttonColourId, panelColour);
    button->setColour (juce::TextButton::buttonOnColourId, panelColour);
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                               | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    button->setLookAndFeel (btnLookAndFeel.get());
    return button;
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);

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
    button1->setBounds (220, 185, 120, 24);
    button2->setBounds (350, 185, 120, 24);

    // In the message's area, under the lines of text each phase shows.
    const auto left = messageLabel->getBorderSize().getLeft();
    const auto width = messageLabel->getWidth() - messageLabel->getBorderSize().getLeftAndRight();
    busyIndicator->setBounds (left, 50, width, 12);
    waitingHelp->setBounds (left, 20, width, 90);
    sendProgress->setBounds (left, 42, width, 52);
}

//==============================================================================
void MainComponent::nextPhase()
{
    const int previous = phase;

    if (previous < ended)
        phase = previous + 1;

    stopThread (-1);

    if (isWorkPhase (previous))
        reportResult (previous);

    if (phase >= ended)
    {
        endRun();
        return;
    }

    showPhase();

    if (phaseTable[phase].waitsForUser == 0)
        startThread();
}

void MainComponent::endWorkflow()
{
    if (phase < 0 || phase >= ended)
        return;

    const int previous = phase;
    phase = ended;

    // The prepare work does not look at the stop request, so this may wait
    // until it is done; connect and send stop within one poll.
    stopThread (-1);

    if (isWorkPhase (previous))
        reportResult (previous);

    endRun();
}

void MainComponent::endRun()
{
    // The worker has stopped (both callers wait for it), so nothing else
    // touches the network objects any more.
    releaseNetworkObjects();
    updateFiles->remove();
    hideGuides();
    TestTrace::runEnded();
    quitApplication();
}

int MainComponent::messageEntryFor (int phaseLeft, int resultCode) noexcept
{
    if (! isWorkPhase (phaseLeft))
        return noMessage;

    const auto index = workPhaseIndex (phaseLeft);

    if (resultCode == cancelled)
        return firstCancelEntry + index;

    if (resultCode >= 1 && resultCode <= failuresPerPhase)
        return firstFailureEntry + index * failuresPerPhase + resultCode - 1;

    return noMessage;
}

void MainComponent::reportResult (int phaseLeft)
{
    if (const auto entry = messageEntryFor (phaseLeft, result); entry != noMessage)
        showMessage (entry);
}

juce::String MainComponent::failureCodeFor (int entry)
{
    const auto index = entry - firstFailureEntry;

    if (index < 0 || index >= 3 * failuresPerPhase)
        return {};

    return juce::String::charToString ("ICS"[index / failuresPerPhase]) + juce::String (index % failuresPerPhase + 1);
}

juce::String MainComponent::explanationKeyFor (const juce::String& code) const
{
    // I4 with no archive to read: the program was started on its own, from
    // the menu say, and the plain words tell how to open an archive with it.
    return code == "I4" && ! updateFiles->getArchive().existsAsFile() ? code + ".noArchive" : code;
}

void MainComponent::showMessage (int entry)
{
    const auto code = failureCodeFor (entry);
    const auto explanation = GuideTexts::explain (explanationKeyFor (code), TxtLoader::getInstance()->getLanguage());

    // The catalogue text stays the message: its code is what support asks
    // for. The plain sentences go under it.
    if (explanation.isNotEmpty())
        TestTrace::explanationShown (code, explanation);

    TestTrace::messageShown (entry, text ((uint32_t) entry));
    ExplainedMessageBox::show (text (emptyEntry), text ((uint32_t) entry), explanation, text (okEntry));
}

void MainComponent::quitApplication() { Application::requestQuit(); }

//==============================================================================
void MainComponent::showPhase()
{
    if (phase < 0 || phase >= ended)
        return;

    const auto& row = phaseTable[phase];
    auto* texts = TxtLoader::getInstance();

    // Every font built with the default typeface from here on, the label's
    // and the message boxes' included, uses the language's typeface.
    const auto fontName = platform::resolveTypefaceName (texts->getCurrentFontName());
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (fontName);

    if (auto* window = getParentComponent())
        window->setName (text (row.title));

    if (phase == languageChoice)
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
    messageLabel->setFont (juce::Font (fontName, 12.8f, juce::Font::plain));
    messageLabel->setText (text (row.message), juce::sendNotification);

    button1->setFontName (fontName);
    button1->setText (text (row.button1Text));
    button1->setEnabled (row.waitsForUser != 0);

    button2->setFontName (fontName);
    button2->setText (text (row.button2Text));
    button2->setEnabled (row.cancelEnabled != 0);

    langBox->setTitle (GuideTexts::get ("access.language"));
    button1->setTitle (text (row.button1Text));
    button2->setTitle (text (row.button2Text));

    showGuides();
    focusDefaultButton();

    TestTrace::phaseShown (phase, text (row.title), text (row.message), text (row.button1Text), text (row.button2Text));
}

void MainComponent::showGuides()
{
    busyIndicator->setVisible (phase == prepare);
    setMouseCursor (phase == prepare ? juce::MouseCursor::WaitCursor : juce::MouseCursor::NormalCursor);

    if (phase == connect)
        waitingHelp->start (getAnnouncedAddresses());
    else
        waitingHelp->stop();

    if (phase == send)
        sendProgress->start (mixerAddress);
    else
        sendProgress->stop();
}

void MainComponent::hideGuides()
{
    busyIndicator->setVisible (false);
    waitingHelp->stop();
    sendProgress->stop();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

juce::StringArray MainComponent::getAnnouncedAddresses() const
{
    // The prepare phase's worker made the initializer and has stopped; it is
    // read-only from then on.
    juce::StringArray addresses;

    if (initializer != nullptr)
        for (int i = 0; i < initializer->getAddressCount(); ++i)
            addresses.add (initializer->getAddress (i));

    return addresses;
}

void MainComponent::focusDefaultButton()
{
    if (! isShowing())
        return;

    if (button1->isEnabled())
        button1->grabKeyboardFocus();
    else if (button2->isEnabled())
        button2->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void MainComponent::focusGained (FocusChangeType)
{
    // The window hands its focus to the panel when it becomes active: pass it
    // on to the phase's default button. Not once the run has ended: the
    // panel also gets the focus back while its buttons are deleted.
    if (phase >= 0 && phase < ended && (button1->isEnabled() || button2->isEnabled()))
        focusDefaultButton();
}

void MainComponent::showFocusMarks (bool shouldShow)
{
    button1->setFocusMarkShown (shouldShow);
    button2->setFocusMarkShown (shouldShow);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    showFocusMarks (true);

    if (key == juce::KeyPress::returnKey)
    {
        if (button1->isEnabled())
            button1->triggerClick();

        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (button2->isEnabled())
            button2->triggerClick();

        return true;
    }

    // The language list takes no focus of its own: the arrows choose from it
    // while it is shown.
    if (phase == languageChoice && (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey))
    {
        const auto step = key == juce::KeyPress::upKey ? -1 : 1;
        const auto index = juce::jlimit (0, langBox->getNumItems() - 1, langBox->getSelectedItemIndex() + step);
        langBox->setSelectedItemIndex (index, juce::sendNotificationSync);
        return true;
    }

    // Tab goes on to the window, which moves the focus.
    return false;
}

void MainComponent::mouseDown (const juce::MouseEvent&)
{
    if (phase < ended)
        showFocusMarks (false);
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == button1.get())
        nextPhase();
    else if (button == button2.get())
        endWorkflow();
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

void MainComponent::handleAsyncUpdate()
{
    const int code = result;

    if (code == cancelled)
        return;

    if (code == 0)
        nextPhase();
    else
        endWorkflow();
}

//==============================================================================
void MainComponent::run()
{
    result = 0;
    result = runWorkPhase();

    if (threadShouldExit())
        result = cancelled;

    triggerAsyncUpdate();
}

int MainComponent::runWorkPhase()
{
    // An exception would end the worker without a result and leave the window
    // waiting for ever: it fails the phase instead (no archive to be had, no
    // link to the mixer, the transfer broken off).
    try
    {
        switch (phase)
        {
            case prepare:
                return runPrepare();
            case connect:
                return runConnect();
            case send:
                return runSend();
            default:
                return 0;
        }
    }
    catch (const std::exception&)
    {
        return phase == prepare ? prepareFailed : (phase == connect ? connectFailed : sendFailed);
    }
}

int MainComponent::runPrepare()
{
    // The firmware first: the interfaces are of no use without it.
    if (checkUpdateFile (*updateFiles) != ArchiveError::none)
        return prepareFailed;

    initializer = std::make_unique<Initializer>();
    return initializer->getResult();
}

int MainComponent::runConnect()
{
    broadcast = std::make_unique<Broadcast> (initializer.get());
    broadcast->startThread();

    if (const auto code = broadcast->getResult(); code != -1)
    {
        broadcast.reset();
        return code;
    }

    listener = std::make_unique<::Listener>();
    listener->startThread();

    if (const auto code = listener->getResult(); code != -1)
    {
        // Nobody would listen to what the broadcaster announces.
        listener.reset();
        broadcast.reset();
        return code;
    }

    int code = -1;
    waitForNetworkResult ([this] { return listener->getResult(); }, code);

    if (code == 0)
    {
        connection.reset (listener->getConnection());
        mixerAddress = connection != nullptr ? connection->getHostName() : juce::String();
        broadcast->stopThread (-1);
        listener.reset();
        return 0;
    }

    broadcast.reset();
    listener.reset();
    return code;
}

int MainComponent::runSend()
{
    update = std::make_unique<Update> (connection.get(), initializer.get(), updateFiles->getUpdateFile());
    update->startThread();

    int code = -1;
    const auto readAndPublish = [this]
    {
        // The result first: once it is in, the counts read after it are final.
        const auto transferResult = update->getResult();
        transferCounter.total = update->getBytesTotal();
        transferCounter.sent = update->getBytesSent();
        return transferResult;
    };

    waitForNetworkResult (readAndPublish, code);

    // On a cancel, releasing the transfer also ends a send blocked by a mixer
    // that stopped reading.
    update.reset();
    return code;
}

bool MainComponent::waitForNetworkResult (const std::function<int()>& readResult, int& lastRead)
{
    lastRead = readResult();

    while (lastRead == -1 && ! threadShouldExit())
    {
        wait (pollMilliseconds);
        lastRead = readResult();
    }

    return lastRead != -1;
}

void MainComponent::releaseNetworkObjects()
{
    // The transfer uses the connection and both use the initializer, so
    // those two go last.
    update.reset();
    listener.reset();
    broadcast.reset();
    connection.reset();
    initializer.reset();
}
