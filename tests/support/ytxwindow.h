// X windows of another process, as the tests that run the real program see them: found by title
// and the pid the toolkit records (_NET_WM_PID), and closed as a window manager's close button
// does. Windows are X ids (Window); no error handler is set here.
//
//     unsigned long top = ytFindWindow(dpy, DefaultRootWindow(dpy), "Yaro", childPid);
//     if (top) ytCloseWindow(dpy, top);
#pragma once
#include <sys/types.h>

#include <string>

typedef struct _XDisplay Display;

// The process that made the window, or 0.
long ytWindowPid(Display *d, unsigned long w);
// The first window below w (w included, depth first) named title that process pid made, or 0.
unsigned long ytFindWindow(Display *d, unsigned long w, const std::string &title, pid_t pid);
// Sends WM_DELETE_WINDOW and flushes.
void ytCloseWindow(Display *d, unsigned long w);
