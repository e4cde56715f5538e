#include "platform/SingleInstance.h"

#include "platform/InstanceMessage.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "juce_events/juce_events.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace platform
{
// Single instance hand-over. The running instance listens on a Unix-domain
// socket in the abstract namespace, named after the application and the user;
// a second start of the same user connects to it, writes its arguments and
// closes. Nothing of it reaches the network, and the name disappears with the
// process. Only a peer of the same user is heard, and what it writes is read
// up to a size limit and a time limit, and checked.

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

// What the peer wrote before it closed; nothing when it wrote more than a
// message may hold or did not close in time.
std::optional<std::string> readMessage (int peer)
{
    timeval limit {};
    limit.tv_sec = 1;
    setsockopt (peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));

    std::string message;
    char buffer[4096];

    for (;;)
    {
        const auto got = recv (peer, buffer, sizeof (buffer), 0);

        if (got == 0)
            return message;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return std::nullopt;
        }

        message.append (buffer, (std::size_t) got);

        if (message.size() > maxInstanceMessageBytes)
            return std::nullopt;
    }
}

bool writeAll (int handle, const std::string& bytes)
{
    std::size_t sent = 0;

    while (sent < bytes.size())
    {
        const auto wrote = send (handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (wrote < 0 && errno == EINTR)
            continue;

        if (wrote <= 0)
            return false;

        sent += (std::size_t) wrote;
    }

    return true;
}

class InstanceChannel : public juce::Thread
{
public:
    InstanceChannel (const juce::String& applicationName, int listeningSocket,
                     std::function<void (const juce::StringArray&)> callback)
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

            if (! isSameUser (peer))
            {
                close (peer);
                continue;
            }

            const auto message = readMessage (peer);
            close (peer);

            // A message that is not one of ours still brings the window up.
            auto arguments = message.has_value() ? decodeInstanceMessage (*message) : std::nullopt;

            if (! threadShouldExit())
                juce::MessageManager::callAsync ([callback = onAnotherInstance,
                                                  given = arguments.value_or (juce::StringArray())]
                                                 { callback (given); });
        }
    }

private:
    static constexpr int acceptRetryMs = 100;

    const int handle;
    const std::function<void (const juce::StringArray&)> onAnotherInstance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceChannel)
};

std::unique_ptr<InstanceChannel> instanceChannel;
} // namespace

void listenForOtherInstances (const juce::String& applicationName,
                              std::function<void (const juce::StringArray&)> onAnotherInstance)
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

bool notifyRunningInstance (const juce::String& applicationName, const juce::StringArray& arguments)
{
    const auto handle = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;

    const auto channel = instanceChannelAddress (applicationName);
    const auto reached = connect (handle, reinterpret_cast<const sockaddr*> (&channel.address), channel.length) == 0;

    // The running instance reads until the end of the stream.
    if (reached)
        writeAll (handle, encodeInstanceMessage (arguments));

    close (handle);
    return reached;
}

void stopListeningForOtherInstances() { instanceChannel.reset(); }

void allowAnyProcessToSetForeground()
{
    // No such permission exists here: any process may raise its own window.
}

} // namespace platform
