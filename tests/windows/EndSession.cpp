// Ends the session for one window as Windows does at log-off: asks the
// window with WM_QUERYENDSESSION, then tells it with WM_ENDSESSION whether the
// session ends, which is what the window answered; a window that closed in
// answer to the question is told nothing more. The window is the top-level
// one with the given title. Prints the answer; exits 0 once the window had
// what it could take, 1 when no such window is found, 2 when a message went
// unanswered.
//
//   windows_end_session.exe TITLE

#include <windows.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: windows_end_session.exe TITLE\n");
        return 2;
    }

    const auto window = FindWindowA (nullptr, argv[1]);
    if (window == nullptr)
    {
        std::fprintf (stderr, "no window titled \"%s\"\n", argv[1]);
        return 1;
    }

    constexpr UINT timeoutMs = 10000;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA (window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, timeoutMs, &answer)
        == 0)
    {
        std::fprintf (stderr, "WM_QUERYENDSESSION went unanswered\n");
        return 2;
    }

    std::printf ("query answered %s\n", answer != 0 ? "TRUE" : "FALSE");

    DWORD_PTR ignored = 0;
    const auto delivered = SendMessageTimeoutA (window, WM_ENDSESSION, answer != 0 ? TRUE : FALSE, ENDSESSION_LOGOFF,
                                                SMTO_ABORTIFHUNG, timeoutMs, &ignored)
                           != 0;

    if (IsWindow (window) == FALSE)
    {
        std::printf ("the window closed in answer\n");
        return 0;
    }

    if (! delivered)
    {
        std::fprintf (stderr, "WM_ENDSESSION went unanswered\n");
        return 2;
    }

    std::printf ("WM_ENDSESSION delivered\n");
    return 0;
}
