// The window search on a display where another client's windows vanish while it reads them: the
// trap ignores the errors about them, the search passes them over, and errors about the test's own
// windows still reach the handler set before.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ytxwindow.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window named title that process pid made, below parent.
Window makeWindow(Display *d, Window parent, const char *title, long pid)
{
    Window w = XCreateSimpleWindow(d, parent, 0, 0, 40, 30, 0, 0, 0);
    XStoreName(d, w, title);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char *)&pid, 1);
    return w;
}

// Another client: its own connection, whose windows the search only reads.
struct OtherClient {
    Display *d = XOpenDisplay(nullptr);
    ~OtherClient()
    {
        if (d)
            XCloseDisplay(d);
    }
};

std::vector<Window> topLevels(Display *d)
{
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        out.assign(kids, kids + n);
        XFree(kids);
    }
    return out;
}

int g_previousCalls;
unsigned char g_previousCode;
int s_Previous(Display *, XErrorEvent *e)
{
    g_previousCalls++;
    g_previousCode = e->error_code;
    return 0;
}

TEST(WindowSearch, PassesOverAWindowGoneBetweenListingAndReading)
{
    OtherClient other;
    ASSERT_NE(other.d, nullptr);
    Window root = DefaultRootWindow(other.d);
    Window keep = makeWindow(other.d, root, "Keep", getpid());
    Window gone = makeWindow(other.d, root, "Gone", getpid());
    for (int i = 0; i < 3; i++)
        makeWindow(other.d, gone, "Keep", 1);
    XSync(other.d, False);

    Display *d = ytXOpen(nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<Window> listed = topLevels(d);
    XDestroyWindow(other.d, gone);
    XSync(other.d, False);

    Window found = 0;
    bool sawGone = false;
    for (Window w : listed) {
        sawGone |= w == gone;
        if (Window f = ytFindWindow(d, w, "Keep", getpid()))
            found = f;
    }
    EXPECT_TRUE(sawGone);
    EXPECT_EQ(found, keep);
    EXPECT_GE(ytXIgnored(d), 1);
    EXPECT_EQ(ytWindowPid(d, gone), 0);
    EXPECT_EQ(ytFindWindow(d, gone, "Gone", getpid()), 0u);
    EXPECT_EQ(ytFindWindow(d, DefaultRootWindow(d), "Keep", getpid()), keep);
    ytCloseWindow(d, gone);   // the send's error comes back later, on the next round trip
    XSync(d, False);
    ytXClose(d);
}

TEST(WindowSearch, SurvivesWindowsDestroyedWhileItWalksTheTree)
{
    OtherClient other;
    ASSERT_NE(other.d, nullptr);
    Window keep = makeWindow(other.d, DefaultRootWindow(other.d), "Keep", getpid());
    XSync(other.d, False);

    // A third client makes and destroys trees of windows as fast as it can, until it is killed; each
    // tree goes to the bottom of the stack, so the search walks it before it reaches "Keep".
    pid_t churn = fork();
    ASSERT_GE(churn, 0);
    if (churn == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        Display *c = XOpenDisplay(nullptr);
        if (!c)
            _exit(1);
        for (;;) {
            Window top = makeWindow(c, DefaultRootWindow(c), "Churn", 1);
            XLowerWindow(c, top);
            for (int i = 0; i < 8; i++) {
                Window mid = makeWindow(c, top, "Churn", 1);
                makeWindow(c, mid, "Churn", 1);
            }
            XSync(c, False);
            XDestroyWindow(c, top);
            XSync(c, False);
        }
    }

    Display *d = ytXOpen(nullptr);
    ASSERT_NE(d, nullptr);
    int searches = 0, misses = 0;
    // Until a window vanished under the search a few times (bounded).
    for (; searches < 20000 && ytXIgnored(d) < 5; searches++)
        misses += ytFindWindow(d, DefaultRootWindow(d), "Keep", getpid()) != keep;
    EXPECT_GE(ytXIgnored(d), 5) << "after " << searches << " searches";
    EXPECT_EQ(misses, 0) << "of " << searches;
    kill(churn, SIGKILL);
    waitpid(churn, nullptr, 0);
    ytXClose(d);
}

TEST(WindowSearch, ErrorsAboutItsOwnWindowsReachTheHandlerBefore)
{
    XErrorHandler before = XSetErrorHandler(s_Previous);
    g_previousCalls = 0;
    Display *d = ytXOpen(nullptr);
    ASSERT_NE(d, nullptr);
    Window own = makeWindow(d, DefaultRootWindow(d), "Own", getpid());
    XDestroyWindow(d, own);
    XSync(d, False);
    EXPECT_EQ(ytWindowPid(d, own), 0);
    XSync(d, False);
    EXPECT_EQ(g_previousCalls, 1);
    EXPECT_EQ(g_previousCode, BadWindow);
    EXPECT_EQ(ytXIgnored(d), 0);
    ytXClose(d);
    // The last display off the trap puts the handler before back.
    EXPECT_EQ(XSetErrorHandler(before), s_Previous);
}

}  // namespace
