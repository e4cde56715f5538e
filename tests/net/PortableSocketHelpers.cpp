// The socket helpers that need nothing but the framework: the Windows suites
// under Wine use them too.

#include "SocketTestHelpers.h"

namespace nettest
{
// Checks the condition before the deadline, so a condition that already holds returns true even
// with a timeout of 0. Between checks it sleeps 2 ms, so the condition runs from this thread many
// times.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (2);
    }

    return true;
}

std::unique_ptr<juce::StreamingSocket> connectWithRetry (const juce::String& host, int port, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        auto socket = std::make_unique<juce::StreamingSocket>();
        // Each attempt uses a fresh socket and may block up to 500 ms, so the last attempt can run
        // past the overall deadline by that much.
        if (socket->connect (host, port, 500))
            return socket;
        juce::Thread::sleep (5);
    }

    return nullptr;
}

bool seesConnectionEnd (juce::StreamingSocket& mixer, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    char buffer[4096];

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // A negative result from waitUntilReady means an error, which counts as the end. A
        // readable socket whose read gives 0 (end of stream) or less also counts as the end. Any
        // data that does arrive is read and thrown away.
        const auto ready = mixer.waitUntilReady (true, 50);

        if (ready < 0)
            return true;

        if (ready == 1 && mixer.read (buffer, (int) sizeof (buffer), false) <= 0)
            return true;
    }

    return false;
}
} // namespace nettest
