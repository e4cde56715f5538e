#include "platform/Language.h"

#include <windows.h>

#include <cstring>

namespace platform
{
namespace
{
// The primary language of the Japanese row of the text tables, as the locale
// strings of the enumeration end with it.
constexpr const char* japanesePrimaryLanguageHex = "11";

// The enumeration callback has no context argument, so it reports here; it
// runs synchronously inside EnumSystemLocalesA on the enumerating thread.
thread_local bool japaneseLocaleSeen = false;

bool endsWithJapanesePrimaryLanguage (const char* localeIdentifier)
{
    const auto length = std::strlen (localeIdentifier);
    return length >= 2 && _stricmp (localeIdentifier + length - 2, japanesePrimaryLanguageHex) == 0;
}

BOOL CALLBACK onSystemLocale (LPSTR localeIdentifier)
{
    if (localeIdentifier == nullptr)
        return FALSE;

    if (endsWithJapanesePrimaryLanguage (localeIdentifier))
        japaneseLocaleSeen = true;

    return TRUE;
}
} // namespace

uint16_t getUserUiLanguageId() { return (uint16_t) GetUserDefaultLangID(); }

bool isJapaneseLocaleInstalled()
{
    japaneseLocaleSeen = false;
    EnumSystemLocalesA (onSystemLocale, LCID_INSTALLED);
    return japaneseLocaleSeen;
}

} // namespace platform
