#include "platform/SingleInstance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "juce_events/juce_events.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace platform
{
// Single instance hand-over. The running instance listens on a Unix-domain
// socket in the abstract namespace, named after the application and the user;
// a second start of the same user connects to it. Nothing of it reaches the
// network, and the name disappears with the process.

namespace
{
struct ChannelAddress
{
    sockaddr_un address {};
    socklen_t length = 0;
};

ChannelAddress instanceChannelAddress (const juce::String& applicationName)
{
    ChannelAddress channel;
    channel.address.sun_family = AF_UNIX;

    // sun_path[0] stays 0: that makes the name abstract.
    const auto name = (applicationName + "-" + juce::String ((juce::int64) getuid())).toStdString();
    const auto size = std::min (name.size(), sizeof (channel.address.sun_path) - 1);
    std::memcpy (channel.address.sun_path + 1, name.data(), size);
    channel.length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + size);
    return channel;
}

bool isSameUser (int peer)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return getsockopt (peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
}

class InstanceChannel : public juce::Thread
{
public:
    InstanceChannel (const juce::String& applicationName, int listeningSocket, std::function<void()> callback)
        : juce::Thread (applicationName), handle (listeningSocket), onAnotherInstance (std::move (callback))
    {
    }

    ~InstanceChannel() override
    {
        // Shutting the listening socket down wakes the blocked accept.
        signalThreadShouldExit();
        shutdown (handle, SHUT_RDWR);
        stopThread (-1);
        close (handle);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto peer = accept4 (handle, nullptr, nullptr, SOCK_CLOEXEC);

            if (peer < 0)
            {
                // Other failures pass too (no descriptor left, no memory):
                // the second start stays queued until a later try takes it.
                if (errno != EINTR && errno != ECONNABORTED && ! threadShouldExit())
                    wait (acceptRetryMs);

                continue;
            }

            const auto fromSameUser = isSameUser (peer);
            close (peer);

            if (fromSameUser && ! threadShouldExit())
                juce::MessageManager::callAsync (onAnotherInstance);
        }
    }

private:
    static constexpr int acceptRetryMs = 100;

    const int handle;
    const std::function<void()> onAnotherInstance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceChannel)
};

std::unique_ptr<InstanceChannel> instanceChannel;
} // namespace

void listenForOtherInstances (const juce::String& applicationName, std::function<void()> onAnotherInstance)
{
    stopListeningForOtherInstances();

    const auto handle = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return;

    const auto channel = instanceChannelAddress (applicationName);

    if (bind (handle, reinterpret_cast<const sockaddr*> (&channel.address), channel.length) != 0
        || listen (handle, 4) != 0)
    {
        close (handle);
        return;
    }

    instanceChannel = std::make_unique<InstanceChannel> (applicationName, handle, std::move (onAnotherInstance));
    instanceChannel->startThread();
}

bool notifyRunningInstance (const juce::String& applicationName)
{
    const auto handle = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;

    const auto channel = instanceChannelAddress (applicationName);
    const auto reached = connect (handle, reinterpret_cast<const sockaddr*> (&channel.address), channel.length) == 0;
    close (handle);
    return reached;
}

void stopListeningForOtherInstances() { instanceChannel.reset(); }

void allowAnyProcessToSetForeground()
{
    // No such permission exists here: any process may raise its own window.
}

} // namespace platform
