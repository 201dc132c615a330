// Window layer on GTK under a real X server: a window shown reaches the X server at once, so that
// another client sees it mapped while the main loop has not turned; the windows and panels are made
// in the server's default visual, whatever list of ranked visuals another program left on the root.
#include <chrono>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/window/plpanel.h"
#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ytxwindow.h"
#include "tests/support/ywindowpump.h"

// After the test framework: Xlib's macros would rename words of its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char **environ;

namespace {

// Whether the other connection sees the window named title of this process mapped, within bound ms.
bool SeenMappedWithin(Display *other, const char *title, int bound)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
    do {
        unsigned long top = ytFindWindow(other, DefaultRootWindow(other), title, getpid());
        XWindowAttributes a;
        if (top && XGetWindowAttributes(other, top, &a) && a.map_state == IsViewable)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

TEST(WindowShowGui, AWindowShownIsMappedForOtherClientsWithoutTheLoopTurning)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    Display *other = ytXOpen(nullptr);
    ASSERT_NE(other, nullptr);
    const char *title = "Yaro show test";
    plWindow_t win = plWindowCreate(title, 160, 120, plDefWindowProc);
    ASSERT_NE(win, 0u);
    PumpPending();
    EXPECT_FALSE(SeenMappedWithin(other, title, 0));
    // Nothing turns the toolkit's loop from here until it is seen.
    ASSERT_TRUE(plWindowShow(win, PL_SHOW_NORMAL));
    EXPECT_TRUE(SeenMappedWithin(other, title, ytBoundMs(3000)));
    plWindowDestroy(win);
    PumpPending();
    ytXClose(other);
    plWindowShutdown();
}

// The visual another connection sees the window named title of this process made in, or 0.
unsigned long VisualOf(Display *other, const char *title)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(3000));
    do {
        unsigned long top = ytFindWindow(other, DefaultRootWindow(other), title, getpid());
        XWindowAttributes a;
        if (top && XGetWindowAttributes(other, top, &a) && a.visual)
            return XVisualIDFromVisual(a.visual);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return 0;
}

// The toolkit ranks the visuals once, as it opens the display: the part after its start runs in a
// child process of this test program (the test below), which exits 0 when it passed.
TEST(WindowShowGui, DISABLED_ChildWindowAndPanelAreInTheDefaultVisual)
{
    ASSERT_TRUE(plWindowInit(PL_WINDOW_GTK));
    Display *other = ytXOpen(nullptr);
    ASSERT_NE(other, nullptr);
    const unsigned long want = XVisualIDFromVisual(DefaultVisual(other, DefaultScreen(other)));
    plWindow_t win = plWindowCreate("Yaro visual window", 160, 120, plDefWindowProc);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(plWindowShow(win, PL_SHOW_NORMAL));
    plPanel_t panel = plPanelCreate("Yaro visual panel", 200, 100, win, nullptr, nullptr);
    ASSERT_NE(panel, 0u);
    plPanelShow(panel, 1);
    PumpPending();
    EXPECT_EQ(VisualOf(other, "Yaro visual window"), want);
    EXPECT_EQ(VisualOf(other, "Yaro visual panel"), want);
    plPanelDestroy(panel);
    plWindowDestroy(win);
    PumpPending();
    ytXClose(other);
    plWindowShutdown();
}

TEST(WindowShowGui, AListOfRankedVisualsLeftOnTheRootIsNotTaken)
{
    Display *d = ytXOpen(nullptr);
    if (!d)
        GTEST_SKIP() << "no X display";
    // What a program that opened the display with GL leaves: another visual of the root's depth.
    const int screen = DefaultScreen(d);
    const unsigned long def = XVisualIDFromVisual(DefaultVisual(d, screen));
    XVisualInfo like{};
    like.screen = screen;
    like.depth = DefaultDepth(d, screen);
    like.c_class = TrueColor;
    int n = 0;
    XVisualInfo *all = XGetVisualInfo(d, VisualScreenMask | VisualDepthMask | VisualClassMask, &like, &n);
    long ranked = 0;
    for (int i = 0; i < n && !ranked; i++)
        if (all[i].visualid != def)
            ranked = (long)all[i].visualid;
    if (all)
        XFree(all);
    if (!ranked) {
        ytXClose(d);
        GTEST_SKIP() << "the display has one visual of its depth";
    }
    const Atom list = XInternAtom(d, "GDK_VISUALS", False);
    long ids[2] = {ranked, ranked};
    XChangeProperty(d, DefaultRootWindow(d), list, XA_INTEGER, 32, PropModeReplace, (unsigned char *)ids, 2);
    XSync(d, False);

    std::string filter = "--gtest_filter=WindowShowGui.DISABLED_ChildWindowAndPanelAreInTheDefaultVisual";
    char *argv[] = {(char *)"/proc/self/exe", (char *)filter.c_str(), (char *)"--gtest_also_run_disabled_tests",
                    nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's windows took the ranked visual";
    XDeleteProperty(d, DefaultRootWindow(d), list);
    XSync(d, False);
    ytXClose(d);
}

}   // namespace
