// The program's one text loader starts in the language of the user's
// environment, made by the test: a German or British user reads English, a
// Japanese user with a Japanese locale reads Japanese, and one without it
// English.

#include "resources/TxtLoader.h"

#include "tests/support/LocaleEnvironment.h"

#include <gtest/gtest.h>

TEST (TxtLoaderInstance, StartsInTheLanguageOfTheUsersEnvironment)
{
    const localeenv::ScopedLocaleFolder locales;
    ASSERT_TRUE (localeenv::generateJapaneseLocale (locales.folder.getChildFile ("ja_JP.UTF-8").getFullPathName()));

    struct Case
    {
        const char* lang;
        bool japaneseLocale; // false: no Japanese locale anywhere
        int language;
        const char* start; // entry 3 in that language
    };
    const Case cases[] = {
        { "de_DE.UTF-8", true, TxtLoader::english, "START" },
        { "en_GB.UTF-8", true, TxtLoader::english, "START" },
        { "ja_JP.UTF-8", true, TxtLoader::japanese, "\xe9\x96\x8b\xe5\xa7\x8b" },
        { "ja_JP.UTF-8", false, TxtLoader::english, "START" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lang << (c.japaneseLocale ? "" : ", no Japanese locale"));

        // In a child, where this machine's own locales can be hidden and the
        // one instance is made afresh. 0: as expected; 1: another language;
        // 2: other texts; 3: the installed locales stay in sight.
        const auto startInChild = [&]
        {
            if (! localeenv::hideInstalledLocales())
                std::_Exit (3);
            const localeenv::ScopedVariables user { { "LC_ALL", nullptr },
                                                    { "LC_MESSAGES", nullptr },
                                                    { "LANG", c.lang },
                                                    { "LOCPATH", c.japaneseLocale ? std::getenv ("LOCPATH") : nullptr } };
            const auto* loader = TxtLoader::getInstance();
            if (loader->getLanguage() != c.language)
                std::_Exit (1);
            std::_Exit (loader->getString (3) == juce::String::fromUTF8 (c.start) ? 0 : 2);
        };
        EXPECT_EXIT (startInChild(), testing::ExitedWithCode (0), "");
    }
}
