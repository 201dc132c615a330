#include "tests/support/ytxwindow.h"

// Last: Xlib's macros clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

long ytWindowPid(Display *d, unsigned long w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            pid = *(long *)data;
        XFree(data);
    }
    return pid;
}

unsigned long ytFindWindow(Display *d, unsigned long w, const std::string &title, pid_t pid)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = title == name && ytWindowPid(d, w) == pid;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = ytFindWindow(d, kids[i], title, pid);
        if (kids)
            XFree(kids);
    }
    return found;
}

void ytCloseWindow(Display *d, unsigned long w)
{
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}
