#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The program's texts: the 41 message entries of the current language, and
// the typeface and display name of each language, read from the text
// documents compiled into the program. One instance per process, used on the
// message thread only.
class TxtLoader
{
public:
    static constexpr int numEntries = 41;
    static constexpr int numLanguages = 2;
    static constexpr int english = 0;
    static constexpr int japanese = 1;

    // The sections a document can open with a ":" marker line.
    enum class Section
    {
        fonts, // ":FONT_WIN"
        languageNames, // ":LANG"
        entries // ":STR"
    };

    static TxtLoader* getInstance();
    static void deleteInstance();

    // Reads the documents and picks the start language from the user's UI
    // language identifier and whether a Japanese locale is installed.
    // getInstance() passes the platform's answers.
    TxtLoader (uint16_t uiLanguage, bool japaneseInstalled);

    const juce::String& getString (unsigned int index) const;
    int getLanguage() const noexcept { return currentLanguage; }
    void setLanguage (int index);
    bool isLanguageAvailable (int index) const;
    const juce::String& getLanguageName (unsigned int index) const;
    const juce::String& getFontName (unsigned int index) const;
    const juce::String& getCurrentFontName() const;

    // Every entry of a language's document, whichever language is current.
    static juce::StringArray readEntries (int language);

    // How many times the entries have been read from a document; a call of
    // setLanguage with the current language leaves it unchanged.
    int getEntryLoadCount() const noexcept { return entryLoadCount; }

    // The start language: the table row whose identifier has the same low byte
    // as uiLanguage, if that language is offered, else English.
    static int chooseLanguage (uint16_t uiLanguage, bool japaneseInstalled);

    // Stores the entries of the wanted section, in order, into target[0] up to
    // target[limit - 1]; entries the section does not supply keep their values.
    // Reads at most length bytes of document and stops early at a NUL.
    // Returns the number of entries stored.
    static int loadSection (const char* document, size_t length, Section wanted, juce::String* target, int limit);

    // The text of one entry line: from after its first double quote up to the
    // next unescaped double quote or the end of the line, escapes resolved.
    static std::string unquote (const char* line, size_t length);

private:
    int currentLanguage = -1;
    juce::String emptyText;
    bool available[numLanguages] = { false, false };
    juce::String fontNames[numLanguages];
    juce::String languageNames[numLanguages];
    juce::String entries[numEntries];
    int entryLoadCount = 0;

    static TxtLoader* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TxtLoader)
};
