// The Windows side of the platform layer, run under Wine inside a network
// namespace that scripts/test-windows.sh prepares. What the namespace holds
// and which language the user runs are set by the script and passed in
// through the environment (ZRV_EXPECT_*): the test program cannot look at
// the namespace from inside Wine.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
juce::String expectation (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

juce::String describe (const platform::InterfaceAddress& entry)
{
    return platform::formatIpv4 (entry.address) + "/" + platform::formatIpv4 (entry.netmask);
}

juce::StringArray listedInterfaces()
{
    std::vector<platform::InterfaceAddress> interfaces;
    EXPECT_EQ (platform::listIpv4Interfaces (interfaces), platform::InterfaceQuery::ok);

    juce::StringArray described;
    for (const auto& entry : interfaces)
        described.add (describe (entry));

    return described;
}
} // namespace

TEST (WindowsInterfaces, ListHoldsLoopbackAndTheNamespaceInterfaces)
{
    const auto expected = juce::StringArray::fromTokens (expectation ("ZRV_EXPECT_INTERFACES"), ",", "");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which names the namespace's interfaces";

    const auto listed = listedInterfaces();

    EXPECT_EQ (listed.size(), expected.size()) << listed.joinIntoString (", ").toStdString();
    for (const auto& entry : expected)
        EXPECT_TRUE (listed.contains (entry)) << entry << " missing from " << listed.joinIntoString (", ");
}

TEST (WindowsInterfaces, RepeatedQueriesAgree)
{
    // Every query starts and cleans up Windows Sockets on its own; doing it
    // again must give the same list.
    const auto first = listedInterfaces();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (listedInterfaces(), first);
}

TEST (WindowsInterfaces, MoreRecordsThanTheBufferHoldsIsAFailedQuery)
{
    if (expectation ("ZRV_EXPECT_TOO_MANY_INTERFACES") != "1")
        GTEST_SKIP() << "run by scripts/test-windows.sh in a namespace with more than 20 addresses";

    std::vector<platform::InterfaceAddress> interfaces { {}, {} };
    EXPECT_EQ (platform::listIpv4Interfaces (interfaces), platform::InterfaceQuery::queryFailed);
    EXPECT_TRUE (interfaces.empty());
}

TEST (WindowsLanguage, UiLanguageFollowsTheUsersLocale)
{
    const auto expected = expectation ("ZRV_EXPECT_LANGUAGE_ID");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which sets the locale";

    EXPECT_EQ (platform::getUserUiLanguageId(), (uint16_t) expected.getHexValue32());
}

TEST (WindowsLanguage, JapaneseLocaleIsInstalled)
{
    // Wine, like a Windows PC with East Asian support, lists the Japanese
    // locale among the installed ones whatever the user's language.
    EXPECT_TRUE (platform::isJapaneseLocaleInstalled());
    EXPECT_TRUE (platform::isJapaneseLocaleInstalled()) << "a second enumeration gives the same answer";
}

// Entry names hold the bytes of the system's default code page: a program
// renamed with non-ASCII letters finds its archive's entry through it.
TEST (WindowsNames, EntryNamesAreReadThroughTheDefaultCodePage)
{
    struct Case
    {
        const char* codePage;
        std::string bytes;
        const wchar_t* name;
    };

    const Case cases[] = {
        { "932", "\x83\x65\x83\x58\x83\x67.upd", L"\u30C6\u30B9\u30C8.upd" }, // Shift-JIS "test" in katakana
        { "1252", "\xE9t\xE9-\xC4nderung.upd", L"\u00E9t\u00E9-\u00C4nderung.upd" },
    };

    const auto expected = expectation ("ZRV_EXPECT_CODE_PAGE");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which sets the code page through the locale";

    bool tried = false;
    for (const auto& c : cases)
    {
        if (expected != c.codePage)
            continue;

        tried = true;
        EXPECT_EQ (platform::narrowNameToString (c.bytes), std::optional<juce::String> (juce::String (c.name)));
    }

    EXPECT_TRUE (tried) << "no case for code page " << expected;
    // UTF-8 is not what the archive holds here: its bytes name something else.
    EXPECT_NE (platform::narrowNameToString ("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.upd"),
               std::optional<juce::String> (juce::String (L"\u30C6\u30B9\u30C8.upd")));
    EXPECT_EQ (platform::narrowNameToString ("ZRV417KLV_UPDATE.upd"),
               std::optional<juce::String> ("ZRV417KLV_UPDATE.upd"));
}

TEST (WindowsRepainting, WineIsRecognisedAsNeedingTheNudge)
{
    // The script says whether it runs the tests under Wine; on a real
    // Windows PC the answer must be the opposite.
    const auto underWine = expectation ("ZRV_EXPECT_WINE");
    if (underWine.isEmpty())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which says whether this is Wine";

    EXPECT_EQ (platform::needsRepaintNudge(), underWine == "1");
}
