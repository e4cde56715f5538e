#include "app/MainWindow.h"

#include "app/ApplicationName.h"
#include "app/panel/MainComponent.h"
#include "firmware/UpdateFiles.h"
#include "resources/ImageLoader.h"

MainWindow::MainWindow (const std::optional<juce::File>& givenArchive)
    : juce::DocumentWindow (app::applicationName, juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    auto files
        = std::make_unique<UpdateFiles> (juce::File::getSpecialLocation (juce::File::currentExecutableFile), givenArchive);
    ownArchive = files->getArchive();
    mainPanel = new MainComponent (std::make_unique<UpdateWorkflow> (std::move (files)));
    setContentOwned (mainPanel, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    // The window was sized around the panel with the framework's own title
    // bar and border; the native frame leaves that whole area to the panel,
    // which gives its button row (down to y = 209) room below 200.
    setUsingNativeTitleBar (true);

    // The taskbar and the window switcher show the mark (the Windows build
    // also carries it as its resource icon).
    if (auto* mark = ImageLoader::getInstance()->getImage (0); mark != nullptr && mark->isValid())
        if (auto* peer = getPeer())
            peer->setIcon (*mark);

    mainPanel->getWorkflow().nextPhase();
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed() { mainPanel->getWorkflow().endWorkflow(); }

void MainWindow::endRunOnRequest() { mainPanel->getWorkflow().endOnRequest(); }

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // Keys reach the window itself only while nothing in the panel has the
    // focus: the window could not take it when it was shown (no window
    // manager had made it active yet). The panel takes the focus and the key.
    if (mainPanel->hasKeyboardFocus (true))
        return false;

    mainPanel->grabKeyboardFocus();
    return mainPanel->keyPressed (key);
}

void MainWindow::anotherStartTurnedAway (const juce::StringArray& arguments)
{
    if (isVisible())
        toFront (true);

    if (const auto names = archivesNotOpened (arguments, ownArchive); ! names.isEmpty())
        mainPanel->noteArchiveNotOpened (names);
}

juce::StringArray MainWindow::archivesNotOpened (const juce::StringArray& arguments,
                                                 const juce::File& archiveOfThisWindow)
{
    if (arguments.size() == 1 && juce::File::isAbsolutePath (arguments[0])
        && juce::File (arguments[0]) == archiveOfThisWindow)
        return {};

    // The name as the user knows it: the last part of the path, whichever
    // system's separator it uses.
    juce::StringArray names;

    for (const auto& argument : arguments)
        names.add (argument.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false));

    names.removeEmptyStrings();
    return names;
}
