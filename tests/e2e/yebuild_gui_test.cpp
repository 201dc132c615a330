// Journey: leasing land and building on it. A member opens the Leasing Manager from the running
// client's menu, picks a free unit on its map, accepts the agreement and leases it; then builds
// there from a gallery, gives the object an address and publishes. A second user's client gets the
// published site from the Update Server, has it in its scene once started again, and goes to the
// site's address, whose page opens in its viewer; the sign shows its logo, and a click on it opens
// the page again. Places in the main window (819 x 614) are window-relative: the Lease menu button, the
// wizard pages at the 3D view's top-left, the Build Manager's galleries, fields and buttons.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;
// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int BM_X = 557, BM_Y = 277;

// The tract the client starts in (the default start position), as the App Server codes it.
uint32_t startTract(void)
{
    return ymLocationIdFromXY(1057792 / 4, 1057792 / 4) & 0xfffff000u;
}

// Ann is a leasing member; the start tract and its eastern neighbour lease instantly.
std::string fixture(void)
{
    char tracts[160];
    uint32_t t = startTract();
    uint32_t east = ymLocationIdFromXY((1057792 + 2048) / 4, 1057792 / 4) & 0xfffff000u;
    snprintf(tracts, sizeof tracts, "tract 0x%08x 1 25 0\ntract 0x%08x 1 25 0\n", t, east);
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n"
                       "member bob bobpw bobsec 1002 0 bob@example.org\n"
                       "personality bob 2011 1 4 Bob\n") +
           tracts;
}

// The logo's blues as the 3D view draws them: darker than any sky, blue well above red and green.
bool logoBlue(uint32_t p)
{
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 65 && b > r + 35 && b > g + 20;
}

// The sign's logo ahead of the user: the middle of the logo's blues in the left part of the 3D
// view below its top (a viewer that closed can leave its place unpainted for a while on the
// right). False when fewer than 100 of its pixels show.
bool findLogo(yeUser &u, int *sx, int *sy)
{
    int ox, oy;
    if (!u.origin(&ox, &oy))
        return false;
    const int left = 97, top = 250, width = 400, height = 300;   // window-relative
    std::vector<uint32_t> px = u.x.grab(ox + left, oy + top, width, height);
    if (px.size() != (size_t)width * height)
        return false;
    long n = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (logoBlue(px[(size_t)y * width + x]))
                n++, sumX += x, sumY += y;
    if (n < 100)
        return false;
    *sx = ox + left + (int)(sumX / n), *sy = oy + top + (int)(sumY / n);
    return true;
}

// The chat window shows itself when the client enters its area's room: kept in the screen's
// bottom-right corner, off the main window, where the Build Manager stands.
void chatInTheCorner(yeUser &u)
{
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
}

TEST(ClientBuilding, LeaseBuildPublishAndVisit)
{
    yeServers servers(fixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser a(servers, "ann", "annpw");
    chatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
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
    bool land = a.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, STEP_S);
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
                       STEP_S);
    };
    ASSERT_TRUE(yeWaitFor([&] { return !app.framesOf(111).empty(); }, 5));
    // The price page replaces the page that shows while the price loads, whose Next is disabled
    // and takes no Enter: the keys are typed once Next is enabled, as a user reads the price first.
    bool pricePage = yeWaitFor([&] { return enabledLabel(233, 249, 30, 10); }, STEP_S);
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
    bool shownLeased = yeWaitFor(leasedBlue, STEP_S);
    yeKeepScreenshot(a.x, "a-leased");
    EXPECT_TRUE(shownLeased) << "the leased unit is not tinted as leased";

    // "Build Now" (the success page's OK): build mode at the new property, the Build Manager open.
    // The view changes as the Leasing Manager ends, before the Build Manager shows (a while later on
    // a loaded machine): its blue title band is waited for, else the clicks below land on the ground.
    auto managerShown = [&] {
        size_t blue = 0;
        std::vector<uint32_t> px = region(BM_X + 4, BM_Y + 6, 150, 12);
        for (uint32_t p : px)
            blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
        return blue * 2 > px.size();
    };
    ASSERT_TRUE(changes(BM_X + 0, BM_Y + 0, 260, 60, [&] {
        a.x.focus(a.top);
        a.x.key("Return");
    }, STEP_S));
    bool manager = a.c.waitWhileWorking(managerShown, STEP_S);
    yeKeepScreenshot(a.x, "a-build-manager");
    ASSERT_TRUE(manager) << "the Build Manager did not show";
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    // The object gallery shows one model at a time, the sign first: a double click places it; the
    // image gallery then shows the logos and a click puts one on the sign.
    // A double click is read from two clicks a few frames apart: made again until the Move,
    // Rotate and Remove buttons are enabled for the placed sign (their icons dark, not grey: the
    // window may still be drawing itself when the first double click comes).
    auto selectionOn = [&] {
        int dark = 0;
        for (uint32_t p : region(BM_X + 4, BM_Y + 135, 110, 32))
            dark += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
        return dark > 100;
    };
    bool placed = false;
    for (int attempt = 0; attempt < 4 && !placed; attempt++) {
        a.x.focus(a.top);
        a.x.doubleClick(ox + BM_X + 44, oy + BM_Y + 87);
        placed = yeWaitFor(selectionOn, 10);
    }
    ASSERT_TRUE(placed) << "no object placed";
    yeKeepScreenshot(a.x, "a-placed");
    // The Build Manager's panel, redrawn once a click has been taken. It has settled once at most
    // a caret blinks in it: a field that took the click blinks for as long as it has the keys.
    auto panelTakes = [&](int wx, int wy) {
        std::vector<uint32_t> before = region(BM_X, BM_Y, 260, 330);
        a.click(wx, wy);
        bool changed = a.x.waitChange(ox + BM_X, oy + BM_Y, 260, 330, before, 10);
        std::vector<std::vector<uint32_t>> pictures;
        yeSettle(a.x, yeRect{ox + BM_X, oy + BM_Y, 260, 330}, &pictures, STEP_S);
        return changed;
    };
    // The image gallery fills once the placed sign has loaded (slow on a loaded machine): its
    // logo is clicked once it shows one.
    bool gallery = yeWaitFor([&] { return yeFractionOf(region(BM_X + 130, BM_Y + 52, 100, 70), 0xD4D0C8, 6) < 0.5; },
                             STEP_S);
    yeKeepScreenshot(a.x, "a-gallery");
    ASSERT_TRUE(gallery) << "the image gallery shows no picture (is the placed object the sign? Import is enabled "
                            "for the sign only: "
                         << enabledLabel(BM_X + 194, BM_Y + 154, 32, 10) << ")";
    panelTakes(BM_X + 180, BM_Y + 87);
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
    std::string url = servers.set.page->url("/index.html");
    EXPECT_TRUE(panelClick(BM_X + 80, BM_Y + 228));
    a.x.type(url);
    EXPECT_TRUE(panelClick(BM_X + 119, BM_Y + 263));
    a.x.type("Ann's site");
    EXPECT_TRUE(panelClick(BM_X + 80, BM_Y + 228));
    // Publish, once enabled (the sign has its logo, link and description), then OK in its dialog
    // (in the middle of the window).
    bool publishable = yeWaitFor([&] { return enabledLabel(BM_X + 190, BM_Y + 304, 38, 10); }, STEP_S);
    yeKeepScreenshot(a.x, "a-publishable");
    ASSERT_TRUE(publishable) << "Publish was not enabled";
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; attempt++)
        dialog = changes(279, 140, 260, 200, [&] { a.click(BM_X + 209, BM_Y + 310); }, 20);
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
        a.x.waitSteady(ox + 279, oy + 140, 260, 200, STEP_S);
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
    std::vector<ypFrame> links = app.framesOf(128);
    ASSERT_FALSE(links.empty());

    // B starts now: the Update Server hands the published site to its site update, which keeps it
    // in the program folder's updates.
    yeUser b(servers, "bob", "bobpw");
    chatInTheCorner(b);
    ASSERT_TRUE(b.x.ok());
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    namespace fs = std::filesystem;
    auto siteFile = [&] {
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(b.world.data, ec)) {
            std::string n = e.path().filename().string();
            if (n.size() == 13 && n.compare(9, 4, ".yai") == 0 && e.path().parent_path().filename() == "updates")
                return e.path().string();
        }
        return std::string();
    };
    ASSERT_TRUE(yeWaitFor([&] { return !siteFile().empty(); }, 90)) << "B did not get the published site";
    EXPECT_FALSE(servers.set.updt->requests().empty());
    // The site's file is written part way through its update; the update ends with the site's
    // address and description kept beside it. B is closed only once it has processed the update
    // that named the file to its end.
    auto siteKept = [&] {
        std::string f = siteFile();
        if (f.empty())
            return false;
        std::string log = b.c.log();
        size_t named = log.find(fs::path(f).filename().string());
        return named != std::string::npos && log.find("yudProcess: returning 1", named) != std::string::npos;
    };
    ASSERT_TRUE(yeWaitFor(siteKept, STEP_S)) << "B did not finish the update that brought the site";

    // Tracts are placed as they load, and B's were loaded before the site arrived: B starts
    // again, and its start places the new site in its tract once the tract has loaded, which is
    // part of the start.
    b.x.close(b.top);
    ASSERT_TRUE(b.c.waitExit(60));
    std::ofstream(b.world.file("ylerror.log"), std::ios::trunc);
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    ASSERT_TRUE(b.c.waitLog("7 web sites in the scene", YE_START_S)) << "the published site is not in B's scene";

    // B goes to the site's address: typed into the URL field, located by the App Server (which
    // learnt it from the publish); B travels there and the page opens in B's viewer.
    ASSERT_TRUE(yeTypeAddress(b.x, b.top, url)) << "the URL field did not take the address";
    EXPECT_TRUE(app.waitFor(169, 1, ytBoundMs(30000))) << "no locate request";
    const std::string viewerTitle = "Loopback pages -- Yaro Web Viewer";
    yeWindow_t v = b.x.waitWindow(viewerTitle, b.c.pid(), STEP_S);
    ASSERT_NE(v, 0u) << "B's viewer did not open the site's page";
    auto servedPages = [&] {
        size_t n = 0;
        for (const ypHttpRequest &r : servers.set.page->requests())
            n += r.target == "/index.html";
        return n;
    };
    EXPECT_GE(servedPages(), 1u);
    // B arrives short of the site, where the locate answer asked it to stop.
    EXPECT_TRUE(b.c.waitWhileWorking([&] { return b.c.logged("s_Travel QUIT!"); }, STEP_S)) << "B did not arrive";
    yeKeepScreenshot(b.x, "b-page");

    // With the viewer closed, the sign stands ahead of B showing its logo; a click on the logo opens
    // its page again.
    b.x.close(v);
    ASSERT_TRUE(yeWaitFor([&] { return b.x.findWindow(viewerTitle, b.c.pid()) == 0; }, STEP_S));
    int signX = 0, signY = 0;
    ASSERT_TRUE(yeWaitFor([&] { return findLogo(b, &signX, &signY); }, STEP_S)) << "no logo ahead of B";
    yeKeepScreenshot(b.x, "b-logo");
    size_t served = servedPages();
    ASSERT_TRUE(yeWaitFor(
        [&] {
            b.x.focus(b.top);
            b.x.moveTo(signX - 3, signY);
            b.x.click(signX, signY, 1, 300);
            return yeWaitFor([&] { return b.x.findWindow(viewerTitle, b.c.pid()) != 0; }, 15);
        },
        STEP_S))
        << "a click on the sign opened no page";
    EXPECT_TRUE(yeWaitFor([&] { return servedPages() > served; }, STEP_S));
    // The page is painted a moment after it was served.
    int vx, vy, vw, vh;
    yeWindow_t again = b.x.findWindow(viewerTitle, b.c.pid());
    if (again && b.x.geometry(again, &vx, &vy, &vw, &vh))
        b.x.waitSteady(vx, vy, vw, vh, STEP_S);
    yeKeepScreenshot(b.x, "b-last-step");
}

} // namespace
