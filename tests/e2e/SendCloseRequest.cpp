// Asks a top-level window to close the way a window manager's close button
// does: a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind. Headless test
// displays have no window manager to send it.
//
//   send-close-request --intern-atoms   before the program starts
//   send-close-request WINDOW_ID
//
// The framework looks the two atoms up only if they exist and otherwise does
// not ask for the message at all; on a fresh display without a window
// manager nobody has created them yet, so the first form does.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: send-close-request --intern-atoms | WINDOW_ID\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "send-close-request: cannot open the display\n");
        return 1;
    }

    const auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (std::strcmp (argv[1], "--intern-atoms") == 0)
    {
        XSync (display, False);
        XCloseDisplay (display);
        return 0;
    }

    const auto window = (Window) std::strtoul (argv[1], nullptr, 0);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
