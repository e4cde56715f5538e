/*
 * Maps the POSIX environment's message locale to a Windows-style language identifier, and checks
 * whether a Japanese locale can be loaded. getUserUiLanguageId takes the first non-empty value of
 * LC_ALL, LC_MESSAGES and LANG. It matches that name by prefix against the regional table, then by
 * bare language code. isJapaneseLocaleInstalled gathers candidate names from a fixed list, the
 * current locale and locale folders, and returns true on the first that newlocale accepts.
 */
#include "platform/Language.h"

#include <dirent.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform
{
namespace
{
constexpr uint16_t sublangDefault = 0x01;

struct LanguageCode
{
    const char* code;
    uint16_t primary;
};

// ISO 639-1 codes and their Windows primary language identifiers.
constexpr LanguageCode languageCodes[] = {
    { "ar", 0x01 }, { "zh", 0x04 }, { "cs", 0x05 }, { "da", 0x06 }, { "de", 0x07 },
    { "el", 0x08 }, { "en", 0x09 }, { "es", 0x0A }, { "fi", 0x0B }, { "fr", 0x0C },
    { "he", 0x0D }, { "hu", 0x0E }, { "it", 0x10 }, { "ja", 0x11 }, { "ko", 0x12 },
    { "nl", 0x13 }, { "nb", 0x14 }, { "no", 0x14 }, { "pl", 0x15 }, { "pt", 0x16 },
    { "ro", 0x18 }, { "ru", 0x19 }, { "sv", 0x1D }, { "th", 0x1E }, { "tr", 0x1F },
};

struct RegionalVariant
{
    const char* locale;
    uint16_t identifier;
};

// Searched before languageCodes and matched by prefix, so "en_GB.UTF-8" gets 0x0809 instead of the
// generic English value.
constexpr RegionalVariant regionalVariants[] = {
    { "en_GB", 0x0809 }, { "en_AU", 0x0C09 }, { "en_CA", 0x1009 }, { "en_NZ", 0x1409 },
    { "en_IE", 0x1809 }, { "de_AT", 0x0C07 }, { "de_CH", 0x0807 }, { "fr_BE", 0x080C },
    { "fr_CA", 0x0C0C }, { "fr_CH", 0x100C }, { "zh_TW", 0x0404 }, { "pt_BR", 0x0416 },
};

// The locale name that decides the messages' language, in the order the C
// library consults the environment.
std::string messagesLocaleName()
{
    for (auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (auto* value = std::getenv (variable); value != nullptr && *value != 0)
            return value;

    return {};
}

uint16_t languageIdForLocale (const std::string& locale)
{
    for (const auto& variant : regionalVariants)
        if (locale.rfind (variant.locale, 0) == 0)
            return variant.identifier;

    // Cuts at the first '_', '.' or '@': "ja_JP.UTF-8" gives "ja", "de@euro" gives "de", "C.UTF-8"
    // gives "C".
    const auto language = locale.substr (0, locale.find_first_of ("_.@"));

    for (const auto& entry : languageCodes)
        if (language == entry.code)
            return (uint16_t) ((sublangDefault << 10) | entry.primary);

    // An empty environment and the C or POSIX locales give the same 0x0409 that "en" produces.
    if (language.empty() || language == "C" || language == "POSIX")
        return 0x0409;

    return 0; // a language the tables do not know: neutral
}

bool canLoadLocale (const std::string& name)
{
    // Success means the C library can really build this locale, not only that the name exists.
    if (auto loaded = newlocale (LC_ALL_MASK, name.c_str(), (locale_t) nullptr))
    {
        freelocale (loaded);
        return true;
    }

    return false;
}

void addJapaneseLocalesInFolder (const char* folder, std::vector<std::string>& names)
{
    if (folder == nullptr || *folder == 0)
        return;

    if (auto* dir = opendir (folder))
    {
        while (auto* entry = readdir (dir))
            if (std::strncmp (entry->d_name, "ja", 2) == 0)
                names.push_back (entry->d_name);

        closedir (dir);
    }
}
} // namespace

uint16_t getUserUiLanguageId()
{
    return languageIdForLocale (messagesLocaleName());
}

bool isJapaneseLocaleInstalled()
{
    std::vector<std::string> candidates { "ja_JP.UTF-8", "ja_JP.utf8", "ja_JP.eucJP", "ja_JP.EUC-JP",
                                          "ja_JP.SJIS", "ja_JP" };

    if (const auto current = messagesLocaleName(); current.rfind ("ja", 0) == 0)
        candidates.push_back (current);

    // An unset LOCPATH gives null, which the helper skips.
    addJapaneseLocalesInFolder (std::getenv ("LOCPATH"), candidates);
    addJapaneseLocalesInFolder ("/usr/lib/locale", candidates);

    // The fixed names are tried first, and names without "ja_", such as a bare "ja.UTF-8", are
    // never loaded.
    for (const auto& name : candidates)
        if (name.rfind ("ja_", 0) == 0 && canLoadLocale (name))
            return true;

    return false;
}

} // namespace platform
