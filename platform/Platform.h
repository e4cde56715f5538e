#pragma once

// What the program needs of the operating system, behind one header.
// PlatformPosix.cpp and PlatformWindows.cpp implement it; nothing outside
// platform/ includes an operating-system header.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

namespace platform
{
//==============================================================================
// Language

// The user's user-interface language as a Windows language identifier
// (primary language in the low byte: 0x09 English, 0x11 Japanese).
uint16_t getUserUiLanguageId();

// True when the system offers a Japanese locale that can actually be used.
bool isJapaneseLocaleInstalled();

//==============================================================================
// IPv4 addresses. Addresses are 32-bit values in network byte order, as they
// travel on the wire.

// Dotted-decimal text to address; 0xFFFFFFFF for text that is not an address.
uint32_t parseIpv4 (const char* dotted);

// Address to dotted-decimal text without leading zeros ("192.168.1.5").
juce::String formatIpv4 (uint32_t address);

// True for a text of one or more of the digits 0 to 9 and nothing else: the
// numbers the command line, the environment and dotted addresses carry.
inline bool isDigitsOnly (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

uint32_t hostToNetwork32 (uint32_t value);
uint16_t hostToNetwork16 (uint16_t value);

struct InterfaceAddress
{
    uint32_t address = 0; // network byte order
    uint32_t netmask = 0; // network byte order
};

enum class InterfaceQuery
{
    ok,
    cannotOpen,  // the query could not be set up
    queryFailed  // the query itself failed, or the list was too long for it
};

// The configured IPv4 interfaces in the platform's own order, loopback
// included. The list holds at most maxInterfaceRecords entries; a longer one
// is a failed query.
constexpr int maxInterfaceRecords = 20;
InterfaceQuery listIpv4Interfaces (std::vector<InterfaceAddress>& interfaces);

//==============================================================================
// Text

// A name as narrow programs of this system store it (an archive's entry
// names), read as text: through the system's default code page on Windows,
// as UTF-8 elsewhere. Nothing for bytes that are not valid there.
std::optional<juce::String> narrowNameToString (const std::string& bytes);

// The program's arguments after its own name, as text: on Windows from the
// wide command line (argv holds them in the code page and loses what that
// cannot show, a Japanese folder name on an English system), elsewhere argv
// read as UTF-8.
juce::StringArray commandLineArguments (int argc, char** argv);

// The text with its letters in upper case as file systems that ignore case
// compare names (simple one-to-one mappings, beyond ASCII: "é" and "É"
// name one file on NTFS), whatever the user's locale.
juce::String toFileNameUpperCase (const juce::String& text);

//==============================================================================
// Sockets

// Ends, now and for later calls, every blocking call that any thread makes on
// the socket (a send, a receive, a wait for a connection where the system
// wakes it this way) without closing the socket: its number stays taken until
// the owner closes it once no thread can use it any more, so no thread ever
// reaches another socket that received the same number.
void shutdownSocket (int handle);

// True when the peer of a connected socket has closed or reset it and sent
// nothing before: the socket is readable but holds no data, or reports an
// error. Never blocks.
bool peerHasLeft (int handle);

//==============================================================================
// Process

// Writing to a peer that has gone away must fail with an error, not end the
// process.
void ignoreBrokenPipe();

// Ctrl-C, a termination request, a terminal that goes away, and on Windows a
// console window that is closed: from now on these only set a flag that
// wasInterrupted() reads, so that the program can clean up and end by itself.
void catchInterrupts();
bool wasInterrupted();

// Tells the interrupt handling that the clean-up is done. Where the system
// ends the process as soon as the handler returns (a closing console window),
// the handler waits for this, for a few seconds at most.
void interruptHandled();

// True when standard output is a terminal that understands the cursor
// movements of a live display (on Windows, once they have been switched on).
bool standardOutputIsLiveTerminal();

// Lets whichever process is started next bring its window to the front
// (the running instance, when a second start hands over to it).
void allowAnyProcessToSetForeground();

//==============================================================================
// Files

// True when this process can create files in the folder: it exists, and
// neither its access rights nor a read-only medium or share stop a new file.
bool canCreateFilesIn (const juce::File& folder);

// A new, empty folder in the user's temporary folder that only the user can
// open, its name beginning with namePrefix; a default File when none could
// be made. Where the configured temporary folder takes no new folder (a
// TMPDIR that names none), the system's own is used.
juce::File createPrivateFolder (const juce::String& namePrefix);

//==============================================================================
// Pacing

// A pause that lasts at least the time asked and, where the system has a
// fine timer (a timer descriptor here, a high-resolution waitable timer on
// Windows 10 1803 and later), hardly longer; elsewhere it lasts until the
// next tick of the system timer. cancel(), from any thread, ends a pause in
// progress and makes every later one return at once.
class PrecisePause
{
public:
    PrecisePause();
    ~PrecisePause();

    // False when the pause was cancelled.
    bool pause (int microseconds);
    void cancel();

    // Whether the fine timer is in use; false means the tick-bound fallback.
    bool isPrecise() const noexcept;

    struct Timer;

private:
    std::unique_ptr<Timer> timer;

    JUCE_DECLARE_NON_COPYABLE (PrecisePause)
};

//==============================================================================
// Many connections on one thread

// Lets sends on the connected socket return at once instead of waiting for
// room (see sendWithoutWaiting); false where the system refuses.
bool stopBlockingOnSocket (int handle);

// Hands the socket what it takes now, without waiting: the number of bytes
// taken (at least one), 0 when it has no room now, -1 when the connection has
// failed. A peer that has gone away never raises a signal. Call
// stopBlockingOnSocket() on the socket first.
int sendWithoutWaiting (int handle, const void* data, int numBytes);

// Waits, on one thread, for the first of: a watched socket that has room to
// send again or has failed, a deadline, or a wake-up from another thread
// (epoll with a timer descriptor here, WSAPoll with a waitable timer on
// Windows). Only sockets whose last send found no room need watching, so the
// set stays small while every peer keeps up.
class SocketPoller
{
public:
    SocketPoller();
    ~SocketPoller();

    // False when the system gave none of what the poller needs.
    bool isUsable() const noexcept;

    // Starts or stops watching a socket for room to send or a failure; the
    // key comes back with its event. Only the waiting thread calls these.
    bool watch (int handle, uint64_t key);
    void unwatch (int handle);

    // The keys of the watched sockets that have room or have failed: either
    // way the next send says which.
    using Keys = std::vector<uint64_t>;

    // Waits at most timeoutMicroseconds (negative: no deadline) and fills
    // ready, which it empties first. A deadline may end the wait a little
    // late, never early.
    void wait (juce::int64 timeoutMicroseconds, Keys& ready);

    // From any thread: ends the wait in progress, or the next one if none is.
    void wake();

    struct State;

private:
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (SocketPoller)
};

//==============================================================================
// Measurements

// Processor time this process has used so far, user and system, in seconds.
double processCpuSeconds();

// Memory this process keeps resident now, in bytes; 0 where unknown.
juce::int64 residentBytes();

//==============================================================================
// Single instance. Where the framework cannot tell the running instance that
// a second one was started, a local channel keyed on the application name
// does it.

// Called by the running instance: from now on, a second start calls
// onAnotherInstance on the message thread.
void listenForOtherInstances (const juce::String& applicationName, std::function<void()> onAnotherInstance);

// Called by a second start: tells the running instance; true if it was reached.
bool notifyRunningInstance (const juce::String& applicationName);

// Closes the channel of listenForOtherInstances.
void stopListeningForOtherInstances();

//==============================================================================
// Typefaces

// The Windows typeface that the texts name for Japanese; each platform
// offers its own stand-ins for it.
inline constexpr const char* japaneseUiTypeface = "MS UI Gothic";

// The installed typeface to use for a typeface name that the texts give
// ("Arial", japaneseUiTypeface). Where those names are installed, the name itself.
juce::String resolveTypefaceName (const juce::String& requestedName);

// The typefaces that may stand in for a typeface name, best first:
// resolveTypefaceName's answer, then the name's other counterparts (where
// the framework finds only installed families, the installed ones and then
// the other installed sans-serif typefaces). Never empty.
juce::StringArray typefaceCandidates (const juce::String& requestedName);

//==============================================================================
// Repainting

// True where the window system does not repaint a window by itself after its
// first paint (Wine, which lacks the vertical-blank wait that the framework
// paces its repaints with on Windows): the program must then flush its
// windows' pending repaints on a timer of its own.
bool needsRepaintNudge();

//==============================================================================
// Message loop

// Called right after the framework was asked to quit: makes sure its message
// loop takes one more turn, in which it notices the request.
void wakeMessageLoopAfterQuit();

// Called first thing in sanitizer builds: keeps the leak check at exit able
// to see into the system libraries that the framework loads and unloads.
void prepareForLeakCheck();

} // namespace platform

#include "platform/RunOwner.h"
