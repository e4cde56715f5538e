/*
 * Builds an AlertWindow with the box look and feel, an optional explanation wrapped to
 * explanationWidth, and one button. show builds a box on the stack, runs its modal loop until the
 * button is pressed, and destroys it on return.
 */
#include "app/widgets/ExplainedMessageBox.h"

namespace
{
constexpr float explanationFontHeight = 14.0f;
} // namespace

ExplainedMessageBox::ExplainedMessageBox (const juce::String& title, const juce::String& message,
                                          const juce::String& explanation, const juce::String& buttonText)
    : window (std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon))
{
    window->setLookAndFeel (&look);

    if (explanation.isNotEmpty())
    {
        // Unnamed: the box would print a component's name above it.
        explanationText.setFont (juce::Font (explanationFontHeight));
        explanationText.setText (explanation);
        // The height comes from wrapping at the fixed width, so the window makes room for every
        // line of the explanation.
        explanationText.setSize (explanationWidth, explanationText.getHeightForWidth (explanationWidth));
        window->addCustomComponent (&explanationText);
    }

    // The only button returns 0, and both Escape and Return trigger it.
    window->addButton (buttonText, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                       juce::KeyPress (juce::KeyPress::returnKey));

    // Square, like the panel's buttons.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                       | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
}

ExplainedMessageBox::~ExplainedMessageBox()
{
    // Deletes the window first, while the look and feel and the explanation component it refers to
    // still exist.
    window.reset();
}

void ExplainedMessageBox::show (const juce::String& title, const juce::String& message,
                                const juce::String& explanation, const juce::String& buttonText)
{
    ExplainedMessageBox box (title, message, explanation, buttonText);
    // Blocks the caller in a nested modal loop until the button closes the window.
    box.getWindow().runModalLoop();
}
