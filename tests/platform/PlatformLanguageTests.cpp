#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets the locale variables for the duration of one case, restoring them after.
class LocaleEnvironment
{
public:
    LocaleEnvironment (const char* lcAll, const char* lcMessages, const char* lang)
    {
        set ("LC_ALL", lcAll);
        set ("LC_MESSAGES", lcMessages);
        set ("LANG", lang);
    }

    ~LocaleEnvironment()
    {
        for (auto& [name, value] : saved)
            value ? setenv (name.c_str(), value->c_str(), 1) : unsetenv (name.c_str());
    }

private:
    void set (const char* name, const char* value)
    {
        auto* old = std::getenv (name);
        saved.emplace_back (name, old ? std::optional<std::string> (old) : std::nullopt);
        value ? setenv (name, value, 1) : unsetenv (name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

struct LanguageCase
{
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint16_t expected;
};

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
        LocaleEnvironment environment (c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ (platform::getUserUiLanguageId(), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

// A private locale folder that LOCPATH names while the object lives.
class ScopedLocaleFolder
{
public:
    ScopedLocaleFolder() : folder (juce::File::createTempFile ("locales"))
    {
        folder.createDirectory();
        if (auto* old = std::getenv ("LOCPATH"))
            saved = old;
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedLocaleFolder()
    {
        saved ? setenv ("LOCPATH", saved->c_str(), 1) : unsetenv ("LOCPATH");
        folder.deleteRecursively();
    }

    const juce::File folder;

private:
    std::optional<std::string> saved;
};

TEST (PlatformLanguage, JapaneseLocaleIsNotFoundInAnEmptyLocaleFolder)
{
    // With LOCPATH naming an empty folder the C library finds no locale but
    // the built-in ones, so no Japanese locale can be loaded.
    ScopedLocaleFolder locales;
    ASSERT_TRUE (locales.folder.isDirectory());

    EXPECT_FALSE (platform::isJapaneseLocaleInstalled());
}

TEST (PlatformLanguage, JapaneseLocaleIsFoundWhenGenerated)
{
    ScopedLocaleFolder locales;
    const auto target = locales.folder.getChildFile ("ja_JP.UTF-8").getFullPathName();
    const auto command = "localedef -i ja_JP -f UTF-8 '" + target + "' >/dev/null 2>&1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << "localedef could not generate ja_JP.UTF-8";

    EXPECT_TRUE (platform::isJapaneseLocaleInstalled());
}

TEST (PlatformAddresses, TextAndNumberRoundTrip)
{
    struct Case
    {
        const char* text;
        uint32_t hostOrder;
    };
    const Case cases[] = { { "192.168.1.5", 0xC0A80105u }, { "10.0.0.7", 0x0A000007u }, { "255.255.255.255", 0xFFFFFFFFu },
                           { "0.0.0.0", 0u }, { "127.0.0.1", 0x7F000001u } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::parseIpv4 (c.text), platform::hostToNetwork32 (c.hostOrder)) << c.text;
        EXPECT_EQ (platform::formatIpv4 (platform::hostToNetwork32 (c.hostOrder)), juce::String (c.text));
    }

    EXPECT_EQ (platform::parseIpv4 ("not an address"), 0xFFFFFFFFu);
}
