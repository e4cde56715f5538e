/*
 * Builds the panel's two buttons, drawn by the shared BtnLookAndFeel, and places them. It fills in
 * each phase's texts and enabled states and maps keys to the buttons. The panel is the buttons'
 * parent and holds the focus when neither button can. keyPressed turns Return and Escape into
 * clicks and switches the focus marks on; showFocusMarks can also switch them off.
 */
#include "app/panel/ButtonRow.h"

#include "app/look/AlineButton.h"
#include "app/look/BtnLookAndFeel.h"
#include "app/look/PanelColours.h"

ButtonRow::ButtonRow (juce::Component& panelToUse, juce::Button::Listener& listener, BtnLookAndFeel& look)
    : panel (panelToUse)
{
    button1 = createButton ("button1", listener, look);
    button2 = createButton ("button2", listener, look);

    // The panel holds the focus while no button can, so that the keys keep
    // working; Tab moves only between the buttons.
    panel.setWantsKeyboardFocus (true);
    panel.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

ButtonRow::~ButtonRow()
{
    button1.reset();
    button2.reset();
}

std::unique_ptr<AlineButton> ButtonRow::createButton (const juce::String& name, juce::Button::Listener& listener,
                                                      BtnLookAndFeel& look)
{
    auto button = std::make_unique<AlineButton> (name);
    panel.addAndMakeVisible (*button);
    button->addListener (&listener);
    button->setFontStyle (juce::Font::bold);
    // Both toggle states use the same colour, so a toggled button looks no different.
    button->setColour (juce::TextButton::buttonColourId, PanelColours::background);
    button->setColour (juce::TextButton::buttonOnColourId, PanelColours::background);
    // The button is connected on every side, so its body is drawn as a plain rectangle with a
    // 0.1-pixel inset rather than a pill.
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                               | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    button->setLookAndFeel (&look);
    return button;
}

bool ButtonRow::isFirst (const juce::Button* button) const noexcept { return button == button1.get(); }

bool ButtonRow::isSecond (const juce::Button* button) const noexcept { return button == button2.get(); }

void ButtonRow::layOut()
{
    // These are fixed positions in the panel's coordinates; getTop reports 185 afterwards.
    button1->setBounds (220, 185, 120, 24);
    button2->setBounds (350, 185, 120, 24);
}

int ButtonRow::getTop() const { return button1->getY(); }

void ButtonRow::show (int language, const juce::String& firstText, bool firstEnabled, const juce::String& secondText,
                      bool secondEnabled)
{
    button1->setLanguage (language);
    button1->setText (firstText);
    button1->setEnabled (firstEnabled);

    button2->setLanguage (language);
    button2->setText (secondText);
    button2->setEnabled (secondEnabled);

    // The title, which accessibility clients read, follows the visible text.
    button1->setTitle (firstText);
    button2->setTitle (secondText);
}

void ButtonRow::focusDefaultButton()
{
    // Focus is only moved once the panel is on screen; nothing is tried before then.
    if (! panel.isShowing())
        return;

    if (button1->isEnabled())
        button1->grabKeyboardFocus();
    else if (button2->isEnabled())
        button2->grabKeyboardFocus();
    else
        panel.grabKeyboardFocus();
}

bool ButtonRow::isAnyEnabled() const { return button1->isEnabled() || button2->isEnabled(); }

void ButtonRow::showFocusMarks (bool shouldShow)
{
    button1->setFocusMarkShown (shouldShow);
    button2->setFocusMarkShown (shouldShow);
}

bool ButtonRow::keyPressed (const juce::KeyPress& key)
{
    showFocusMarks (true);

    if (key == juce::KeyPress::returnKey)
    {
        if (button1->isEnabled())
            button1->triggerClick();

        // Return and Escape are consumed even when their button is disabled, so they never reach
        // the window.
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (button2->isEnabled())
            button2->triggerClick();

        return true;
    }

    return false;
}
