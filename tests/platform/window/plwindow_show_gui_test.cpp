// Window layer on GTK under a real X server: a window shown reaches the X server at once, so that
// another client sees it mapped while the main loop has not turned.
#include <chrono>
#include <thread>

#include <unistd.h>

#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ytxwindow.h"
#include "tests/support/ywindowpump.h"

// After the test framework: Xlib's macros would rename words of its headers.
#include <X11/Xlib.h>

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

}   // namespace
