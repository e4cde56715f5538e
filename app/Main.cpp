#include "app/Application.h"
#include "platform/Platform.h"

// The framework's entry point creates the application through this function
// before anything else runs.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
#if ZRV_LEAK_CHECKED_BUILD
    platform::prepareForLeakCheck();
#endif

    // A mixer that drops the connection must fail a write, not end the process.
    platform::ignoreBrokenPipe();
    return new Application();
}

JUCE_MAIN_FUNCTION_DEFINITION
