#include "platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <locale.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace platform
{
namespace
{
constexpr uint16_t sublangDefault = 0x01;

struct LanguageCode
{
    const char* code;
    uint16_t primary;
};

// ISO 639-1 codes and their Windows primary language identifiers.
constexpr LanguageCode languageCodes[] = {
    { "ar", 0x01 }, { "zh", 0x04 }, { "cs", 0x05 }, { "da", 0x06 }, { "de", 0x07 },
    { "el", 0x08 }, { "en", 0x09 }, { "es", 0x0A }, { "fi", 0x0B }, { "fr", 0x0C },
    { "he", 0x0D }, { "hu", 0x0E }, { "it", 0x10 }, { "ja", 0x11 }, { "ko", 0x12 },
    { "nl", 0x13 }, { "nb", 0x14 }, { "no", 0x14 }, { "pl", 0x15 }, { "pt", 0x16 },
    { "ro", 0x18 }, { "ru", 0x19 }, { "sv", 0x1D }, { "th", 0x1E }, { "tr", 0x1F },
};

struct RegionalVariant
{
    const char* locale;
    uint16_t identifier;
};

constexpr RegionalVariant regionalVariants[] = {
    { "en_GB", 0x0809 }, { "en_AU", 0x0C09 }, { "en_CA", 0x1009 }, { "en_NZ", 0x1409 },
    { "en_IE", 0x1809 }, { "de_AT", 0x0C07 }, { "de_CH", 0x0807 }, { "fr_BE", 0x080C },
    { "fr_CA", 0x0C0C }, { "fr_CH", 0x100C }, { "zh_TW", 0x0404 }, { "pt_BR", 0x0416 },
};

// The locale name that decides the messages' language, in the order the C
// library consults the environment.
std::string messagesLocaleName()
{
    for (auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (auto* value = std::getenv (variable); value != nullptr && *value != 0)
            return value;

    return {};
}

uint16_t languageIdForLocale (const std::string& locale)
{
    for (const auto& variant : regionalVariants)
        if (locale.rfind (variant.locale, 0) == 0)
            return variant.identifier;

    const auto language = locale.substr (0, locale.find_first_of ("_.@"));

    for (const auto& entry : languageCodes)
        if (language == entry.code)
            return (uint16_t) ((sublangDefault << 10) | entry.primary);

    if (language.empty() || language == "C" || language == "POSIX")
        return 0x0409;

    return 0; // a language the tables do not know: neutral
}

bool canLoadLocale (const std::string& name)
{
    if (auto loaded = newlocale (LC_ALL_MASK, name.c_str(), (locale_t) nullptr))
    {
        freelocale (loaded);
        return true;
    }

    return false;
}

void addJapaneseLocalesInFolder (const char* folder, std::vector<std::string>& names)
{
    if (folder == nullptr || *folder == 0)
        return;

    if (auto* dir = opendir (folder))
    {
        while (auto* entry = readdir (dir))
            if (std::strncmp (entry->d_name, "ja", 2) == 0)
                names.push_back (entry->d_name);

        closedir (dir);
    }
}
} // namespace

uint16_t getUserUiLanguageId()
{
    return languageIdForLocale (messagesLocaleName());
}

bool isJapaneseLocaleInstalled()
{
    std::vector<std::string> candidates { "ja_JP.UTF-8", "ja_JP.utf8", "ja_JP.eucJP", "ja_JP.EUC-JP",
                                          "ja_JP.SJIS", "ja_JP" };

    if (const auto current = messagesLocaleName(); current.rfind ("ja", 0) == 0)
        candidates.push_back (current);

    addJapaneseLocalesInFolder (std::getenv ("LOCPATH"), candidates);
    addJapaneseLocalesInFolder ("/usr/lib/locale", candidates);

    for (const auto& name : candidates)
        if (name.rfind ("ja_", 0) == 0 && canLoadLocale (name))
            return true;

    return false;
}

uint32_t parseIpv4 (const char* dotted)
{
    return inet_addr (dotted);
}

juce::String formatIpv4 (uint32_t address)
{
    in_addr value {};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop (AF_INET, &value, text, sizeof (text));
    return juce::String (text);
}

uint32_t hostToNetwork32 (uint32_t value)
{
    return htonl (value);
}

uint16_t hostToNetwork16 (uint16_t value)
{
    return htons (value);
}

InterfaceQuery listIpv4Interfaces (std::vector<InterfaceAddress>& interfaces)
{
    interfaces.clear();

    // Mirrors the Windows query, which needs a datagram socket to ask on.
    const auto probe = socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe < 0)
        return InterfaceQuery::cannotOpen;
    close (probe);

    ifaddrs* list = nullptr;
    if (getifaddrs (&list) != 0)
        return InterfaceQuery::queryFailed;

    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr)
            continue;

        InterfaceAddress record;
        record.address = reinterpret_cast<const sockaddr_in*> (entry->ifa_addr)->sin_addr.s_addr;
        record.netmask = reinterpret_cast<const sockaddr_in*> (entry->ifa_netmask)->sin_addr.s_addr;
        interfaces.push_back (record);
    }

    freeifaddrs (list);

    if ((int) interfaces.size() > maxInterfaceRecords)
    {
        interfaces.clear();
        return InterfaceQuery::queryFailed;
    }

    return InterfaceQuery::ok;
}

//==============================================================================
std::optional<juce::String> narrowNameToString (const std::string& bytes)
{
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return std::nullopt;

    return juce::String (juce::CharPointer_UTF8 (bytes.data()), bytes.size());
}

juce::StringArray commandLineArguments (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return arguments;
}

juce::String toFileNameUpperCase (const juce::String& text)
{
    // The C locale upper-cases ASCII only; the Unicode one is built into the
    // C library, so it is there whatever locales are installed.
    static const auto unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    if (unicode == (locale_t) 0)
        return text.toUpperCase();

    juce::String upper;
    upper.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        upper << juce::String::charToString ((juce::juce_wchar) towupper_l ((wint_t) p.getAndAdvance(), unicode));
    return upper;
}

//==============================================================================
void shutdownSocket (int handle)
{
    if (handle >= 0)
        shutdown (handle, SHUT_RDWR);
}

bool peerHasLeft (int handle)
{
    if (handle < 0)
        return true;

    pollfd entry { handle, POLLIN, 0 };
    if (poll (&entry, 1, 0) <= 0)
        return false;

    char byte = 0;
    const auto peeked = recv (handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void ignoreBrokenPipe()
{
    signal (SIGPIPE, SIG_IGN);
}

namespace
{
std::atomic<bool> interrupted { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

extern "C" void onInterruptSignal (int) { interrupted.store (true); }
} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}

bool wasInterrupted() { return interrupted.load(); }

void interruptHandled()
{
    // Nothing waits here: a signal handler never holds the process back.
}

bool standardOutputIsLiveTerminal()
{
    const auto* terminal = std::getenv ("TERM");
    return isatty (STDOUT_FILENO) == 1 && terminal != nullptr && std::strcmp (terminal, "dumb") != 0;
}

void allowAnyProcessToSetForeground()
{
    // No such permission exists here: any process may raise its own window.
}

//==============================================================================
// The pause waits on a timer descriptor, which expires on the kernel's
// high-resolution clock without the sleeping calls' timer slack, beside an
// event descriptor that a cancel makes readable for good.

namespace
{
// A sleeper wakes some tens of microseconds after its timer expires (more on
// a busy or virtual machine): the pause sleeps until this long before its end
// and spends the rest awake, watching the clock.
constexpr int wakeUpMarginUs = 60;
} // namespace

struct PrecisePause::Timer
{
    int timerFd = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC);
    int cancelFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    // Set by cancel() beside the event, for the awake end of a pause.
    std::atomic<bool> cancelled { false };

    ~Timer()
    {
        for (auto fd : { timerFd, cancelFd })
            if (fd >= 0)
                close (fd);
    }

    bool isCancelled() const
    {
        pollfd entry { cancelFd, POLLIN, 0 };
        return poll (&entry, 1, 0) > 0;
    }

    bool waitWithTimer (int microseconds)
    {
        itimerspec expiry {};
        expiry.it_value.tv_sec = microseconds / 1000000;
        expiry.it_value.tv_nsec = (long) (microseconds % 1000000) * 1000;

        if (timerfd_settime (timerFd, 0, &expiry, nullptr) != 0)
            return waitWithPoll (microseconds);

        pollfd entries[] = { { cancelFd, POLLIN, 0 }, { timerFd, POLLIN, 0 } };

        for (;;)
        {
            if (poll (entries, 2, -1) < 0 && errno != EINTR)
                return waitWithPoll (microseconds);

            if ((entries[0].revents & POLLIN) != 0)
                return false;

            if ((entries[1].revents & POLLIN) != 0)
            {
                uint64_t expirations = 0;
                juce::ignoreUnused (read (timerFd, &expirations, sizeof (expirations)));
                return true;
            }
        }
    }

    // Whole milliseconds, rounded up: never shorter than asked.
    bool waitWithPoll (int microseconds)
    {
        pollfd entry { cancelFd, POLLIN, 0 };
        return poll (&entry, 1, (microseconds + 999) / 1000) == 0;
    }
};

PrecisePause::PrecisePause() : timer (std::make_unique<Timer>()) {}

PrecisePause::~PrecisePause() = default;

bool PrecisePause::pause (int microseconds)
{
    if (timer->cancelFd < 0)
    {
        juce::Thread::sleep ((microseconds + 999) / 1000);
        return true;
    }

    if (microseconds <= 0)
        return ! timer->isCancelled();

    if (timer->timerFd < 0)
        return timer->waitWithPoll (microseconds);

    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds (microseconds);

    if (microseconds > wakeUpMarginUs && ! timer->waitWithTimer (microseconds - wakeUpMarginUs))
        return false;

    while (std::chrono::steady_clock::now() < end)
        if (timer->cancelled.load (std::memory_order_relaxed))
            return false;

    return ! timer->cancelled.load (std::memory_order_relaxed);
}

void PrecisePause::cancel()
{
    timer->cancelled.store (true, std::memory_order_relaxed);

    if (timer->cancelFd >= 0)
        eventfd_write (timer->cancelFd, 1);
}

bool PrecisePause::isPrecise() const noexcept { return timer->timerFd >= 0 && timer->cancelFd >= 0; }

//==============================================================================
// Many connections on one thread: an epoll set that holds, besides the
// watched sockets, a timer descriptor for the deadline and an event
// descriptor for wake-ups.

bool stopBlockingOnSocket (int handle)
{
    const auto flags = fcntl (handle, F_GETFL);
    return flags >= 0 && fcntl (handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

int sendWithoutWaiting (int handle, const void* data, int numBytes)
{
    for (;;)
    {
        const auto taken = send (handle, data, (size_t) numBytes, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (taken > 0)
            return (int) taken;

        if (taken < 0 && errno == EINTR)
            continue;

        if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS))
            return 0;

        // Nothing taken of something offered is a connection that cannot go on.
        return numBytes == 0 && taken == 0 ? 0 : -1;
    }
}

namespace
{
// The keys of the poller's own descriptors, beyond any socket's.
constexpr uint64_t timerKey = ~(uint64_t) 0;
constexpr uint64_t wakeKey = timerKey - 1;
constexpr int eventsPerWait = 64;
} // namespace

struct SocketPoller::State
{
    int epollFd = epoll_create1 (EPOLL_CLOEXEC);
    int timerFd = timerfd_create (CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    int wakeFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool usable = false;

    State()
    {
        usable = epollFd >= 0 && timerFd >= 0 && wakeFd >= 0 && add (timerFd, timerKey, EPOLLIN)
                 && add (wakeFd, wakeKey, EPOLLIN);
    }

    ~State()
    {
        for (auto fd : { epollFd, timerFd, wakeFd })
            if (fd >= 0)
                close (fd);
    }

    bool add (int fd, uint64_t key, uint32_t events)
    {
        epoll_event entry {};
        entry.events = events;
        entry.data.u64 = key;
        return epoll_ctl (epollFd, EPOLL_CTL_ADD, fd, &entry) == 0;
    }

    void arm (juce::int64 microseconds)
    {
        itimerspec expiry {};
        const auto nanoseconds = microseconds * 1000;
        expiry.it_value.tv_sec = (time_t) (nanoseconds / 1000000000);
        expiry.it_value.tv_nsec = (long) (nanoseconds % 1000000000);
        timerfd_settime (timerFd, 0, &expiry, nullptr);
    }

    void disarm()
    {
        itimerspec never {};
        timerfd_settime (timerFd, 0, &never, nullptr);
    }

    static void drain (int fd)
    {
        uint64_t count = 0;
        juce::ignoreUnused (read (fd, &count, sizeof (count)));
    }
};

SocketPoller::SocketPoller() : state (std::make_unique<State>()) {}

SocketPoller::~SocketPoller() = default;

bool SocketPoller::isUsable() const noexcept { return state->usable; }

bool SocketPoller::watch (int handle, uint64_t key)
{
    // Errors and hang-ups are always reported beside room to send.
    return state->add (handle, key, EPOLLOUT);
}

void SocketPoller::unwatch (int handle)
{
    epoll_event ignored {};
    epoll_ctl (state->epollFd, EPOLL_CTL_DEL, handle, &ignored);
}

void SocketPoller::wait (juce::int64 timeoutMicroseconds, Keys& ready)
{
    ready.clear();

    if (timeoutMicroseconds > 0)
        state->arm (timeoutMicroseconds);
    else if (timeoutMicroseconds < 0)
        state->disarm();

    epoll_event events[eventsPerWait];
    const auto count = epoll_wait (state->epollFd, events, eventsPerWait, timeoutMicroseconds == 0 ? 0 : -1);

    for (int i = 0; i < count; ++i)
    {
        const auto key = events[i].data.u64;

        if (key == timerKey)
            State::drain (state->timerFd);
        else if (key == wakeKey)
            State::drain (state->wakeFd);
        else
            ready.push_back (key);
    }
}

void SocketPoller::wake() { eventfd_write (state->wakeFd, 1); }

//==============================================================================
// Measurements

double processCpuSeconds()
{
    rusage usage {};
    if (getrusage (RUSAGE_SELF, &usage) != 0)
        return 0;

    auto seconds = [] (const timeval& time) { return (double) time.tv_sec + (double) time.tv_usec / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

juce::int64 residentBytes()
{
    // The second field of statm: resident pages.
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), true);
    if (fields.size() < 2)
        return 0;

    return fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE);
}

// Files

bool canCreateFilesIn (const juce::File& folder)
{
    // The kernel's own check sees the access rights, access lists and
    // read-only mounts, without leaving anything behind.
    return folder.isDirectory() && access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
}

namespace
{
// mkdtemp creates the folder with mode 0700 under a name nobody held.
juce::File makeFolderIn (const juce::File& base, const juce::String& namePrefix)
{
    auto path = base.getChildFile (namePrefix + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (path.data()) == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (path.c_str()));
}
} // namespace

juce::File createPrivateFolder (const juce::String& namePrefix)
{
    const juce::File system ("/tmp");
    const auto configured = juce::String::fromUTF8 (std::getenv ("TMPDIR"));

    if (! juce::File::isAbsolutePath (configured))
        return makeFolderIn (system, namePrefix);

    // A TMPDIR that names no usable folder (removed, or left from another
    // machine) gives way to the system's own, as it does for most programs:
    // the folder is private wherever it lies.
    if (const auto made = makeFolderIn (juce::File (configured), namePrefix); made != juce::File())
        return made;

    return makeFolderIn (system, namePrefix);
}

//==============================================================================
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

//==============================================================================
// Typeface mapping. The framework finds typefaces here by their exact family
// names and knows nothing of fontconfig's aliases: asking it for one that is
// not installed leaves text invisible.

namespace
{
struct TypefaceSubstitutes
{
    const char* requested;
    std::initializer_list<const char*> candidates;
};

const std::initializer_list<const char*> japaneseSans { "IPAGothic", "IPAPGothic",  "IPAexGothic",
                                                        "VL Gothic", "TakaoGothic", "Droid Sans Fallback" };

const std::initializer_list<const char*> latinSans { "Liberation Sans", "Arimo",    "DejaVu Sans",
                                                     "Nimbus Sans",     "FreeSans", "Noto Sans" };

const TypefaceSubstitutes substitutes[] = {
    { japaneseUiTypeface, japaneseSans },
    { "Arial", latinSans },
};

const juce::StringArray& installedTypefaceNames()
{
    static const juce::StringArray names = juce::Font::findAllTypefaceNames();
    return names;
}

juce::String findInstalled (const juce::String& name)
{
    const auto& installed = installedTypefaceNames();
    const auto index = installed.indexOf (name, true);
    return index >= 0 ? installed[index] : juce::String();
}

juce::String firstInstalled (std::initializer_list<const char*> candidates)
{
    for (auto* candidate : candidates)
        if (auto name = findInstalled (candidate); name.isNotEmpty())
            return name;

    return {};
}

bool isFrameworkPlaceholder (const juce::String& name)
{
    return name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName()
           || name == juce::Font::getDefaultMonospacedFontName();
}

juce::String anyInstalledSans()
{
    if (auto name = firstInstalled (latinSans); name.isNotEmpty())
        return name;

    if (auto name = firstInstalled (japaneseSans); name.isNotEmpty())
        return name;

    const auto& installed = installedTypefaceNames();
    return installed.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : installed[0];
}
} // namespace

juce::String resolveTypefaceName (const juce::String& requestedName)
{
    if (isFrameworkPlaceholder (requestedName))
        return requestedName;

    if (auto name = findInstalled (requestedName); name.isNotEmpty())
        return name;

    for (const auto& substitute : substitutes)
        if (requestedName.equalsIgnoreCase (substitute.requested))
            if (auto name = firstInstalled (substitute.candidates); name.isNotEmpty())
                return name;

    return anyInstalledSans();
}

juce::StringArray typefaceCandidates (const juce::String& requestedName)
{
    juce::StringArray candidates { resolveTypefaceName (requestedName) };

    if (isFrameworkPlaceholder (requestedName))
        return candidates;

    for (const auto& substitute : substitutes)
        if (requestedName.equalsIgnoreCase (substitute.requested))
            for (auto* candidate : substitute.candidates)
                if (auto name = findInstalled (candidate); name.isNotEmpty())
                    candidates.addIfNotAlreadyThere (name);

    for (const auto* family : { &latinSans, &japaneseSans })
        for (auto* candidate : *family)
            if (auto name = findInstalled (candidate); name.isNotEmpty())
                candidates.addIfNotAlreadyThere (name);

    return candidates;
}

//==============================================================================
// Repainting: the framework repaints its windows here by itself.

bool needsRepaintNudge()
{
    return false;
}

//==============================================================================
// Message loop

// The framework's loop sleeps in poll() until a round dispatches something,
// and only then looks at its quit flag. It tells whether a round dispatched
// anything from a list that it keeps in a member, and a modal loop run inside
// one of the round's callbacks (a synchronous message box) clears and refills
// that same list. After such a box the round can report "nothing dispatched"
// although the callback went on to take in the quit message: the flag is set,
// the byte that announced the message is read, and the loop sleeps on with
// nothing left to wake it. A descriptor of our own, readable from the start,
// gives the loop one more round that does dispatch.
void wakeMessageLoopAfterQuit()
{
    const auto descriptor = eventfd (1, EFD_CLOEXEC | EFD_NONBLOCK);

    if (descriptor < 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (descriptor,
                                              [] (int readyDescriptor)
                                              {
                                                  // The loop holds its own copy of this callback while it runs.
                                                  juce::LinuxEventLoop::unregisterFdCallback (readyDescriptor);
                                                  close (readyDescriptor);
                                              });
}

// The framework loads the X libraries itself and unloads them at shutdown,
// before the leak check at exit: what their globals still point to is then
// out of the check's sight and reported as leaked. Libraries that stay loaded
// keep the report to real leaks.
void prepareForLeakCheck()
{
    for (const auto* name :
         { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
        dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace platform
