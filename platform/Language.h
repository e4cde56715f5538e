#pragma once

// The user's language and the locales the system offers.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace platform
{
// The user's user-interface language as a Windows language identifier
// (primary language in the low byte: 0x09 English, 0x11 Japanese).
uint16_t getUserUiLanguageId();

// True when the system offers a Japanese locale that can actually be used.
bool isJapaneseLocaleInstalled();
} // namespace platform
