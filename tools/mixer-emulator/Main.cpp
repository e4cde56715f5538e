// mixer-emulator: a stand-in for the ZRV-417KLV mixer, for tests, the demo
// and technicians. See EmulatorOptions::usage().

#include "EmulatorOptions.h"
#include "MixerEmulator.h"

#include <iostream>

int main (int argc, char** argv)
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    EmulatorOptions options;
    juce::String error;

    if (! options.parseCommandLine (arguments, error))
    {
        std::cerr << "mixer-emulator: " << error << "\n\n" << EmulatorOptions::usage();
        return 2;
    }

    if (options.showHelp)
    {
        std::cout << EmulatorOptions::usage();
        return 0;
    }

    MixerEmulator emulator (options);
    const auto summary = emulator.run();
    std::cout << summary.toJson() << std::endl;
    return summary.verdict == "ok" ? 0 : 1;
}
