/*
 * Keeps the process off the real network. enterPrivateNetwork checks for root and the ip command,
 * unshares the network namespace, brings loopback up and confirms the result with
 * isInPrivateNetwork, ending the process on any failure. TestBed drives scripts/netns.sh to create
 * and later remove named namespaces, and ScopedNamespace moves one thread into such a namespace
 * and back.
 */
#include "PrivateNetwork.h"

#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace netns
{
namespace
{
[[noreturn]] void refuse (const char* why)
{
    std::fprintf (stderr,
                  "FATAL: cannot set up a private network namespace: %s.\n"
                  "These tests open sockets on port 54000/56000 and broadcast; they run only as root with iproute2 "
                  "(`ip`), inside a namespace of their own, never on this machine's real network.\n",
                  why);
    std::fflush (stderr);
    // _Exit skips exit handlers and does not flush stdio, hence the fflush before it.
    std::_Exit (1);
}

bool isLoopbackOrTestBed (uint32_t address)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (&address);
    // Checks the first two bytes in memory: 127 for loopback, or 10 then 77 for the test bed.
    return bytes[0] == 127 || (bytes[0] == 10 && bytes[1] == 77);
}
} // namespace

void enterPrivateNetwork()
{
    if (geteuid() != 0)
        refuse ("not running as root");

    if (! run ("command -v ip >/dev/null 2>&1"))
        refuse ("the `ip` command (iproute2) is missing");

    // Root and ip are checked before unsharing, so a refusal comes while nothing has changed yet.
    // In the new namespace loopback starts down, hence the next step.
    if (unshare (CLONE_NEWNET) != 0)
        refuse ("unshare(CLONE_NEWNET) failed");

    if (! run ("ip link set lo up"))
        refuse ("`ip link set lo up` failed");

    if (! isInPrivateNetwork())
        refuse ("the new namespace still shows other interfaces");
}

bool isInPrivateNetwork()
{
    std::vector<platform::InterfaceAddress> interfaces;

    // A failed query counts as not private; an empty list counts as private.
    if (platform::listIpv4Interfaces (interfaces) != platform::InterfaceQuery::ok)
        return false;

    for (const auto& entry : interfaces)
        if (! isLoopbackOrTestBed (entry.address))
            return false;

    return true;
}

bool run (const juce::String& command) { return std::system (command.toRawUTF8()) == 0; }

juce::File getNetnsScript() { return juce::File (ZRV_SOURCE_DIR).getChildFile ("scripts/netns.sh"); }

TestBed::TestBed (const juce::String& purpose) : name ("zrv" + purpose + juce::String ((int) getpid()))
{
    up = run (getNetnsScript().getFullPathName().quoted() + " up " + name);
}

TestBed::~TestBed()
{
    if (up)
        run (getNetnsScript().getFullPathName().quoted() + " down " + name);
}

ScopedNamespace::ScopedNamespace (const juce::String& namespaceName)
{
    // The thread's own namespace is kept open because setns moves only the calling thread, and the
    // destructor needs this handle to return.
    original = open ("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const auto target = open (("/run/netns/" + namespaceName).toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (original >= 0 && target >= 0)
        entered = setns (target, CLONE_NEWNET) == 0;

    // The target descriptor is not needed once joined. entered stays false when either open or
    // setns fails.
    if (target >= 0)
        close (target);
}

ScopedNamespace::~ScopedNamespace()
{
    if (entered && setns (original, CLONE_NEWNET) != 0)
        std::abort(); // never let this thread go on in the wrong namespace

    if (original >= 0)
        close (original);
}
} // namespace netns
