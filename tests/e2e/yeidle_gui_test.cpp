// The running client at rest: once its start view has settled it stops drawing frames that would
// show the same pixels, and after that idle stretch a key that moves the view and a click that
// opens a menu still show at once.
#include <regex>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

namespace
{

const int START_S = 120;
const int STEP_S = 30;

TEST(ClientIdle, AfterAnIdleStretchAKeyMovesTheViewAndAMenuOpens)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    yeWindow_t top = 0;
    yeRect r;
    ASSERT_TRUE(yeStartWithSites(c, x, START_S, &top, &r));
    const int wx = r.x, wy = r.y, ww = r.w, wh = r.h;
    x.moveTo(0, 0);   // no hover text
    ASSERT_TRUE(c.waitLog("ycEventFrameRender: the view settled", START_S)) << c.log();

    // Idle: a frame report of the client counts due frames left undrawn since nothing changed.
    std::regex idle("ycEventFrameRender: [0-9]+ frames drawn, [1-9][0-9]* unchanged not drawn");
    ASSERT_TRUE(yeWaitFor([&] { return yeLineMatches(c.log(), "ycEventFrameRender: ", idle); }, START_S)) << c.log();
    // The 3D view below the interface bar, the same for three seconds more.
    const int vx = wx, vy = wy + 80, vw = ww, vh = wh - 80;
    ASSERT_TRUE(x.waitSteady(vx, vy, vw, vh, STEP_S, 3000)) << "the idle view kept changing";
    std::vector<uint32_t> before = x.grab(vx, vy, vw, vh);

    // A key held after the idle stretch: the view turns, and what is shown follows.
    x.focus(top);
    x.keyHold("Left", 700);
    EXPECT_TRUE(x.waitChange(vx, vy, vw, vh, before, STEP_S)) << "the view did not move after the key";
    yeKeepScreenshot(x, "idle-after-key");

    // Idle again, then a GUI change alone: the Tools button of the bar opens its menu over the view.
    ASSERT_TRUE(x.waitSteady(wx, wy, ww, wh, STEP_S, 3000)) << "the view did not come to rest";
    std::vector<uint32_t> menuArea = x.grab(wx + 323, wy + 60, 100, 40);
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        x.click(wx + 283, wy + 52);
        opened = x.waitChange(wx + 323, wy + 60, 100, 40, menuArea, 10);
    }
    yeKeepScreenshot(x, "idle-menu");
    EXPECT_TRUE(opened) << "the menu opened after the idle stretch did not show";
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

} // namespace
