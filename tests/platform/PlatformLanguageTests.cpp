/*
 * Checks getUserUiLanguageId against the locale variables, and isJapaneseLocaleInstalled against
 * locales that each case installs itself. The first test sets LC_ALL, LC_MESSAGES and LANG
 * together through ScopedVariables, with nullptr meaning unset, and compares the id it gets back.
 * The second runs each case in a death-test child. The child hides the installed locales,
 * generates a Japanese locale in the place the case names, and exits with a code that encodes the
 * answer.
 */
#include "platform/Platform.h"
#include "tests/support/LocaleEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
// A null field leaves that variable unset; expected is the exact id that getUserUiLanguageId must
// return.
struct LanguageCase
{
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint16_t expected;
};

// LANG alone comes first; then the rows for which variable wins. C.UTF-8 and no variables at all
// give the same id as en_US. A bare language is matched, and an unknown pair gives 0x0000.
const LanguageCase languageCases[] = {
    { nullptr, nullptr, "ja_JP.UTF-8", 0x0411 },
    { nullptr, nullptr, "en_US.UTF-8", 0x0409 },
    { nullptr, nullptr, "en_GB.UTF-8", 0x0809 },
    { nullptr, nullptr, "de_DE.UTF-8", 0x0407 },
    { nullptr, nullptr, "C.UTF-8", 0x0409 },
    { nullptr, nullptr, nullptr, 0x0409 },
    { nullptr, "ja_JP.UTF-8", "en_US.UTF-8", 0x0411 }, // LC_MESSAGES wins over LANG
    { "de_DE.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8", 0x0407 }, // LC_ALL wins over both
    { "", "", "ja_JP.eucJP", 0x0411 }, // empty variables are passed over
    { nullptr, nullptr, "ja", 0x0411 },
    { nullptr, nullptr, "xx_YY", 0x0000 },
};
} // namespace

TEST (PlatformLanguage, UiLanguageFollowsTheCLibraryOrderOfVariables)
{
    for (const auto& c : languageCases)
    {
        // Declared inside the loop, so each case starts from its own three settings only.
        const localeenv::ScopedVariables environment { { "LC_ALL", c.lcAll },
                                                       { "LC_MESSAGES", c.lcMessages },
                                                       { "LANG", c.lang } };
        EXPECT_EQ (platform::getUserUiLanguageId(), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

// Asked in a child that sees none of this machine's own locales, so that only
// what the case puts in place is installed and the answer is the same on
// every machine, with or without a Japanese locale of its own.
TEST (PlatformLanguage, JapaneseLocaleCountsAsInstalledOnlyWhereOneIsThere)
{
    enum class Where
    {
        nowhere,
        privateFolder, // the folder that LOCPATH names
        systemFolder,
        systemArchive
    };

    struct Case
    {
        const char* name;
        Where where;
        const char* locale;
        bool withPrivateFolder;
        bool expected;
    };
    const Case cases[] = {
        { "nothing installed", Where::nowhere, nullptr, false, false },
        { "an empty private folder", Where::nowhere, nullptr, true, false },
        { "generated into the private folder", Where::privateFolder, "ja_JP.UTF-8", true, true },
        { "a name that only the private folder's listing shows", Where::privateFolder, "ja_JP.UTF-8@zrv", true, true },
        { "a folder in the system's locales", Where::systemFolder, "ja_JP.UTF-8", false, true },
        { "a folder in the system's locales, LOCPATH elsewhere", Where::systemFolder, "ja_JP.UTF-8", true, true },
        { "the system's locale archive", Where::systemArchive, "ja_JP.UTF-8", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made only for the cases that set LOCPATH; every Where::privateFolder case sets
        // withPrivateFolder, so the dereference in generate is sound.
        std::optional<localeenv::ScopedLocaleFolder> privateFolder;
        if (c.withPrivateFolder)
            privateFolder.emplace();

        // LANG is the same in every case, so only what is installed changes the answer.
        localeenv::ScopedVariables user { { "LC_ALL", nullptr },
                                          { "LC_MESSAGES", nullptr },
                                          { "LANG", "ja_JP.UTF-8" } };
        // Without a private folder, LOCPATH is unset so that lookup is not steered anywhere.
        if (! c.withPrivateFolder)
            user.set ("LOCPATH", nullptr);

        const auto generate = [&]
        {
            const juce::File system (localeenv::systemLocaleFolder);

            switch (c.where)
            {
                case Where::nowhere:
                    // Nothing to install counts as success, so the child goes straight to asking.
                    return true;
                case Where::privateFolder:
                    return localeenv::generateJapaneseLocale (
                        privateFolder->folder.getChildFile (c.locale).getFullPathName());
                case Where::systemFolder:
                    return localeenv::generateJapaneseLocale (system.getChildFile (c.locale).getFullPathName());
                case Where::systemArchive:
                    // The archive case passes a bare locale name rather than a path.
                    return localeenv::generateJapaneseLocale (c.locale);
            }

            // Reached only for a value outside the enum.
            return false;
        };

        // 0: as expected; 1: the other answer; 2: the installed locales stay in sight; 3: localedef failed.
        const auto answerInChild = [&]
        {
            // Hiding comes before generating, so the only Japanese locale in sight is the one this
            // case makes.
            if (! localeenv::hideInstalledLocales())
                std::_Exit (2);
            if (! generate())
                std::_Exit (3);
            std::_Exit (platform::isJapaneseLocaleInstalled() == c.expected ? 0 : 1);
        };
        EXPECT_EXIT (answerInChild(), testing::ExitedWithCode (0), "");
    }
}
