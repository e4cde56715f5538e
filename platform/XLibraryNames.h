#pragma once

namespace platform
{
// The X libraries the framework loads by name on Linux: the first two it
// needs to open a window at all, the others it uses where they are there.
inline constexpr const char* xLibrariesRequired[] = { "libX11.so.6", "libXext.so.6" };
inline constexpr const char* xLibrariesOptional[] = { "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1",
                                                      "libXrandr.so.2" };
} // namespace platform
