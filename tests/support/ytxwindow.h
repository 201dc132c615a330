// X windows of another process, as the tests that run the real program see them: found by title
// and the pid the toolkit records (_NET_WM_PID), and closed as a window manager's close button
// does. Windows are X ids (Window).
//
// Another client's windows come and go while a test reads them: a window listed by XQueryTree can
// be gone when its name is read, and Xlib's default error handler ends the process on the
// BadWindow that follows. A connection opened with ytXOpen (or trapped with ytXTrap) counts and
// ignores BadWindow and BadMatch about windows it did not make itself; every other error goes to
// the handler set before. The search below skips windows that vanish.
//
//     Display *d = ytXOpen(nullptr);
//     unsigned long top = ytFindWindow(d, DefaultRootWindow(d), "Yaro", childPid);
//     if (top) ytCloseWindow(d, top);
//     ytXClose(d);
#pragma once
#include <sys/types.h>

#include <string>

typedef struct _XDisplay Display;

// XOpenDisplay, then ytXTrap; nullptr when the display cannot be opened.
Display *ytXOpen(const char *name);
// ytXRelease, then XCloseDisplay.
void ytXClose(Display *d);
// Routes d's errors through the trap; the first trapped display installs the handler.
void ytXTrap(Display *d);
// Takes d off the trap (before it is closed); the last one restores the handler set before.
void ytXRelease(Display *d);
// How many errors about vanished windows the trap ignored on d.
int ytXIgnored(Display *d);

// The process that made the window, or 0.
long ytWindowPid(Display *d, unsigned long w);
// The first window below w (w included, depth first) named title that process pid made, or 0.
unsigned long ytFindWindow(Display *d, unsigned long w, const std::string &title, pid_t pid);
// Sends WM_DELETE_WINDOW and flushes.
void ytCloseWindow(Display *d, unsigned long w);
