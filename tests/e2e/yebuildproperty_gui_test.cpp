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
// The untitled property dialog in the middle of the window, its Build button at its bottom-right,
// its rows 12 high from y 185.
const int DX = 279, DY = 140, DW = 260, DH = 200, BUILD_X = 517, BUILD_Y = 273, ROW_Y = 185;

// The rightmost column with ink in a grab of w columns; -1 for none.
int rightmostInk(const std::vector<uint32_t> &px, int w)
{
    int right = -1;
    for (size_t i = 0; i < px.size(); i++)
        if (((px[i] >> 16) & 0xFF) < 180 && (int)(i % (size_t)w) > right)
            right = (int)(i % (size_t)w);
    return right;
}

// The Build Manager's blue title band.
bool managerShown(yeUser &u)
{
    size_t blue = 0;
    std::vector<uint32_t> px = u.region(BM_X + 4, BM_Y + 6, 150, 12);
    for (uint32_t p : px)
        blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
    return !px.empty() && blue * 2 > px.size();
}

// The seed's property of Ann with that name.
const ypProperty *seedProperty(const ypWorld &w, const std::string &name)
{
    for (const ypProperty &p : w.properties)
        if (p.owner == "Ann" && p.name == name)
            return &p;
    return nullptr;
}

// Lease > "Build on My Property...": made again until the App Server is asked for the list, then
// the dialog is waited for.
::testing::AssertionResult openPropertyList(yeUser &a, ypAppServer &app)
{
    int ox, oy;
    if (!a.origin(&ox, &oy))
        return ::testing::AssertionFailure() << "no main window";
    bool asked = yeWaitFor(
        [&] {
            a.x.key("Escape");
            std::vector<uint32_t> closed = a.region(243, 60, 120, 40);
            a.click(203, 52);
            if (!a.x.waitChange(ox + 243, oy + 60, 120, 40, closed, 10))
                return false;
            a.click(300, 53 + 16);
            return app.waitFor(126, 1, ytBoundMs(10000));
        },
        STEP_S);
    if (!asked)
        return ::testing::AssertionFailure() << "the property list was not asked for";
    a.x.waitSteady(ox + DX, oy + DY, DW, DH, STEP_S);
    return ::testing::AssertionSuccess();
}

// The row at index (0-based) chosen, then Build, until the dialog goes.
::testing::AssertionResult buildOnRow(yeUser &a, int row)
{
    int ox, oy;
    if (!a.origin(&ox, &oy))
        return ::testing::AssertionFailure() << "no main window";
    const int y = ROW_Y + 12 * row;
    bool built = yeWaitFor(
        [&] {
            // The row is marked once chosen; only then does Build take a click.
            std::vector<uint32_t> before = a.region(DX + 4, y, 200, 12);
            a.click(DX + 30, y + 5);
            if (!a.x.waitChange(ox + DX + 4, oy + y, 200, 12, before, 10))
                return false;
            a.x.waitSteady(ox + DX, oy + DY, DW, DH, 10);
            std::vector<uint32_t> dialog = a.region(DX, DY, DW, DH);
            a.click(BUILD_X, BUILD_Y);
            return a.x.waitChange(ox + DX, oy + DY, DW, DH, dialog, 10);
        },
        STEP_S);
    return built ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "Build took no click";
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

    ASSERT_TRUE(openPropertyList(a, app)) << a.c.log();
    yeKeepScreenshot(a.x, "1-properties");
    // "Boathouse (published)" reaches well past "Shed".
    int boathouse = rightmostInk(a.region(DX + 4, ROW_Y, 200, 12), 200);
    int shedRow = rightmostInk(a.region(DX + 4, ROW_Y + 12, 200, 12), 200);
    EXPECT_GT(shedRow, 10) << "no Shed";
    EXPECT_GT(boathouse, shedRow + 60) << "Boathouse is not marked (published)";

    ASSERT_TRUE(buildOnRow(a, 1)) << a.c.log();
    auto byTheShed = [&] {
        std::vector<yeRest> rests = yeRests(a.c.log());
        return !rests.empty() && std::hypot(rests.back().x - shedX, rests.back().y - shedY) < 1500;
    };
    bool arrived = a.c.waitWhileWorking(byTheShed, FLIGHT_S);
    yeKeepScreenshot(a.x, "2-arrived");
    ASSERT_TRUE(arrived) << "the user did not arrive at the Shed";
    bool opened = a.c.waitWhileWorking([&] { return managerShown(a); }, STEP_S);
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    yeKeepScreenshot(a.x, "3-building");
    ASSERT_TRUE(opened) << "the Build Manager did not open";
}

} // namespace
