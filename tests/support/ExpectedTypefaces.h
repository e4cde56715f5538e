#pragma once

// The installed family that each typeface name of the texts must come out as,
// written out rather than asked of the resolver that the code under test
// calls, so that a resolver picking the wrong family fails the tests.
// Linux (Debian 12): the families of the fonts that scripts/setup.sh installs,
// fonts-liberation and fonts-ipafont-gothic. The Windows test build defines
// them as the names themselves, which Windows has installed.

#ifndef ZRV_ARIAL_FAMILY
#define ZRV_ARIAL_FAMILY "Liberation Sans"
#endif

#ifndef ZRV_MS_UI_GOTHIC_FAMILY
#define ZRV_MS_UI_GOTHIC_FAMILY "IPAGothic"
#endif

namespace expectedtypeface
{
constexpr const char* arial = ZRV_ARIAL_FAMILY; // the English texts' typeface
constexpr const char* msUiGothic = ZRV_MS_UI_GOTHIC_FAMILY; // the Japanese texts'
} // namespace expectedtypeface
