/*
 * A hidden wrapped-text note. Once show gives it archive names, it keeps them and rebuilds its
 * text in the current language each time showInCurrentLanguage is called.
 */
#include "app/widgets/ArchiveNotOpenedNote.h"

#include "app/look/LanguageFonts.h"
#include "app/look/PanelColours.h"
#include "resources/GuideTexts.h"
#include "resources/TxtLoader.h"

namespace
{
constexpr float textHeight = 12.8f;
}

ArchiveNotOpenedNote::ArchiveNotOpenedNote()
{
    setName ("notOpened");
    setTextColour (PanelColours::attentionText);
    setVisible (false);
}

void ArchiveNotOpenedNote::show (const juce::StringArray& archiveNames)
{
    names = archiveNames;
    setVisible (true);
    showInCurrentLanguage();
}

void ArchiveNotOpenedNote::showInCurrentLanguage()
{
    // Before show, names is empty, so a language change leaves the hidden note untouched.
    if (names.isEmpty())
        return;

    setFont (LanguageFonts::currentFont (textHeight));
    setText (textFor (names, TxtLoader::getInstance()->getLanguage()));
}

juce::String ArchiveNotOpenedNote::textFor (const juce::StringArray& archiveNames, int language)
{
    // The names are joined with commas into the one guide text, e.g. "a.bin, b.bin".
    return GuideTexts::get ("handover.notOpened", language, archiveNames.joinIntoString (", "));
}
