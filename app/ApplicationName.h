#pragma once

namespace app
{
// Names the program, its single-instance lock, its window at construction
// and every worker thread.
inline constexpr const char* applicationName = "ZRV417KLV_UPDATE";
inline constexpr const char* applicationVersion = "1.0";
} // namespace app
