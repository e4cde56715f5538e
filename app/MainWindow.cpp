#include "app/MainWindow.h"

#include "app/ApplicationName.h"
#include "app/MainComponent.h"

MainWindow::MainWindow()
    : juce::DocumentWindow (app::applicationName, juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    mainPanel = new MainComponent();
    setContentOwned (mainPanel, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    // The window was sized around the panel with the framework's own title
    // bar and border; the native frame leaves that whole area to the panel,
    // which gives its button row (down to y = 209) room below 200.
    setUsingNativeTitleBar (true);

    mainPanel->nextPhase();
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed() { mainPanel->endWorkflow(); }
