// JUCE asks Windows for per-monitor (v2) DPI awareness itself the first time
// it needs the displays; the program's manifest declares the same, and
// Windows honours only the first of the two. This test program carries the
// program's manifest (ProgramManifest.rc), so what it finds once JUCE has
// started is what the program's window is scaled by.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <type_traits>
#include <utility>

namespace
{
// The awareness contexts are pseudo-handles (WinUser.h); this build's
// headers target Windows 7, which lacks them, so they are looked up by name.
const auto unaware = reinterpret_cast<HANDLE> (-1);
const auto systemAware = reinterpret_cast<HANDLE> (-2);
const auto perMonitor = reinterpret_cast<HANDLE> (-3);
const auto perMonitorV2 = reinterpret_cast<HANDLE> (-4);

// The awareness a context stands for (DPI_AWARENESS): JUCE scales a window
// per monitor when it is this one, whether the context is v1 or v2.
constexpr int perMonitorAwareness = 2;

struct AwarenessCalls
{
    HANDLE (WINAPI* getThreadContext)() = nullptr;
    int (WINAPI* awarenessOf) (HANDLE) = nullptr;
    BOOL (WINAPI* equal) (HANDLE, HANDLE) = nullptr;
    BOOL (WINAPI* setProcessContext) (HANDLE) = nullptr;

    AwarenessCalls()
    {
        const auto user32 = GetModuleHandleW (L"user32.dll");
        const auto find = [user32] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (
                reinterpret_cast<void*> (GetProcAddress (user32, name)));
        };
        find (getThreadContext, "GetThreadDpiAwarenessContext");
        find (awarenessOf, "GetAwarenessFromDpiAwarenessContext");
        find (equal, "AreDpiAwarenessContextsEqual");
        find (setProcessContext, "SetProcessDpiAwarenessContext");
    }

    bool available() const
    {
        return getThreadContext != nullptr && awarenessOf != nullptr && equal != nullptr && setProcessContext != nullptr;
    }

    bool isPerMonitor (HANDLE context) const { return awarenessOf (context) == perMonitorAwareness; }

    const char* describe (HANDLE context) const
    {
        const std::pair<HANDLE, const char*> names[] = { { unaware, "unaware" },
                                                         { systemAware, "system aware" },
                                                         { perMonitor, "per monitor" },
                                                         { perMonitorV2, "per monitor v2" } };
        for (const auto& [known, name] : names)
            if (equal (context, known))
                return name;
        return "another awareness";
    }
};

// JUCE sets the awareness only in a standalone application, which it tells
// by the application factory being set; the program's START_JUCE_APPLICATION
// sets it, this test sets it for as long as it runs.
struct StandaloneApplication
{
    StandaloneApplication()
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
    ~StandaloneApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
};
} // namespace

// What Wine 8 can show of this is JUCE's part alone: it reports per-monitor
// awareness for every program from the start, whatever its manifest says,
// and refuses a request for v2 as an invalid parameter, upon which JUCE
// falls back to per-monitor (v1) awareness, which settles it.
// scripts/test-windows.sh says that the run is under Wine (ZRV_EXPECT_WINE).
TEST (WindowsProgram, IsPerMonitorAwareOnceJuceHasStartedBesideItsManifest)
{
    const AwarenessCalls calls;
    if (! calls.available())
        GTEST_SKIP() << "DPI awareness contexts came with Windows 10 1607";
    const auto underWine = std::getenv ("ZRV_EXPECT_WINE") != nullptr;

    // Before JUCE: the manifest's (Wine's own default under Wine).
    const auto atStart = calls.getThreadContext();
    std::cout << "awareness at start: " << calls.describe (atStart) << std::endl;
    EXPECT_TRUE (calls.isPerMonitor (atStart)) << "the manifest declares no per-monitor awareness";

    const StandaloneApplication standalone;
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);

    // On Windows JUCE's own request came second and was refused: what it
    // asked for must be what the manifest gave, or JUCE would scale its
    // windows by an awareness the process does not have.
    const auto afterJuce = calls.getThreadContext();
    std::cout << "awareness once JUCE has the displays: " << calls.describe (afterJuce) << " (primary display scale "
              << display->scale << ", " << display->dpi << " dpi)" << std::endl;
    EXPECT_TRUE (calls.isPerMonitor (afterJuce)) << "JUCE finds the process " << calls.describe (afterJuce);
    if (! underWine)
    {
        EXPECT_TRUE (calls.equal (afterJuce, perMonitorV2)) << calls.describe (afterJuce);
    }

    // The awareness is settled: a later request is refused and changes nothing.
    SetLastError (0);
    EXPECT_FALSE (calls.setProcessContext (systemAware));
    EXPECT_EQ (GetLastError(), (DWORD) ERROR_ACCESS_DENIED);
    EXPECT_TRUE (calls.equal (calls.getThreadContext(), afterJuce));
}
