#pragma once

// How the tool names itself: in its error lines, its private folder and the
// update history.
inline constexpr const char toolName[] = "mixer-update";
