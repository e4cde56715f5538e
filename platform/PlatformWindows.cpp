#include "platform/Platform.h"

// Windows Sockets 2 must come before windows.h, which would bring in the
// first version of the sockets interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <psapi.h>

#include <sddl.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace platform
{
namespace
{
constexpr WORD winsockVersion2_0 = MAKEWORD (2, 0);

// The primary language of the Japanese row of the text tables, as the locale
// strings of the enumeration end with it.
constexpr const char* japanesePrimaryLanguageHex = "11";

// The enumeration callback has no context argument, so it reports here; it
// runs synchronously inside EnumSystemLocalesA on the enumerating thread.
thread_local bool japaneseLocaleSeen = false;

bool endsWithJapanesePrimaryLanguage (const char* localeIdentifier)
{
    const auto length = std::strlen (localeIdentifier);
    return length >= 2 && _stricmp (localeIdentifier + length - 2, japanesePrimaryLanguageHex) == 0;
}

BOOL CALLBACK onSystemLocale (LPSTR localeIdentifier)
{
    if (localeIdentifier == nullptr)
        return FALSE;

    if (endsWithJapanesePrimaryLanguage (localeIdentifier))
        japaneseLocaleSeen = true;

    return TRUE;
}

// Dotted text written by hand, for the one case where the Windows Sockets
// formatter gives nothing back.
juce::String formatIpv4ByHand (uint32_t address)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (&address);
    return juce::String (bytes[0]) + "." + juce::String (bytes[1]) + "." + juce::String (bytes[2]) + "."
           + juce::String (bytes[3]);
}

// Keeps Windows Sockets started for the lifetime of one query and balances
// every successful WSAStartup with its WSACleanup, whichever way the query
// ends.
class WinsockSession
{
public:
    WinsockSession()
    {
        WSADATA data {};
        started = WSAStartup (winsockVersion2_0, &data) == 0;
    }

    ~WinsockSession()
    {
        if (started)
            WSACleanup();
    }

private:
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinsockSession)
};

// A datagram socket that exists only to ask the stack about its interfaces.
class QuerySocket
{
public:
    QuerySocket() : handle (WSASocketA (AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED)) {}

    ~QuerySocket()
    {
        if (isOpen())
            closesocket (handle);
    }

    bool isOpen() const { return handle != INVALID_SOCKET; }
    SOCKET get() const { return handle; }

private:
    SOCKET handle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuerySocket)
};

static_assert (sizeof (INTERFACE_INFO) == 76, "an interface record is 76 bytes");
static_assert (sizeof (INTERFACE_INFO) * maxInterfaceRecords == 1520, "the list buffer holds 20 records");
} // namespace

//==============================================================================
uint16_t getUserUiLanguageId() { return (uint16_t) GetUserDefaultLangID(); }

bool isJapaneseLocaleInstalled()
{
    japaneseLocaleSeen = false;
    EnumSystemLocalesA (onSystemLocale, LCID_INSTALLED);
    return japaneseLocaleSeen;
}

//==============================================================================
uint32_t parseIpv4 (const char* dotted)
{
    if (dotted == nullptr)
        return INADDR_NONE;

    return (uint32_t) inet_addr (dotted);
}

juce::String formatIpv4 (uint32_t address)
{
    in_addr value {};
    value.s_addr = address;

    // inet_ntoa's buffer belongs to the calling thread and lasts until its
    // next Windows Sockets call: copy it at once.
    if (const auto* text = inet_ntoa (value))
        return juce::String (text);

    return formatIpv4ByHand (address);
}

uint32_t hostToNetwork32 (uint32_t value) { return htonl (value); }

uint16_t hostToNetwork16 (uint16_t value) { return htons (value); }

InterfaceQuery listIpv4Interfaces (std::vector<InterfaceAddress>& interfaces)
{
    interfaces.clear();

    // A failed start-up shows itself as a socket that cannot be created. The
    // socket is declared last so that it closes before the session ends.
    WinsockSession session;
    QuerySocket probe;

    if (! probe.isOpen())
        return InterfaceQuery::cannotOpen;

    // One call into a buffer of exactly maxInterfaceRecords records: a longer
    // list does not fit, and the stack reports that as a failure.
    INTERFACE_INFO records[maxInterfaceRecords] {};
    DWORD bytesWritten = 0;

    if (WSAIoctl (probe.get(), SIO_GET_INTERFACE_LIST, nullptr, 0, records, sizeof (records), &bytesWritten, nullptr,
                  nullptr)
        == SOCKET_ERROR)
        return InterfaceQuery::queryFailed;

    const auto count = juce::jmin ((size_t) bytesWritten / sizeof (INTERFACE_INFO), (size_t) maxInterfaceRecords);

    for (size_t i = 0; i < count; ++i)
    {
        InterfaceAddress entry;
        entry.address = records[i].iiAddress.AddressIn.sin_addr.s_addr;
        entry.netmask = records[i].iiNetmask.AddressIn.sin_addr.s_addr;
        interfaces.push_back (entry);
    }

    return InterfaceQuery::ok;
}

//==============================================================================
std::optional<juce::String> narrowNameToString (const std::string& bytes)
{
    if (bytes.empty())
        return juce::String();

    const auto length = (int) bytes.size();
    const auto wideLength = MultiByteToWideChar (CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);

    if (wideLength <= 0)
        return std::nullopt;

    std::wstring wide ((size_t) wideLength, L'\0');
    MultiByteToWideChar (CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), wideLength);
    return juce::String (wide.c_str());
}

juce::StringArray commandLineArguments (int argc, char** argv)
{
    juce::StringArray arguments;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (wide[i]));
        LocalFree (wide);
    }

    // Both split the command line by the same rules; should they ever
    // disagree, argv is what the program was given.
    if (arguments.size() == argc - 1)
        return arguments;

    arguments.clear();
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (argv[i]));
    return arguments;
}

juce::String toFileNameUpperCase (const juce::String& text)
{
    if (text.isEmpty())
        return text;

    // The invariant locale maps one to one, as NTFS's own table does.
    const auto* wide = text.toWideCharPointer();
    const auto length = (int) wcslen (wide);
    std::wstring upper ((size_t) length, L'\0');
    if (LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide, length, upper.data(), length, nullptr, nullptr, 0)
        != length)
        return text.toUpperCase();

    return juce::String (upper.c_str());
}

//==============================================================================
void shutdownSocket (int handle)
{
    if (handle == (int) INVALID_SOCKET)
        return;

    // A listening socket refuses this here and keeps its accept waiting: the
    // listener waits for connections in short slices instead.
    shutdown ((SOCKET) handle, SD_BOTH);

    // Shutting down does not end a send already blocked on a full buffer (a
    // mixer that stopped reading); cancelling the socket's pending I/O, from
    // whichever thread it came, does: that send fails.
    CancelIoEx ((HANDLE) (SOCKET) handle, nullptr);
}

bool peerHasLeft (int handle)
{
    if (handle == (int) INVALID_SOCKET)
        return true;

    const auto socket = (SOCKET) handle;
    fd_set readable;
    FD_ZERO (&readable);
    FD_SET (socket, &readable);
    timeval noWait {};

    if (select (0, &readable, nullptr, nullptr, &noWait) <= 0)
        return false;

    // Readable, so the peek returns at once: no data means the peer closed,
    // an error that it reset the connection.
    char byte = 0;
    const auto peeked = recv (socket, &byte, 1, MSG_PEEK);
    return peeked == 0 || (peeked == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

void ignoreBrokenPipe()
{
    // Nothing to do: Windows has no SIGPIPE; a send to a closed peer fails
    // with an error code.
}

namespace
{
std::atomic<bool> interrupted { false };

// Set once the program has cleaned up; a console window that closes waits for
// it, because the system ends the process as soon as the handler returns.
HANDLE cleanedUp = nullptr;

// Windows gives a closing console's handler five seconds before it ends the
// process regardless.
constexpr DWORD closeGraceMs = 4000;

BOOL WINAPI onConsoleEvent (DWORD event)
{
    interrupted.store (true);

    const auto processEndsOnReturn =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;

    if (processEndsOnReturn && cleanedUp != nullptr)
        WaitForSingleObject (cleanedUp, closeGraceMs);

    return TRUE;
}
} // namespace

void catchInterrupts()
{
    if (cleanedUp == nullptr)
        cleanedUp = CreateEventW (nullptr, TRUE, FALSE, nullptr);

    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

bool wasInterrupted() { return interrupted.load(); }

void interruptHandled()
{
    if (cleanedUp != nullptr)
        SetEvent (cleanedUp);
}

bool standardOutputIsLiveTerminal()
{
    const auto output = GetStdHandle (STD_OUTPUT_HANDLE);
    DWORD mode = 0;

    if (output == INVALID_HANDLE_VALUE || output == nullptr || ! GetConsoleMode (output, &mode))
        return false;

    return SetConsoleMode (output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void allowAnyProcessToSetForeground() { AllowSetForegroundWindow (ASFW_ANY); }

//==============================================================================
// The pause waits on a high-resolution waitable timer (Windows 10 1803 and
// later), beside an event that a cancel sets for good. Where the system has
// no such timer, it waits on the event alone with a time-out in whole
// milliseconds, which ends on a tick of the system timer. Under Wine every
// wait on an object goes through the wineserver, which counts in whole
// milliseconds, while a plain delay is a sleep of the process itself, precise
// to the microsecond: there the pause delays in slices and looks at a cancel
// flag between them.

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace
{
// Only Wine's ntdll exports its version function.
bool isRunningUnderWine()
{
    static const bool underWine = []
    {
        const auto ntdll = GetModuleHandleA ("ntdll.dll");
        return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
    }();

    return underWine;
}

using DelayExecution = LONG (NTAPI*) (BOOLEAN alertable, PLARGE_INTEGER interval);

DelayExecution processDelayUnderWine()
{
    if (! isRunningUnderWine())
        return nullptr;

    const auto address = GetProcAddress (GetModuleHandleA ("ntdll.dll"), "NtDelayExecution");
    return reinterpret_cast<DelayExecution> (reinterpret_cast<void (*)()> (address));
}

// The longest delay between two looks at the cancel flag.
constexpr int delaySliceUs = 1000;
} // namespace

struct PrecisePause::Timer
{
    HANDLE timer = CreateWaitableTimerExW (nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    HANDLE cancelled = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    DelayExecution delay = processDelayUnderWine();
    std::atomic<bool> cancelFlag { false };

    ~Timer()
    {
        for (auto handle : { timer, cancelled })
            if (handle != nullptr)
                CloseHandle (handle);
    }

    bool delayInSlices (int microseconds)
    {
        auto left = juce::jmax (0, microseconds);

        do
        {
            if (cancelFlag.load (std::memory_order_relaxed))
                return false;

            const auto slice = juce::jmin (left, delaySliceUs);
            LARGE_INTEGER interval {};
            interval.QuadPart = -10LL * slice; // relative, in units of 100 ns
            delay (FALSE, &interval);
            left -= slice;
        } while (left > 0);

        return ! cancelFlag.load (std::memory_order_relaxed);
    }
};

PrecisePause::PrecisePause() : timer (std::make_unique<Timer>()) {}

PrecisePause::~PrecisePause() = default;

bool PrecisePause::pause (int microseconds)
{
    if (timer->delay != nullptr)
        return timer->delayInSlices (microseconds);

    if (timer->cancelled == nullptr)
    {
        Sleep ((DWORD) (microseconds + 999) / 1000);
        return true;
    }

    LARGE_INTEGER due {};
    due.QuadPart = -10LL * juce::jmax (0, microseconds); // relative, in units of 100 ns

    if (timer->timer == nullptr || ! SetWaitableTimer (timer->timer, &due, 0, nullptr, nullptr, FALSE))
        return WaitForSingleObject (timer->cancelled, (DWORD) (juce::jmax (0, microseconds) + 999) / 1000)
               == WAIT_TIMEOUT;

    const HANDLE handles[] = { timer->cancelled, timer->timer };
    return WaitForMultipleObjects (2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

void PrecisePause::cancel()
{
    timer->cancelFlag.store (true, std::memory_order_relaxed);

    if (timer->cancelled != nullptr)
        SetEvent (timer->cancelled);
}

bool PrecisePause::isPrecise() const noexcept
{
    return timer->delay != nullptr || (timer->timer != nullptr && timer->cancelled != nullptr);
}

//==============================================================================
// Many connections on one thread: WSAPoll tells which watched sockets have
// room or have failed; an event that the watched sockets signal (room after a
// send found none, or a close), a high-resolution waitable timer and a wake-up
// event end the wait. Under Wine, where waits on objects count in whole
// milliseconds, a finite wait delays in slices instead and polls between them.

bool stopBlockingOnSocket (int handle)
{
    u_long nonBlocking = 1;
    return ioctlsocket ((SOCKET) handle, FIONBIO, &nonBlocking) == 0;
}

int sendWithoutWaiting (int handle, const void* data, int numBytes)
{
    const auto taken = send ((SOCKET) handle, static_cast<const char*> (data), numBytes, 0);

    if (taken > 0)
        return taken;

    if (taken == SOCKET_ERROR)
    {
        const auto error = WSAGetLastError();
        return error == WSAEWOULDBLOCK || error == WSAENOBUFS ? 0 : -1;
    }

    // Nothing taken of something offered is a connection that cannot go on.
    return numBytes == 0 ? 0 : -1;
}

struct SocketPoller::State
{
    std::vector<WSAPOLLFD> sockets;
    std::vector<uint64_t> keys;
    WSAEVENT socketEvent = WSACreateEvent();
    HANDLE wakeEvent = CreateEventW (nullptr, FALSE, FALSE, nullptr);
    HANDLE timer = createTimer();
    DelayExecution delay = processDelayUnderWine();
    std::atomic<bool> woken { false };

    ~State()
    {
        if (socketEvent != WSA_INVALID_EVENT)
            WSACloseEvent (socketEvent);

        for (auto handle : { wakeEvent, timer })
            if (handle != nullptr)
                CloseHandle (handle);
    }

    static HANDLE createTimer()
    {
        if (auto precise = CreateWaitableTimerExW (nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
            return precise;

        return CreateWaitableTimerExW (nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }

    void collect (Keys& ready)
    {
        if (sockets.empty() || WSAPoll (sockets.data(), (ULONG) sockets.size(), 0) <= 0)
            return;

        for (size_t i = 0; i < sockets.size(); ++i)
            if (sockets[i].revents != 0)
                ready.push_back (keys[i]);
    }

    void waitForObjects (juce::int64 timeoutMicroseconds)
    {
        HANDLE handles[] = { wakeEvent, socketEvent, timer };
        DWORD count = 2;
        DWORD milliseconds = INFINITE;

        if (timeoutMicroseconds >= 0)
        {
            LARGE_INTEGER due {};
            due.QuadPart = -timeoutMicroseconds * 10;

            if (timer != nullptr && SetWaitableTimer (timer, &due, 0, nullptr, nullptr, FALSE))
                count = 3;
            else
                milliseconds = (DWORD) ((timeoutMicroseconds + 999) / 1000);
        }

        WaitForMultipleObjects (count, handles, FALSE, milliseconds);
    }

    void delayInSlices (juce::int64 timeoutMicroseconds, Keys& ready)
    {
        const auto end = juce::Time::getHighResolutionTicks()
                         + juce::Time::secondsToHighResolutionTicks ((double) timeoutMicroseconds / 1e6);

        for (;;)
        {
            const auto left = juce::Time::highResolutionTicksToSeconds (end - juce::Time::getHighResolutionTicks());
            if (left <= 0)
                return;

            LARGE_INTEGER interval {};
            interval.QuadPart = -(LONGLONG) (juce::jmin (left, delaySliceUs / 1e6) * 1e7);
            delay (FALSE, &interval);

            if (woken.exchange (false))
                return;

            collect (ready);
            if (! ready.empty())
                return;
        }
    }
};

SocketPoller::SocketPoller() : state (std::make_unique<State>()) {}

SocketPoller::~SocketPoller() = default;

bool SocketPoller::isUsable() const noexcept
{
    return state->socketEvent != WSA_INVALID_EVENT && state->wakeEvent != nullptr;
}

bool SocketPoller::watch (int handle, uint64_t key)
{
    // Signals the event when room comes back after a send that found none,
    // and on a close; errors are reported beside room by WSAPoll.
    if (WSAEventSelect ((SOCKET) handle, state->socketEvent, FD_WRITE | FD_CLOSE) != 0)
        return false;

    state->sockets.push_back ({ (SOCKET) handle, POLLWRNORM, 0 });
    state->keys.push_back (key);
    return true;
}

void SocketPoller::unwatch (int handle)
{
    for (size_t i = 0; i < state->sockets.size(); ++i)
    {
        if (state->sockets[i].fd != (SOCKET) handle)
            continue;

        WSAEventSelect ((SOCKET) handle, nullptr, 0);
        state->sockets.erase (state->sockets.begin() + (std::ptrdiff_t) i);
        state->keys.erase (state->keys.begin() + (std::ptrdiff_t) i);
        return;
    }
}

void SocketPoller::wait (juce::int64 timeoutMicroseconds, Keys& ready)
{
    ready.clear();

    // Reset before looking, so that room that comes after the look still
    // ends the wait below.
    WSAResetEvent (state->socketEvent);
    state->collect (ready);

    if (! ready.empty() || state->woken.exchange (false) || timeoutMicroseconds == 0)
        return;

    if (state->delay != nullptr && timeoutMicroseconds > 0)
    {
        state->delayInSlices (timeoutMicroseconds, ready);
        return;
    }

    state->waitForObjects (timeoutMicroseconds);
    state->woken.store (false);
    state->collect (ready);
}

void SocketPoller::wake()
{
    state->woken.store (true);
    SetEvent (state->wakeEvent);
}

//==============================================================================
// Measurements

double processCpuSeconds()
{
    FILETIME created {}, exited {}, kernel {}, user {};
    if (! GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;

    auto seconds = [] (const FILETIME& time)
    { return (double) (((uint64_t) time.dwHighDateTime << 32) | time.dwLowDateTime) / 1e7; };
    return seconds (kernel) + seconds (user);
}

juce::int64 residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters {};
    if (! K32GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)))
        return 0;

    return (juce::int64) counters.WorkingSetSize;
}

// Files

namespace
{
juce::String randomSuffix() { return juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()); }

// The text form of the security identifier of the user this process runs as.
juce::String currentUserSid()
{
    HANDLE token = nullptr;
    if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};

    juce::String sid;
    DWORD size = 0;
    GetTokenInformation (token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user (size);
    LPWSTR text = nullptr;

    if (size > 0 && GetTokenInformation (token, TokenUser, user.data(), size, &size)
        && ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (user.data())->User.Sid, &text))
    {
        sid = juce::String (text);
        LocalFree (text);
    }

    CloseHandle (token);
    return sid;
}

// A security descriptor that lets the current user do anything and nobody
// else anything: a protected access list (nothing inherited from the parent
// folder) with one entry, passed on to everything created inside.
class UserOnlyDescriptor
{
public:
    UserOnlyDescriptor()
    {
        if (const auto sid = currentUserSid(); sid.isNotEmpty())
            ConvertStringSecurityDescriptorToSecurityDescriptorW (("D:P(A;OICI;FA;;;" + sid + ")").toWideCharPointer(),
                                                                  SDDL_REVISION_1, &descriptor, nullptr);
    }

    ~UserOnlyDescriptor()
    {
        if (descriptor != nullptr)
            LocalFree (descriptor);
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (UserOnlyDescriptor)
};
} // namespace

bool canCreateFilesIn (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // Windows has no question that covers access lists, read-only media and
    // shares alike: a file that deletes itself on closing answers it.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto probe = folder.getChildFile ("~probe-" + randomSuffix() + ".tmp");
        const auto handle = CreateFileW (probe.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                         nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            CloseHandle (handle);
            return true;
        }

        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }

    return false;
}

juce::File createPrivateFolder (const juce::String& namePrefix)
{
    const UserOnlyDescriptor userOnly;
    if (userOnly.descriptor == nullptr)
        return {};

    wchar_t temporary[MAX_PATH + 1] = {};
    const auto length = GetTempPathW (MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH)
        return {};

    const auto base = juce::File (juce::String (temporary));
    SECURITY_ATTRIBUTES attributes { sizeof (attributes), userOnly.descriptor, FALSE };

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto folder = base.getChildFile (namePrefix + "-" + randomSuffix());

        if (CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), &attributes))
            return folder;

        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }

    return {};
}

//==============================================================================
// Single instance. On Windows the framework itself tells the running instance
// about a second start (anotherInstanceStarted), so no channel of our own is
// needed and these do nothing.

void listenForOtherInstances (const juce::String&, std::function<void()>) {}

bool notifyRunningInstance (const juce::String&) { return false; }

void stopListeningForOtherInstances() {}

//==============================================================================
juce::String resolveTypefaceName (const juce::String& requestedName)
{
    // The texts name Windows typefaces, which Windows has installed.
    return requestedName;
}

juce::StringArray typefaceCandidates (const juce::String& requestedName)
{
    // Where the Japanese face the texts name is missing (an English Windows
    // may lack it), the Japanese user-interface faces of later Windows
    // versions may be there.
    // A family that is not installed is mapped by the system to a font of its
    // own locale, which the caller judges like any other.
    juce::StringArray candidates { resolveTypefaceName (requestedName) };

    if (requestedName.equalsIgnoreCase (japaneseUiTypeface))
        candidates.addArray ({ "Yu Gothic UI", "Meiryo UI", "Meiryo", "MS Gothic" });

    return candidates;
}

//==============================================================================
// Real Windows repaints by itself and needs no nudge.
bool needsRepaintNudge() { return isRunningUnderWine(); }

//==============================================================================
// Message loop

// The framework's Windows loop wakes for its quit message by itself.
void wakeMessageLoopAfterQuit() {}

void prepareForLeakCheck() {}

} // namespace platform
