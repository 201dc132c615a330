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
    const yeWindow_t top = yeStartMain(c, x, START_S);
    ASSERT_NE(top, 0u) << c.log();
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(yeWaitFor([&] { return x.geometry(top, &wx, &wy, &ww, &wh) && ww == x.width * 8 / 10; }, START_S));
    ASSERT_TRUE(c.waitSites(START_S)) << c.log();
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
