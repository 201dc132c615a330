#include "tests/support/ytxwindow.h"

#include <mutex>
#include <vector>

// Last: Xlib's macros clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct s_Trapped {
    Display *d;
    unsigned long base, mask;   // the ids this connection makes
    int ignored;
};

std::mutex s_lock;
std::vector<s_Trapped> s_trapped;
XErrorHandler s_previous;
bool s_installed;

int s_Handler(Display *d, XErrorEvent *e)
{
    XErrorHandler previous;
    {
        std::lock_guard<std::mutex> g(s_lock);
        for (s_Trapped &t : s_trapped) {
            if (t.d != d)
                continue;
            // XGetWindowAttributes also asks the geometry: a window gone in between fails as a drawable.
            bool vanished = e->error_code == BadWindow || e->error_code == BadMatch || e->error_code == BadDrawable;
            bool ours = (e->resourceid & ~t.mask) == t.base;
            if (vanished && !ours) {
                t.ignored++;
                return 0;
            }
            break;
        }
        previous = s_previous;
    }
    return previous ? previous(d, e) : 0;
}

}  // namespace

void ytXTrap(Display *d)
{
    if (!d)
        return;
    // Xlib keeps the connection's resource range, the base and mask the server gave it, in the
    // display's third and fourth private words.
    _XPrivDisplay p = (_XPrivDisplay)d;
    std::lock_guard<std::mutex> g(s_lock);
    for (const s_Trapped &t : s_trapped)
        if (t.d == d)
            return;
    s_trapped.push_back({d, p->private3, p->private4, 0});
    if (!s_installed) {
        s_previous = XSetErrorHandler(s_Handler);
        s_installed = true;
    }
}

void ytXRelease(Display *d)
{
    std::lock_guard<std::mutex> g(s_lock);
    for (size_t i = 0; i < s_trapped.size(); i++)
        if (s_trapped[i].d == d) {
            s_trapped.erase(s_trapped.begin() + (long)i);
            break;
        }
    if (s_trapped.empty() && s_installed) {
        // Another handler set on top of the trap stays: it hands on to the trap, which hands on.
        XErrorHandler current = XSetErrorHandler(s_previous);
        if (current != s_Handler)
            XSetErrorHandler(current);
        else
            s_installed = false;
    }
}

int ytXIgnored(Display *d)
{
    std::lock_guard<std::mutex> g(s_lock);
    for (const s_Trapped &t : s_trapped)
        if (t.d == d)
            return t.ignored;
    return 0;
}

Display *ytXOpen(const char *name)
{
    Display *d = XOpenDisplay(name);
    ytXTrap(d);
    return d;
}

void ytXClose(Display *d)
{
    if (!d)
        return;
    ytXRelease(d);
    XCloseDisplay(d);
}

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
    // A window that is gone fails each read (the trap ignores the error) and is passed over.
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
