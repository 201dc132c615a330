// The running client's first view of the default world, pixel for pixel: once the start tract is
// drawn and the view has settled, the main window's client area equals the golden start frame.
#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"
#include "tests/support/ygolden.h"

namespace
{

const int START_S = 120;

TEST(ClientFrame, TheSettledStartViewIsTheGoldenFrame)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    yeWindow_t top = 0;
    yeRect r;
    ASSERT_TRUE(yeStartWithSites(c, x, START_S, &top, &r));
    const int wx = r.x, wy = r.y, ww = r.w, wh = r.h;
    // The pointer away from the window, so that no hover text shows.
    x.moveTo(0, 0);
    // Settled: the same pixels for three seconds, several frames even on a busy machine (the
    // logos' pictures arrive a few frames after their tract).
    bool settled = x.waitSteady(wx, wy, ww, wh, 120, 3000);
    std::vector<uint32_t> now = x.grab(wx, wy, ww, wh);
    yeKeepScreenshot(x, "start-frame");
    ASSERT_TRUE(settled) << "the view kept changing";
    EXPECT_TRUE(goldenMatches("e2e_start_frame", now, (uint32_t)ww, (uint32_t)wh));
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

} // namespace
