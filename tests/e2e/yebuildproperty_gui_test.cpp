// Lease > "Build on My Property..." against the loopback servers' own seed, as a user of
// `yaroservers` meets it: Ann's properties are listed, the published one marked, and Build on the
// other takes her there and opens the Build Manager. Places in the main window (819 x 614 on a
// 1024 x 768 screen) are window-relative.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/yesteps_build.h"
#include "tests/peers/ypworld.h"
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

namespace
{

const int STEP_S = YE_STEP_S;
// A flight climbs, waits in the clouds and descends, a step per drawn frame: slow on a loaded
// machine.
const int FLIGHT_S = 240;

// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int BM_X = YE_BM_X, BM_Y = YE_BM_Y;
// The property dialog's left edge and its first row.
const int DX = YE_PD_X, ROW_Y = YE_PD_ROW_Y;

// The seed's property of Ann with that name.
const ypProperty *seedProperty(const ypWorld &w, const std::string &name)
{
    for (const ypProperty &p : w.properties)
        if (p.owner == "Ann" && p.name == name)
            return &p;
    return nullptr;
}

// Ann logs in on the servers' own seed; her list shows the published Boathouse marked so, and
// Build on the Shed brings her there, where the Build Manager opens.
TEST(BuildOnProperty, TheSeedsPropertyIsReachedAndTheBuildManagerOpens)
{
    ypWorld seed;
    std::string error;
    ASSERT_EQ(seed.load(ypWorldFixturePath(), &error), 0) << error;
    const ypProperty *shed = seedProperty(seed, "Shed");
    ASSERT_TRUE(shed);
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(shed->location, &qx, &qy);
    const double shedX = (qx + shed->extent * 32.0) * 4, shedY = (qy + shed->extent * 32.0) * 4;

    yeServers servers;
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser a(servers, "ann", "annpw");
    yeChatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));

    ASSERT_TRUE(yeOpenPropertyList(a, app)) << a.c.log();
    yeKeepScreenshot(a.x, "1-properties");
    // "Boathouse (published)" reaches well past "Shed".
    int boathouse = yeRightmostInk(a.region(DX + 4, ROW_Y, 200, 12), 200);
    int shedRow = yeRightmostInk(a.region(DX + 4, ROW_Y + 12, 200, 12), 200);
    EXPECT_GT(shedRow, 10) << "no Shed";
    EXPECT_GT(boathouse, shedRow + 60) << "Boathouse is not marked (published)";

    ASSERT_TRUE(yeBuildOnRow(a, 1)) << a.c.log();
    auto byTheShed = [&] {
        std::vector<yeRest> rests = yeRests(a.c.log());
        return !rests.empty() && std::hypot(rests.back().x - shedX, rests.back().y - shedY) < 1500;
    };
    bool arrived = a.c.waitWhileWorking(byTheShed, FLIGHT_S);
    yeKeepScreenshot(a.x, "2-arrived");
    ASSERT_TRUE(arrived) << "the user did not arrive at the Shed";
    bool opened = a.c.waitWhileWorking([&] { return yeManagerShown(a); }, STEP_S);
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    yeKeepScreenshot(a.x, "3-building");
    ASSERT_TRUE(opened) << "the Build Manager did not open";
}

} // namespace
