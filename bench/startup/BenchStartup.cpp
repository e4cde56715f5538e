// Milliseconds from the start of the program's process to its window being
// mapped: the median of several runs, measured side by side with a bare Xlib
// window (the yardstick: what any X client needs to show a window).
//
//   bench-startup [RUNS]
//
// Re-runs itself inside `unshare -n -m` (no network at all, so the program
// can announce nothing; a private /var/tmp for its single-instance lock)
// under a private Xvfb. Needs root for the namespaces.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double goalMilliseconds = 500.0;
constexpr int timeoutMilliseconds = 10000;

std::string siblingOf (const char* name)
{
    char self[4096] = {};
    if (readlink ("/proc/self/exe", self, sizeof (self) - 1) <= 0)
        return name;

    std::string path = self;
    const auto slash = path.rfind ('/');
    return (slash == std::string::npos ? std::string (".") : path.substr (0, slash)) + "/" + name;
}

// A child that maps one small window and then waits to be ended.
[[noreturn]] void runYardstickWindow()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        _exit (1);

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 480, 228, 0, 0, 0);
    XStoreName (display, window, "yardstick");
    XMapWindow (display, window);
    XFlush (display);

    for (;;)
        pause();
}

pid_t startChild (const std::string& program, const std::string& folder)
{
    const auto child = fork();

    if (child == 0)
    {
        if (program.empty())
            runYardstickWindow();

        if (chdir (folder.c_str()) != 0)
            _exit (127);

        execl (program.c_str(), program.c_str(), (char*) nullptr);
        _exit (127);
    }

    return child;
}

// Milliseconds until a new top-level window is mapped, or a negative value.
double timeToFirstMap (Display* display, const std::string& program, const std::string& folder, pid_t& child)
{
    const auto root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, True);

    const auto start = Clock::now();
    child = startChild (program, folder);

    const auto connection = ConnectionNumber (display);

    for (;;)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MapNotify && event.xmap.event == root)
                return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        }

        const auto elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        if (elapsed > timeoutMilliseconds)
            return -1.0;

        fd_set readable;
        FD_ZERO (&readable);
        FD_SET (connection, &readable);
        timeval wait { 0, 10000 };
        select (connection + 1, &readable, nullptr, nullptr, &wait);
    }
}

void endChild (pid_t child)
{
    kill (child, SIGTERM);
    int status = 0;
    waitpid (child, &status, 0);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

int measure (int runs)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "bench-startup: no display\n");
        return 1;
    }

    const auto program = siblingOf ("ZRV417KLV_UPDATE");
    char folderTemplate[] = "/tmp/bench-startup.XXXXXX";
    const std::string folder = mkdtemp (folderTemplate);

    std::vector<double> programTimes, yardstickTimes;

    // One unmeasured start first, so that both read the program from the
    // page cache.
    for (int run = -1; run < runs; ++run)
    {
        for (const bool isProgram : { true, false })
        {
            pid_t child = 0;
            const auto milliseconds = timeToFirstMap (display, isProgram ? program : std::string(), folder, child);
            endChild (child);

            if (milliseconds < 0)
            {
                std::fprintf (stderr, "bench-startup: no window within %d ms\n", timeoutMilliseconds);
                rmdir (folder.c_str());
                return 1;
            }

            if (run >= 0)
                (isProgram ? programTimes : yardstickTimes).push_back (milliseconds);
        }
    }

    XCloseDisplay (display);
    rmdir (folder.c_str());

    const auto programMedian = median (programTimes);
    const auto yardstickMedian = median (yardstickTimes);
    std::printf ("start-up to mapped window, median of %d runs\n", runs);
    std::printf ("  program     %8.1f ms   (min %.1f, max %.1f)\n", programMedian,
                 *std::min_element (programTimes.begin(), programTimes.end()),
                 *std::max_element (programTimes.begin(), programTimes.end()));
    std::printf ("  bare window %8.1f ms\n", yardstickMedian);
    std::printf ("  program / bare window   %.1f\n", programMedian / yardstickMedian);
    std::printf ("  program / goal (%.0f ms)  %.2f  %s\n", goalMilliseconds, programMedian / goalMilliseconds,
                 programMedian <= goalMilliseconds ? "within the goal" : "OVER THE GOAL");
    return programMedian <= goalMilliseconds ? 0 : 1;
}
// Runs this program again, isolated from every network, under a display of
// its own and with a /var/tmp of its own for the program's single-instance
// lock (a copy running elsewhere would turn every start away).
int runIsolated (const char* self, int runs)
{
    char lockFolder[] = "/tmp/bench-startup-lock.XXXXXX";
    if (mkdtemp (lockFolder) == nullptr)
        return 1;

    // Whatever the program keeps of a run stays out of the user's own state
    // folder.
    char stateFolder[] = "/tmp/bench-startup-state.XXXXXX";
    if (mkdtemp (stateFolder) == nullptr)
        return 1;
    setenv ("XDG_STATE_HOME", stateFolder, 1);

    setenv ("BENCH_STARTUP_INNER", "1", 1);
    const auto runsText = std::to_string (runs);
    const auto child = fork();

    if (child == 0)
    {
        execlp ("unshare", "unshare", "-n", "-m", "sh", "-c", "mount --bind \"$1\" /var/tmp && shift && exec \"$@\"",
                "sh", lockFolder, "xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", self, runsText.c_str(),
                (char*) nullptr);
        std::perror ("bench-startup: unshare");
        _exit (127);
    }

    int status = 1;
    waitpid (child, &status, 0);
    unlink ((std::string (lockFolder) + "/juceAppLock_ZRV417KLV_UPDATE").c_str());
    rmdir (lockFolder);
    std::filesystem::remove_all (stateFolder);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 9;

    if (std::getenv ("BENCH_STARTUP_INNER") == nullptr)
        return runIsolated (argv[0], runs);

    return measure (runs);
}
