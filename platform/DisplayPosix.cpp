#include "platform/Display.h"
#include "platform/XLibraryNames.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform
{
// The framework loads these two by name at run time (it links neither) and
// opens the display named by DISPLAY, or ":0.0" when that is empty. The same
// is done here with the same names, so the answer is the one the window would
// get.

namespace
{
constexpr const char* displayWhenNoneGiven = ":0.0";

using OpenDisplay = void* (*) (const char*);
using CloseDisplay = int (*) (void*);
} // namespace

DisplayCheck checkDisplay()
{
    void* x11 = nullptr;

    for (const auto* name : platform::xLibrariesRequired)
    {
        auto* library = dlopen (name, RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return { DisplayCheck::Result::libraryMissing, name };

        if (x11 == nullptr)
            x11 = library;
    }

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    if (openDisplay == nullptr || closeDisplay == nullptr)
        return { DisplayCheck::Result::libraryMissing, platform::xLibrariesRequired[0] };

    const juce::String given (std::getenv ("DISPLAY"));
    auto* display = openDisplay (given.isNotEmpty() ? given.toRawUTF8() : displayWhenNoneGiven);

    if (display == nullptr)
        return { DisplayCheck::Result::cannotConnect, given };

    closeDisplay (display);

    // The libraries stay loaded: the framework loads them again next.
    return {};
}

} // namespace platform
