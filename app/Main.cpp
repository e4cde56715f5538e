#include "app/Application.h"
#include "platform/Platform.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRV_LEAK_CHECKED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZRV_LEAK_CHECKED_BUILD 1
#endif

#if JUCE_LINUX && ZRV_LEAK_CHECKED_BUILD
#include <dlfcn.h>

namespace
{
// The framework loads the X libraries itself and unloads them at shutdown,
// before the leak check at exit: what their globals still point to is then
// out of the check's sight and reported as leaked. Libraries that stay
// loaded keep the report to real leaks.
void keepXLibrariesLoadedForTheLeakCheck()
{
    for (const auto* name :
         { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
        dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}
} // namespace

#endif

// The framework's entry point creates the application through this function
// before anything else runs.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
#if JUCE_LINUX && ZRV_LEAK_CHECKED_BUILD
    keepXLibrariesLoadedForTheLeakCheck();
#endif

    // A mixer that drops the connection must fail a write, not end the process.
    platform::ignoreBrokenPipe();
    return new Application();
}

JUCE_MAIN_FUNCTION_DEFINITION
