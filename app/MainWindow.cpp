#include "app/MainWindow.h"

#include "app/ApplicationName.h"
#include "app/panel/MainComponent.h"
#include "firmware/UpdateFiles.h"
#include "resources/ImageLoader.h"

MainWindow::MainWindow (const std::optional<juce::File>& givenArchive)
    : juce::DocumentWindow (app::applicationName, juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    mainPanel = new MainComponent (std::make_unique<UpdateWorkflow> (std::make_unique<UpdateFiles> (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile), givenArchive)));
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
