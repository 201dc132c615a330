// The shared lease, build and publish steps of the journeys against the loopback servers.
#include "tests/e2e/yesteps_build.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

uint32_t yeStartTract(void)
{
    return ymLocationIdFromXY(1057792 / 4, 1057792 / 4) & 0xfffff000u;
}

std::string yeStartTracts(void)
{
    char tracts[160];
    uint32_t east = ymLocationIdFromXY((1057792 + 2048) / 4, 1057792 / 4) & 0xfffff000u;
    snprintf(tracts, sizeof tracts, "tract 0x%08x 1 25 0\ntract 0x%08x 1 25 0\n", yeStartTract(), east);
    return tracts;
}

void yeChatInTheCorner(yeUser &u)
{
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
}

void yeLeaseBuildAndPublish(yeServers &servers, yeUser &a, const std::string &url)
{
    ypAppServer &app = *servers.set.app;
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));
    auto region = [&](int left, int top, int width, int height) { return a.x.grab(ox + left, oy + top, width, height); };
    // Waits until a window-relative region differs from what it showed before `act`.
    auto changes = [&](int left, int top, int width, int height, const std::function<void()> &act, int seconds) {
        std::vector<uint32_t> before = region(left, top, width, height);
        act();
        return yeWaitFor([&] { return region(left, top, width, height) != before; }, seconds);
    };
    // A button's label drawn black, as an enabled button's is (a disabled one's is grey): the
    // window-relative rectangle inside the button's edges.
    auto enabledLabel = [&](int left, int top, int width, int height) {
        int dark = 0;
        for (uint32_t p : region(left, top, width, height))
            dark += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
        return dark >= 8;
    };

    // Lease, "Leasing Manager...": the legend shows at the 3D view's bottom-left at once. A menu can
    // close between two pointer moves on a loaded machine: the choice is made again until it shows.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        a.x.key("Escape");
        if (!changes(243, 60, 120, 40, [&] { a.click(203, 52); }, 10))
            continue;
        started = changes(3, 530, 180, 24, [&] { a.click(300, 53); }, 10);
    }
    ASSERT_TRUE(started) << "the Leasing Manager did not start";
    // The camera rises above the land (a step per frame), then the session asks for the nine
    // tracts around.
    bool land = a.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, YE_STEP_S);
    yeKeepScreenshot(a.x, "a-lease-map");
    ASSERT_TRUE(land);
    ASSERT_TRUE(app.waitFor(115, 1, ytBoundMs(1000)));

    // A free unit ahead on the map: the hover marks it, a click asks for its price.
    const int unitX = 410, unitY = 380;
    bool priced = false;
    for (int attempt = 0; attempt < 4 && !priced; attempt++) {
        std::vector<uint32_t> unmarked = region(unitX - 40, unitY - 40, 120, 100);
        a.x.moveTo(ox + unitX - 10, oy + unitY);
        a.x.moveTo(ox + unitX, oy + unitY);
        a.x.waitChange(ox + unitX - 40, oy + unitY - 40, 120, 100, unmarked, 5);   // marked already, else now
        a.click(unitX, unitY);
        priced = app.waitFor(111, 1, ytBoundMs(15000));
    }
    ASSERT_TRUE(priced);
    // The pages, each at the 3D view's top-left, step on with Enter (their OK button): price, name,
    // agreement (Accept), membership (the current one), security password; each showing changes
    // the page area.
    auto page = [&](const char *text) {
        return changes(3, 72, 270, 200,
                       [&] {
                           a.x.focus(a.top);
                           if (text)
                               a.x.type(text);
                           a.x.key("Return");
                       },
                       YE_STEP_S);
    };
    ASSERT_TRUE(yeWaitFor([&] { return !app.framesOf(111).empty(); }, 5));
    // The price page replaces the page that shows while the price loads, whose Next is disabled
    // and takes no Enter: the keys are typed once Next is enabled, as a user reads the price first.
    bool pricePage = yeWaitFor([&] { return enabledLabel(233, 249, 30, 10); }, YE_STEP_S);
    yeKeepScreenshot(a.x, "a-price");
    ASSERT_TRUE(pricePage) << "the price page's Next was not enabled";
    EXPECT_TRUE(page(nullptr));          // price -> name
    EXPECT_TRUE(page("Ann's Place"));    // name -> agreement
    EXPECT_TRUE(page(nullptr));          // Accept -> membership
    EXPECT_TRUE(page(nullptr));          // current membership -> security
    // The security page's field has the keys as it shows.
    a.x.focus(a.top);
    a.x.type("annsec");
    a.x.key("Return");
    // The App Server made the lease, for Ann, of the unit she picked.
    ASSERT_TRUE(app.waitFor(113, 1, ytBoundMs(30000))) << "no lease request (security password checks: "
                                                       << app.framesOf(66).size() << ")";
    // The client shows the unit as leased: its tint turns from the selection's purple to blue.
    auto leasedBlue = [&] {
        size_t blue = 0;
        // The clicked point is near the unit's corner nearest the viewer's top-left.
        std::vector<uint32_t> px = region(unitX + 15, unitY + 15, 50, 30);
        for (uint32_t p : px)
            if ((p & 0xFF) > 90 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60)
                blue++;
        return blue * 2 > px.size();
    };
    bool shownLeased = yeWaitFor(leasedBlue, YE_STEP_S);
    yeKeepScreenshot(a.x, "a-leased");
    EXPECT_TRUE(shownLeased) << "the leased unit is not tinted as leased";

    // "Build Now" (the success page's OK): build mode at the new property, the Build Manager open.
    // The view changes as the Leasing Manager ends, before the Build Manager shows (a while later on
    // a loaded machine): its blue title band is waited for, else the clicks below land on the ground.
    auto managerShown = [&] {
        size_t blue = 0;
        std::vector<uint32_t> px = region(YE_BM_X + 4, YE_BM_Y + 6, 150, 12);
        for (uint32_t p : px)
            blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
        return blue * 2 > px.size();
    };
    ASSERT_TRUE(changes(YE_BM_X + 0, YE_BM_Y + 0, 260, 60, [&] {
        a.x.focus(a.top);
        a.x.key("Return");
    }, YE_STEP_S));
    bool manager = a.c.waitWhileWorking(managerShown, YE_STEP_S);
    yeKeepScreenshot(a.x, "a-build-manager");
    ASSERT_TRUE(manager) << "the Build Manager did not show";
    a.x.waitSteady(ox + YE_BM_X, oy + YE_BM_Y, 260, 330, YE_STEP_S);
    // The object gallery shows one model at a time, the sign first: a double click places it; the
    // image gallery then shows the logos and a click puts one on the sign.
    bool placed = yeBuildPlaceFromGallery(a.x, a.top, ox, oy, 30);
    ASSERT_TRUE(placed) << "no object placed";
    yeKeepScreenshot(a.x, "a-placed");
    // The Build Manager's panel, redrawn once a click has been taken. It has settled once at most
    // a caret blinks in it: a field that took the click blinks for as long as it has the keys.
    auto panelTakes = [&](int wx, int wy) {
        std::vector<uint32_t> before = region(YE_BM_X, YE_BM_Y, 260, 330);
        a.click(wx, wy);
        bool changed = a.x.waitChange(ox + YE_BM_X, oy + YE_BM_Y, 260, 330, before, 10);
        std::vector<std::vector<uint32_t>> pictures;
        yeSettle(a.x, yeRect{ox + YE_BM_X, oy + YE_BM_Y, 260, 330}, &pictures, YE_STEP_S);
        return changed;
    };
    // The image gallery fills once the placed sign has loaded (slow on a loaded machine): its
    // logo is clicked once it shows one.
    bool gallery = yeWaitFor([&] { return yeFractionOf(region(YE_BM_X + 130, YE_BM_Y + 52, 100, 70), 0xD4D0C8, 6) < 0.5; },
                             YE_STEP_S);
    yeKeepScreenshot(a.x, "a-gallery");
    ASSERT_TRUE(gallery) << "the image gallery shows no picture (is the placed object the sign? Import is enabled "
                            "for the sign only: "
                         << enabledLabel(YE_BM_X + 194, YE_BM_Y + 154, 32, 10) << ")";
    // The panel shows nothing new for this click (a wait for a change waited out its whole bound in
    // every run): it is only let settle. Publish below is enabled once the sign has its logo.
    a.click(YE_BM_X + 180, YE_BM_Y + 87);
    std::vector<std::vector<uint32_t>> logoPictures;
    yeSettle(a.x, yeRect{ox + YE_BM_X, oy + YE_BM_Y, 260, 330}, &logoPictures, YE_STEP_S);
    // A click on a field that a busy client did not see is made again (the field shows no caret
    // without it).
    auto panelClick = [&](int wx, int wy) {
        bool taken = false;
        for (int attempt = 0; attempt < 3 && !taken; attempt++)
            taken = panelTakes(wx, wy);
        return taken;
    };
    // Its link, then its description: each field shows its caret once it has the keys; leaving the
    // link field stores the link.
    EXPECT_TRUE(panelClick(YE_BM_X + 80, YE_BM_Y + 228));
    a.x.type(url);
    EXPECT_TRUE(panelClick(YE_BM_X + 119, YE_BM_Y + 263));
    a.x.type("Ann's site");
    EXPECT_TRUE(panelClick(YE_BM_X + 80, YE_BM_Y + 228));
    // Publish, once enabled (the sign has its logo, link and description), then OK in its dialog
    // (in the middle of the window).
    bool publishable = yeWaitFor([&] { return enabledLabel(YE_BM_X + 190, YE_BM_Y + 304, 38, 10); }, YE_STEP_S);
    yeKeepScreenshot(a.x, "a-publishable");
    ASSERT_TRUE(publishable) << "Publish was not enabled";
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; attempt++)
        dialog = changes(279, 140, 260, 200, [&] { a.click(YE_BM_X + 209, YE_BM_Y + 310); }, 20);
    EXPECT_TRUE(dialog) << "no publish dialog";
    // Publishing starts (the client logs it, then asks for a blob number); Enter is pressed again
    // until it does.
    const size_t logFrom = a.c.log().size();
    auto publishing = [&] {
        return a.c.log().find("ycPublishSite called for site", logFrom) != std::string::npos ||
               !app.framesOf(140).empty();
    };
    bool begun = false;
    for (int attempt = 0; attempt < 3 && !begun; attempt++) {
        // The dialog takes the keys once it is drawn: Enter presses its OK.
        a.x.waitSteady(ox + 279, oy + 140, 260, 200, YE_STEP_S);
        a.x.focus(a.top);
        a.x.key("Return");
        begun = yeWaitFor(publishing, 15);
    }
    yeMark(begun ? "publishing begun" : "publishing not begun");
    bool published = app.waitFor(136, 1, ytBoundMs(90000));
    yeKeepScreenshot(a.x, "a-published");
    ASSERT_TRUE(published) << "the site update did not reach the App Server (publishing begun: " << begun
                           << ", blob packets " << app.framesOf(134).size() << ", links " << app.framesOf(128).size()
                           << ")";
}

std::string yeSiteFile(yeUser &u)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(u.world.data, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() == 13 && n.compare(9, 4, ".yai") == 0 && e.path().parent_path().filename() == "updates")
            return e.path().string();
    }
    return std::string();
}

bool yeSiteKept(yeUser &u)
{
    std::string f = yeSiteFile(u);
    if (f.empty())
        return false;
    std::string log = u.c.log();
    size_t named = log.find(std::filesystem::path(f).filename().string());
    return named != std::string::npos && log.find("yudProcess: returning 1", named) != std::string::npos;
}

bool yeBuildSelectionOn(yeDisplay &x, int ox, int oy)
{
    int dark = 0;
    for (uint32_t p : x.grab(ox + YE_BM_X + 4, oy + YE_BM_Y + 135, 110, 32))
        dark += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
    return dark > 100;
}

bool yeBuildPlaceFromGallery(yeDisplay &x, yeWindow_t top, int ox, int oy, int seconds)
{
    // The resources meter's used part is white: its white pixels over the middle rows of the bar
    // (none while the window has not drawn it yet, its face being grey).
    auto meterUsed = [&] {
        int white = 0;
        for (uint32_t p : x.grab(ox + YE_BM_X + 3, oy + YE_BM_Y + 321, 168, 5))
            white += (p & 0xFFFFFF) == 0xFFFFFF;
        return white;
    };
    const int usedBefore = meterUsed();
    auto placedAny = [&] { return yeBuildSelectionOn(x, ox, oy) || meterUsed() > usedBefore + 5; };
    // A double click is read from two clicks a few frames apart; one lost (the window still drawing
    // itself when it came) places nothing and is made again.
    for (int attempt = 0; attempt < 4; attempt++) {
        x.focus(top);
        x.doubleClick(ox + YE_BM_X + 44, oy + YE_BM_Y + 87);
        if (yeWaitFor(placedAny, 10))
            return yeWaitFor([&] { return yeBuildSelectionOn(x, ox, oy); }, seconds);
    }
    return false;
}

int yeRightmostInk(const std::vector<uint32_t> &px, int w)
{
    int right = -1;
    for (size_t i = 0; i < px.size(); i++)
        if (((px[i] >> 16) & 0xFF) < 180 && (int)(i % (size_t)w) > right)
            right = (int)(i % (size_t)w);
    return right;
}

bool yeManagerShown(yeUser &u)
{
    size_t blue = 0;
    std::vector<uint32_t> px = u.region(YE_BM_X + 4, YE_BM_Y + 6, 150, 12);
    for (uint32_t p : px)
        blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
    return !px.empty() && blue * 2 > px.size();
}

::testing::AssertionResult yeOpenPropertyList(yeUser &a, ypAppServer &app)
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
        YE_STEP_S);
    if (!asked)
        return ::testing::AssertionFailure() << "the property list was not asked for";
    a.x.waitSteady(ox + YE_PD_X, oy + YE_PD_Y, YE_PD_W, YE_PD_H, YE_STEP_S);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult yeBuildOnRow(yeUser &a, int row)
{
    int ox, oy;
    if (!a.origin(&ox, &oy))
        return ::testing::AssertionFailure() << "no main window";
    const int y = YE_PD_ROW_Y + 12 * row;
    bool built = yeWaitFor(
        [&] {
            // The row is marked once chosen; only then does Build take a click.
            std::vector<uint32_t> before = a.region(YE_PD_X + 4, y, 200, 12);
            a.click(YE_PD_X + 30, y + 5);
            if (!a.x.waitChange(ox + YE_PD_X + 4, oy + y, 200, 12, before, 10))
                return false;
            a.x.waitSteady(ox + YE_PD_X, oy + YE_PD_Y, YE_PD_W, YE_PD_H, 10);
            std::vector<uint32_t> dialog = a.region(YE_PD_X, YE_PD_Y, YE_PD_W, YE_PD_H);
            a.click(YE_PD_BUILD_X, YE_PD_BUILD_Y);
            return a.x.waitChange(ox + YE_PD_X, oy + YE_PD_Y, YE_PD_W, YE_PD_H, dialog, 10);
        },
        YE_STEP_S);
    return built ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "Build took no click";
}
