#pragma once

#include "platform/Platform.h"

#include <sys/wait.h>
#include <unistd.h>

namespace endedprocess
{
// The identity (platform::currentProcessIdentity) of a process that has
// ended: a child that tells its own and exits, reaped before this returns.
// Empty when no child could be made.
inline juce::String identity()
{
    int channel[2] = {};
    if (pipe (channel) != 0)
        return {};

    const auto child = fork();
    if (child == 0)
    {
        const auto own = platform::currentProcessIdentity().toStdString();
        const auto written = write (channel[1], own.data(), own.size());
        _exit (written == (ssize_t) own.size() ? 0 : 1);
    }

    close (channel[1]);
    char buffer[64] = {};
    const auto got = child > 0 ? read (channel[0], buffer, sizeof (buffer) - 1) : -1;
    close (channel[0]);
    int status = 0;
    if (child > 0)
        waitpid (child, &status, 0);
    return got > 0 ? juce::String (buffer, (size_t) got) : juce::String();
}
} // namespace endedprocess
