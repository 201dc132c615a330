// The running client from start to close: the splash and the main window, the main loop and the
// start tract's sites, closing and the stored window place, the second instance, the off-line
// client and the welcome page of a fresh store.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

// Sanitized builds start slowly on a loaded machine: the bounds are generous.
const int START_S = 120;

class ClientStart : public ::testing::Test
{
protected:
    int splashW = 0, splashH = 0;
    void SetUp() override { ASSERT_TRUE(yeSplashSize(&splashW, &splashH)); }
    // Whether the process shows a window titled "Yaro" of the splash's size.
    bool splashShown(yeDisplay &x, pid_t pid)
    {
        yeWindow_t w = x.findWindow("Yaro", pid);
        int px, py, pw, ph;
        return w && x.viewable(w) && x.geometry(w, &px, &py, &pw, &ph) && pw == splashW && ph == splashH;
    }
};

// 1. The splash shows, then the main window titled "Yaro" at 80 % of the screen; the splash goes; the
// log reaches the main loop and the start tract's sites.
TEST_F(ClientStart, SplashThenTheMainWindowAtFourFifthsOfTheScreen)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    c.start();
    bool splash = yeWaitFor([&] { return splashShown(x, c.pid()); }, START_S);
    EXPECT_TRUE(splash) << "no splash of " << splashW << " x " << splashH;
    yeWindow_t top = yeMainWindow(x, c.pid(), START_S);
    ASSERT_NE(top, 0u) << c.log();
    int px, py, pw, ph;
    ASSERT_TRUE(x.geometry(top, &px, &py, &pw, &ph));
    EXPECT_NEAR(pw, x.width * 8 / 10, 2);
    EXPECT_NEAR(ph, x.height * 8 / 10, 2);
    ASSERT_TRUE(c.waitLog("ycMain: entering the main loop", START_S)) << c.log();
    // The splash is gone once the main loop runs.
    EXPECT_TRUE(yeWaitFor([&] { return !splashShown(x, c.pid()); }, 30));
    // The list is empty until the start tract's contents are placed.
    std::regex sites("ycUpdateWebsitesInScene: [1-9][0-9]* web sites in the scene");
    EXPECT_TRUE(yeWaitFor([&] { return yeLineMatches(c.log(), "ycUpdateWebsitesInScene: ", sites); }, 60)) << c.log();
    yeKeepScreenshot(x, "started");
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

// 5. Closing the main window ends the process with 0; "yarouser.dat" holds the window's place, and
// the next start puts the window there.
TEST_F(ClientStart, CloseStoresThePlaceAndTheNextStartUsesIt)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    {
        yeClient c(world, x);
        yeWindow_t top = yeStartMain(c, x, START_S);
        ASSERT_NE(top, 0u) << c.log();
        // Moved and sized as a user would with a window manager.
        XMoveResizeWindow(x.dpy, top, 40, 30, 700, 520);
        x.sync();
        int px = 0, py = 0, pw = 0, ph = 0;
        EXPECT_TRUE(yeWaitFor([&] { return x.geometry(top, &px, &py, &pw, &ph) && pw == 700 && ph == 520; }, 30));
        // The client has taken the new size (and the place, which comes first).
        EXPECT_TRUE(c.waitLog("ycEventWindowSized: 700 x 520", 60)) << c.log();
        x.close(top);
        int status = -1;
        ASSERT_TRUE(c.waitExit(60, &status)) << c.log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    struct stat st = {};
    ASSERT_EQ(stat(world.file("yarouser.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 252);

    yeClient again(world, x);
    again.start();
    yeWindow_t top = yeMainWindow(x, again.pid(), START_S);
    ASSERT_NE(top, 0u) << again.log();
    int px = 0, py = 0, pw = 0, ph = 0;
    EXPECT_TRUE(yeWaitFor([&] { return x.geometry(top, &px, &py, &pw, &ph) && px == 40 && py == 30; }, 30))
        << px << "," << py;
    EXPECT_EQ(pw, 700);
    EXPECT_EQ(ph, 520);
    x.close(top);
    EXPECT_TRUE(again.waitExit(60));
}

// 6. A second start while the first runs says so in a message box; answered, it ends with 0 and the
// first runs on.
TEST_F(ClientStart, ASecondStartShowsItsMessageAndTheFirstRunsOn)
{
    yeWorld world;
    yeDisplay x(YE_SMALL_SCREEN_W, YE_SMALL_SCREEN_H);
    ASSERT_TRUE(x.ok());
    yeClient first(world, x);
    first.start();
    yeWindow_t top = yeMainWindow(x, first.pid(), START_S);
    ASSERT_NE(top, 0u) << first.log();

    yeClient second(world, x);
    second.start();
    yeWindow_t box = x.waitWindow("Startup error...", second.pid(), START_S);
    ASSERT_NE(box, 0u);
    yeKeepScreenshot(x, "second-start");
    // No window manager: the box gets the keyboard from us, then Enter answers it.
    XSetInputFocus(x.dpy, box, RevertToParent, CurrentTime);
    x.sync();
    x.key("Return");
    int status = -1;
    ASSERT_TRUE(second.waitExit(60, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(x.viewable(top));
    x.close(top);
    EXPECT_TRUE(first.waitExit(60));
}

// 7. Without servers the client says it is off line and keeps drawing, also after a resize.
TEST_F(ClientStart, OffLineTheClientKeepsDrawing)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    yeWindow_t top = yeStartMain(c, x, START_S);
    ASSERT_NE(top, 0u) << c.log();
    // The service list names a port nothing listens on: the connection fails and keeps being retried
    // while "conn" stays hidden and Login and Lease disabled (the start frame's golden shows the bar).
    EXPECT_TRUE(c.waitLog("Attempt to reconnect main channel failed", 60)) << c.log();
    EXPECT_FALSE(c.logged("ycInterfaceSetOnline: on line"));

    XMoveResizeWindow(x.dpy, top, 0, 0, 960, 720);
    x.sync();
    // The grown corner is drawn: sky and ground, not the black of an undrawn window.
    int px, py, pw, ph;
    bool drawn = yeWaitFor(
        [&] {
            if (!x.geometry(top, &px, &py, &pw, &ph) || pw != 960 || ph != 720)
                return false;
            std::vector<uint32_t> corner = x.grab(px + 840, py + 600, 120, 120);
            return yeFractionOf(corner, 0x000000, 2) < 0.05;
        },
        60);
    yeKeepScreenshot(x, "off-line-resized");
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(c.running());
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

// 8. A fresh store: the first start shows the welcome page from the program folder's "pages" and
// stores that it did; the next start shows none.
TEST_F(ClientStart, TheWelcomePageShowsOnce)
{
    yeWorld world(false);
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(world.pref("WelcomePage"), "<none>");
    {
        yeClient c(world, x);
        c.start();
        yeWindow_t viewer = x.waitWindow("Welcome to Yaro -- Yaro Web Viewer", c.pid(), START_S);
        yeKeepScreenshot(x, "welcome");
        EXPECT_NE(viewer, 0u) << c.log();
        EXPECT_TRUE(c.logged("pages/welcome.html")) << c.log();
        EXPECT_EQ(world.pref("WelcomePage"), "True");
        yeWindow_t top = yeMainWindow(x, c.pid(), START_S);
        ASSERT_NE(top, 0u);
        x.close(top);
        EXPECT_TRUE(c.waitExit(60));
    }
    std::ofstream(world.file("ylerror.log"), std::ios::trunc);
    yeClient again(world, x);
    again.start();
    ASSERT_TRUE(again.waitLog("ycMain: entering the main loop", START_S)) << again.log();
    // The start tract loaded and the screen at rest: a viewer asked for at the start would have
    // mapped by then.
    ASSERT_TRUE(again.waitSites(START_S)) << again.log();
    EXPECT_TRUE(x.waitSteady(0, 0, x.width, x.height, 120, 3000));
    EXPECT_EQ(x.findWindow("Welcome to Yaro -- Yaro Web Viewer", again.pid()), 0u);
    EXPECT_FALSE(again.logged("welcome.html"));
    yeWindow_t top = yeMainWindow(x, again.pid(), 30);
    ASSERT_NE(top, 0u);
    x.close(top);
    EXPECT_TRUE(again.waitExit(60));
}

} // namespace
