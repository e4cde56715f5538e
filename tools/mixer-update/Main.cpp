// mixer-update: updates many mixers at once from the command line. See
// MixerUpdateOptions::usage().

#include "FleetOutput.h"
#include "HistoryListing.h"
#include "MixerUpdate.h"
#include "MixerUpdateOptions.h"

#include "platform/Platform.h"

#include <iostream>

int main (int argc, char** argv)
{
    // Before anything that takes time, so that an early Ctrl-C still leaves
    // nothing behind.
    platform::catchInterrupts();
    platform::ignoreBrokenPipe();

    const auto arguments = platform::commandLineArguments (argc, argv);

    MixerUpdateOptions options;
    juce::String error;

    // A parse error prints the reason behind the tool's name, then the usage text, both on the
    // error output.
    if (! options.parse (arguments, error))
    {
        FleetOutput::writeErrorLine (std::cerr, error);
        std::cerr << "\n" << MixerUpdateOptions::usage();
        return MixerUpdateOptions::usageError;
    }

    if (options.showHelp)
    {
        std::cout << MixerUpdateOptions::usage();
        return 0;
    }

    // The history listing needs no image and no network, so it returns before any update is built.
    if (options.showHistory)
        return HistoryListing::print (UpdateHistory(), options.historyMixer, options.json, std::cout, std::cerr);

    // --json always wins; otherwise the live form is used only on a terminal, and plain lines
    // anywhere else, such as a pipe or a file.
    const auto form = options.json                               ? FleetOutput::Form::json
                      : platform::standardOutputIsLiveTerminal() ? FleetOutput::Form::live
                                                                 : FleetOutput::Form::plain;
    int code = 0;
    {
        MixerUpdate update (options, form);
        code = update.run();
    }

    platform::interruptHandled();
    return code;
}
