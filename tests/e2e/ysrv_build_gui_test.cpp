// Journeys against the real yaroserver: a demo member leases a unit of the start tract in the
// Leasing Manager, builds a sign there and publishes it; a second running client gets the site from
// the Update Server's stream without a restart of the server, and both survive the server's
// restart. A SIGKILL of the server in the middle of a publish leaves the site either whole or not
// there at all; one in the middle of a lease leaves the unit leased and the property there, or
// neither. The site's link is a page on a
// loopback page server. Places in the main window (819 x 614) are window-relative.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/ysrv.h"
#include "tests/peers/yppageserver.h"
#include "tests/peers/ypworld.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

namespace fs = std::filesystem;

const int STEP_S = YE_STEP_S;
// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int BM_X = 557, BM_Y = 277;

// The chat window shows itself when the client enters its area's room: kept in the screen's
// bottom-right corner, off the main window, where the Build Manager stands.
void chatInTheCorner(ysrvUser &u)
{
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
}

// The pages of the loopback page server, for the site's link.
struct Pages {
    ypHttpServer http{ypPageHandler((fs::path(ypWorldFixturePath()).parent_path() / "pages").string()), 100000,
                      1800 * 1000};
};

// The main window of a logged-in member, and the steps of leasing, building and publishing there.
struct Builder {
    ysrvUser &u;
    int ox = 0, oy = 0;
    explicit Builder(ysrvUser &user) : u(user) { u.origin(&ox, &oy); }

    std::vector<uint32_t> region(int left, int top, int width, int height)
    {
        return u.x.grab(ox + left, oy + top, width, height);
    }
    void click(int wx, int wy)
    {
        u.x.focus(u.top);
        u.x.click(ox + wx, oy + wy, 1, 300);
    }
    bool changes(int left, int top, int width, int height, const std::function<void()> &act, int seconds)
    {
        std::vector<uint32_t> before = region(left, top, width, height);
        act();
        return yeWaitFor([&] { return region(left, top, width, height) != before; }, seconds);
    }
    // A button's label drawn black, as an enabled button's is (a disabled one's is grey).
    bool enabledLabel(int left, int top, int width, int height)
    {
        int dark = 0;
        for (uint32_t p : region(left, top, width, height))
            dark += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
        return dark >= 8;
    }

    // Lease, "Leasing Manager...", a free unit ahead on its map, the pages through to the security
    // password. The lease request has gone out when this returns true.
    ::testing::AssertionResult lease(const std::string &security)
    {
        ::testing::AssertionResult map = openMap();
        return map ? leaseAhead(security) : map;
    }

    // Lease, "Leasing Manager...": the view rises over the land and shows its units.
    ::testing::AssertionResult openMap()
    {
        bool started = false;
        for (int attempt = 0; attempt < 4 && !started; attempt++) {
            u.x.key("Escape");
            if (!changes(243, 60, 120, 40, [&] { click(203, 52); }, 10))
                continue;
            started = changes(3, 530, 180, 24, [&] { click(300, 53); }, 10);
        }
        if (!started)
            return ::testing::AssertionFailure() << "the Leasing Manager did not start";
        // The camera rises above the land a step a frame (slowly on a loaded machine); the map is
        // there once units for instant lease show in red.
        bool shown = yeWaitFor([&] { return freeUnit(); }, 5 * STEP_S);
        if (!shown) {
            yeKeepScreenshot(u.x, std::string(u.who.login) + "-no-free-unit");
            return ::testing::AssertionFailure() << "no unit for instant lease shows on the map";
        }
        // Where the camera came to rest.
        u.x.waitSteady(ox + 300, oy + 130, 500, 400, STEP_S, 3000);
        freeUnit();
        yeKeepScreenshot(u.x, std::string(u.who.login) + "-lease-map");
        return ::testing::AssertionSuccess();
    }

    // The unit ahead on the map: its price, the pages through to the security password.
    ::testing::AssertionResult leaseAhead(const std::string &security)
    {
        // The free unit found on the map: the hover marks it, a click asks for its price, whose
        // page has its Next enabled once the price came.
        bool priced = false;
        for (int attempt = 0; attempt < 4 && !priced; attempt++) {
            std::vector<uint32_t> unmarked = region(unitX - 40, unitY - 40, 120, 100);
            u.x.moveTo(ox + unitX - 10, oy + unitY);
            u.x.moveTo(ox + unitX, oy + unitY);
            u.x.waitChange(ox + unitX - 40, oy + unitY - 40, 120, 100, unmarked, 5);
            click(unitX, unitY);
            priced = yeWaitFor([&] { return pageShown() && enabledLabel(233, 249, 30, 10); }, 15);
        }
        yeKeepScreenshot(u.x, std::string(u.who.login) + "-price");
        if (!priced)
            return ::testing::AssertionFailure() << "no price page with its Next enabled";
        auto page = [&](const char *text) {
            return changes(3, 72, 270, 200,
                           [&] {
                               u.x.focus(u.top);
                               if (text)
                                   u.x.type(text);
                               u.x.key("Return");
                           },
                           STEP_S);
        };
        if (!page(nullptr) || !page("Ann's Place") || !page(nullptr) || !page(nullptr))
            return ::testing::AssertionFailure() << "the lease pages did not step on";
        u.x.focus(u.top);
        u.x.type(security);
        u.x.key("Return");
        return ::testing::AssertionSuccess();
    }

    // A click on the map takes the unit below and right of the pointer: the place to click has
    // red (for instant lease) there, the nearest to the view's middle below the horizon, right of
    // the legend; it goes to unitX, unitY. False when none shows.
    int unitX = 0, unitY = 0;
    bool freeUnit()
    {
        const int left = 300, top = 200, width = 500, height = 330;
        std::vector<uint32_t> px = region(left, top, width, height);
        if (px.size() != (size_t)width * height)
            return false;
        // The tint is laid over the ground's texture: red well above green and blue, with specks.
        auto red = [&](int x, int y) {
            uint32_t p = px[(size_t)y * width + x];
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            return r > 80 && r > g + 50 && r > b + 50;
        };
        auto redBelowRight = [&](int x, int y) {
            int n = 0, all = 0;
            for (int dy = 15; dy < 45; dy += 3)
                for (int dx = 15; dx < 65; dx += 3)
                    n += red(x + dx, y + dy), all++;
            return n * 100 >= all * 85;
        };
        long best = -1;
        for (int y = 0; y + 45 < height; y += 3)
            for (int x = 0; x + 65 < width; x += 3) {
                if (!red(x + 15, y + 15) || !redBelowRight(x, y))
                    continue;
                long d = (long)(x + left - 410) * (x + left - 410) + (long)(y + top - 380) * (y + top - 380);
                if (best < 0 || d < best)
                    best = d, unitX = x + left, unitY = y + top;
            }
        return best >= 0;
    }

    // A page of the Leasing Manager stands at the 3D view's top-left, on the dialogs' grey.
    bool pageShown() { return yeFractionOf(region(3, 72, 270, 200), 0xD4D0C8, 6) > 0.4; }

    // The picked unit shows as leased: its tint turns from the selection's purple to blue.
    bool leasedBlue()
    {
        size_t blue = 0;
        std::vector<uint32_t> px = region(unitX + 15, unitY + 15, 50, 30);
        for (uint32_t p : px)
            if ((p & 0xFF) > 90 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60)
                blue++;
        return !px.empty() && blue * 2 > px.size();
    }

    bool managerShown()
    {
        size_t blue = 0;
        std::vector<uint32_t> px = region(BM_X + 4, BM_Y + 6, 150, 12);
        for (uint32_t p : px)
            blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
        return !px.empty() && blue * 2 > px.size();
    }

    // The panel, redrawn once a click has been taken; settled once at most a caret blinks in it (a
    // field that took the click blinks for as long as it has the keys).
    bool panelTakes(int wx, int wy)
    {
        std::vector<uint32_t> before = region(BM_X, BM_Y, 260, 330);
        click(wx, wy);
        bool changed = u.x.waitChange(ox + BM_X, oy + BM_Y, 260, 330, before, 10);
        std::vector<std::vector<uint32_t>> pictures;
        yeSettle(u.x, yeRect{ox + BM_X, oy + BM_Y, 260, 330}, &pictures, STEP_S);
        return changed;
    }
    bool panelClick(int wx, int wy)
    {
        bool taken = false;
        for (int attempt = 0; attempt < 3 && !taken; attempt++)
            taken = panelTakes(wx, wy);
        return taken;
    }

    // "Build Now" on the lease's success page: the Build Manager at the new property; a sign
    // placed, its logo, link and description given, until Publish is enabled.
    ::testing::AssertionResult buildSign(const std::string &url)
    {
        if (!changes(BM_X, BM_Y, 260, 60,
                     [&] {
                         u.x.focus(u.top);
                         u.x.key("Return");
                     },
                     STEP_S) ||
            !yeWaitFor([&] { return managerShown(); }, 3 * STEP_S))
            return ::testing::AssertionFailure() << "the Build Manager did not show";
        u.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
        auto selectionOn = [&] {
            int dark = 0;
            for (uint32_t p : region(BM_X + 4, BM_Y + 135, 110, 32))
                dark += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
            return dark > 100;
        };
        bool placed = false;
        for (int attempt = 0; attempt < 4 && !placed; attempt++) {
            u.x.focus(u.top);
            u.x.doubleClick(ox + BM_X + 44, oy + BM_Y + 87);
            placed = yeWaitFor(selectionOn, 10);
        }
        if (!placed)
            return ::testing::AssertionFailure() << "no object placed";
        if (!yeWaitFor([&] { return yeFractionOf(region(BM_X + 130, BM_Y + 52, 100, 70), 0xD4D0C8, 6) < 0.5; },
                       STEP_S))
            return ::testing::AssertionFailure() << "the image gallery shows no picture";
        panelTakes(BM_X + 180, BM_Y + 87);
        panelClick(BM_X + 80, BM_Y + 228);
        u.x.type(url);
        panelClick(BM_X + 119, BM_Y + 263);
        u.x.type("Ann's site");
        panelClick(BM_X + 80, BM_Y + 228);
        if (!yeWaitFor([&] { return enabledLabel(BM_X + 190, BM_Y + 304, 38, 10); }, STEP_S))
            return ::testing::AssertionFailure() << "Publish was not enabled";
        return ::testing::AssertionSuccess();
    }

    // Publish, then OK in its dialog, until the client starts publishing.
    ::testing::AssertionResult publish()
    {
        size_t before = u.c.log().size();
        auto begun = [&] { return u.c.log().find("ycPublishSite called for site", before) != std::string::npos; };
        for (int attempt = 0; attempt < 3 && !begun(); attempt++) {
            if (!changes(279, 140, 260, 200, [&] { click(BM_X + 209, BM_Y + 310); }, 20))
                continue;
            u.x.waitSteady(ox + 279, oy + 140, 260, 200, STEP_S);
            u.x.focus(u.top);
            u.x.key("Return");
            yeWaitFor(begun, 15);
        }
        if (!begun())
            return ::testing::AssertionFailure() << "publishing did not begin";
        return ::testing::AssertionSuccess();
    }
    // The server acknowledged every part of the publish after the log's first `from` bytes.
    bool published(size_t from = 0)
    {
        return u.c.log().find("ycPublishSite:s_Publish Publish Complete", from) != std::string::npos;
    }
};

// The site file an update brought into a client's program folder ("" when none yet), once the
// update that named it was processed to its end.
std::string keptSite(ysrvUser &u)
{
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(u.world.data, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() == 13 && n.compare(9, 4, ".yai") == 0 && e.path().parent_path().filename() == "updates") {
            std::string log = u.c.log();
            size_t named = log.find(n);
            if (named != std::string::npos && log.find("yudProcess: returning 1", named) != std::string::npos)
                return e.path().string();
        }
    }
    return "";
}

// The count after "label" in the server's status output, or -1.
int statusCount(ysrvServer &server, const std::string &label)
{
    std::string out;
    if (server.admin({"status"}, &out) != 0)
        return -1;
    size_t at = out.find(label);
    if (at == std::string::npos)
        return -1;
    at = out.find_first_of("0123456789", at + label.size());
    return at == std::string::npos ? -1 : atoi(out.c_str() + at);
}

// The number before "label" in the server's status output ("2 properties leased"), or -1.
int statusCountBefore(ysrvServer &server, const std::string &label)
{
    std::string out;
    if (server.admin({"status"}, &out) != 0)
        return -1;
    size_t at = out.find(label);
    if (at == std::string::npos || at < 2)
        return -1;
    size_t end = out.find_last_of("0123456789", at);
    size_t start = out.find_last_not_of("0123456789", end);
    return end == std::string::npos ? -1 : atoi(out.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// How often the client has joined a chat room: it joins its area's room again after each login.
size_t roomJoins(ysrvUser &u)
{
    size_t n = 0;
    std::string log = u.c.log();
    for (size_t at = log.find(" chatroom "); at != std::string::npos; at = log.find(" chatroom ", at + 1))
        n++;
    return n;
}

// Ann leases, builds and publishes while Bob's client runs: Bob's client gets the site from the
// Update Server's stream as it comes, without a restart of either; the server is stopped and started
// again and a newcomer's client still gets it, in its scene at the start.
TEST(ServerJourney, LeaseBuildPublishAndASecondClientSeesTheSite)
{
    Pages pages;
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    const int sitesBefore = statusCount(server, "sites");
    ASSERT_GE(sitesBefore, 0) << server.log();
    ysrvUser b(server, YSRV_BOB);
    chatInTheCorner(b);
    ASSERT_TRUE(ysrvLoggedIn(b, server));
    ASSERT_TRUE(b.c.waitSites(STEP_S));

    ysrvUser a(server, YSRV_ANN);
    chatInTheCorner(a);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    Builder ann(a);
    ASSERT_TRUE(ann.lease("annsec"));
    bool leased = yeWaitFor([&] { return ann.leasedBlue(); }, STEP_S);
    yeKeepScreenshot(a.x, "a-leased");
    ASSERT_TRUE(leased) << "the leased unit at " << ann.unitX << ", " << ann.unitY << " is not tinted as leased\n"
                        << server.log();
    std::string url = pages.http.url("/index.html");
    ASSERT_TRUE(ann.buildSign(url));
    ASSERT_TRUE(ann.publish());
    bool published = yeWaitFor([&] { return ann.published(); }, 90);
    yeKeepScreenshot(a.x, "a-published");
    ASSERT_TRUE(published) << a.c.log() << server.log();
    EXPECT_EQ(statusCount(server, "sites"), sitesBefore + 1);

    // Bob's running client gets the site through its Update Server connection.
    EXPECT_TRUE(yeWaitFor([&] { return !keptSite(b).empty(); }, 90)) << "Bob did not get the site\n" << b.c.log();

    // The server stopped and started on its data: a newcomer (Bob's second client, with a fresh
    // program folder) gets the site at its start and has it in its scene.
    ASSERT_TRUE(server.stop()) << server.log();
    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_EQ(statusCount(server, "sites"), sitesBefore + 1);
    b.x.close(b.top);
    ASSERT_TRUE(b.c.waitExit(60));
    ysrvUser newcomer(server, YSRV_BOB);
    chatInTheCorner(newcomer);
    ASSERT_TRUE(ysrvLoggedIn(newcomer, server));
    ASSERT_TRUE(yeWaitFor([&] { return !keptSite(newcomer).empty(); }, 90)) << newcomer.c.log();
    // Tracts are placed as they load: started again, the client has the site in its scene.
    newcomer.x.close(newcomer.top);
    ASSERT_TRUE(newcomer.c.waitExit(60));
    std::ofstream(newcomer.world.file("ylerror.log"), std::ios::trunc);
    ASSERT_TRUE(newcomer.startAndLogIn()) << newcomer.c.log();
    EXPECT_TRUE(newcomer.c.waitLog("7 web sites in the scene", YE_START_S)) << newcomer.c.log();
    yeKeepScreenshot(newcomer.x, "newcomer-last-step");
}

// The server is killed with SIGKILL as soon as Ann's client starts publishing. Started again, it
// holds the site whole or not at all (its status and a newcomer's client agree); Ann's client comes
// back and logs in by itself.
TEST(ServerJourney, AKillInTheMiddleOfAPublishLeavesNoHalfSite)
{
    Pages pages;
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    const int sitesBefore = statusCount(server, "sites");
    ASSERT_GE(sitesBefore, 0) << server.log();
    ysrvUser a(server, YSRV_ANN);
    chatInTheCorner(a);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    Builder ann(a);
    ASSERT_TRUE(ann.lease("annsec"));
    ASSERT_TRUE(yeWaitFor([&] { return ann.leasedBlue(); }, STEP_S)) << server.log();
    ASSERT_TRUE(ann.buildSign(pages.http.url("/index.html")));
    ASSERT_TRUE(ann.publish());
    server.kill9();
    ASSERT_TRUE(server.start()) << server.log();
    const int sites = statusCount(server, "sites") - sitesBefore;
    EXPECT_TRUE(sites == 0 || sites == 1) << server.log();

    // What a newcomer's client gets agrees with the status: the whole site, or nothing.
    {
        ysrvUser newcomer(server, YSRV_BOB);
        chatInTheCorner(newcomer);
        ASSERT_TRUE(ysrvLoggedIn(newcomer, server));
        // The site update walks every kind of update data, the last kind last.
        if (sites == 1) {
            EXPECT_TRUE(yeWaitFor([&] { return !keptSite(newcomer).empty(); }, 90)) << newcomer.c.log();
        }
        ASSERT_TRUE(newcomer.c.waitLog("s_DoUpdateRequest: Type <6>", 90)) << newcomer.c.log();
        EXPECT_EQ(!keptSite(newcomer).empty(), sites == 1) << newcomer.c.log();
        newcomer.x.close(newcomer.top);
        EXPECT_TRUE(newcomer.c.waitExit(60));
    }

    // Ann's client reconnects and logs in by itself.
    ASSERT_TRUE(yeWaitFor([&] { return a.c.log().rfind(" chatroom ") > a.c.log().rfind("ycPublishSite called"); },
                          5 * STEP_S))
        << a.c.log();
    yeKeepScreenshot(a.x, "a-last-step");
}

// The server is killed with SIGKILL as soon as Ann has sent her lease. Started again, it holds the
// lease whole (the unit marked and the property hers) or not at all: once her client is back, the
// unit shows as leased on her map exactly when her property count grew.
TEST(ServerJourney, AKillInTheMiddleOfALeaseLeavesTheUnitWholeOrFree)
{
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    const int before = statusCountBefore(server, "properties leased");
    ASSERT_GE(before, 0) << server.log();
    ysrvUser a(server, YSRV_ANN);
    chatInTheCorner(a);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    const size_t joins = roomJoins(a);
    Builder ann(a);
    ASSERT_TRUE(ann.lease("annsec"));
    server.kill9();
    const int unitX = ann.unitX, unitY = ann.unitY;
    ASSERT_TRUE(server.start()) << server.log();
    const int leased = statusCountBefore(server, "properties leased") - before;
    ASSERT_TRUE(leased == 0 || leased == 1) << server.log();

    // Ann leaves the Leasing Manager, whose request went unanswered; her client comes back and
    // logs in by itself.
    std::vector<uint32_t> legend = ann.region(3, 530, 180, 24);
    EXPECT_TRUE(yeWaitFor(
        [&] {
            a.x.focus(a.top);
            a.x.key("Escape");
            return yeWaitFor([&] { return ann.region(3, 530, 180, 24) != legend; }, 10);
        },
        3 * STEP_S))
        << "the legend stayed";
    ASSERT_TRUE(yeWaitFor([&] { return roomJoins(a) > joins; }, 5 * STEP_S)) << a.c.log() << server.log();
    // The lease that lost its connection ends on the client's error box ("Leasing Error", in the
    // middle of the main window, its OK at 541, 235): OK closes it.
    yeWindow_t error = a.x.waitWindow("Leasing Error", a.c.pid(), 10);
    if (!error && yeFractionOf(ann.region(260, 190, 300, 60), 0xD4D0C8, 6) > 0.5) {
        yeKeepScreenshot(a.x, "a-leasing-error");
        EXPECT_TRUE(ann.changes(260, 190, 300, 60, [&] { ann.click(541, 235); }, STEP_S)) << "the error box stayed";
    }
    if (error) {
        yeKeepScreenshot(a.x, "a-leasing-error");
        EXPECT_TRUE(yeWaitFor(
            [&] {
                if (!a.x.findWindow("Leasing Error", a.c.pid()))
                    return true;
                a.x.focus(error);
                a.x.key("Return");
                return yeWaitFor([&] { return !a.x.findWindow("Leasing Error", a.c.pid()); }, 5);
            },
            STEP_S));
    }
    ASSERT_TRUE(ann.openMap());
    // The map from the same place: the unit she picked is where it was.
    ann.unitX = unitX, ann.unitY = unitY;
    bool blue = yeWaitFor([&] { return ann.leasedBlue(); }, 10);
    yeKeepScreenshot(a.x, "a-map-after-the-kill");
    EXPECT_EQ(blue, leased == 1) << "the map and the server's count of properties disagree";
    yeKeepScreenshot(a.x, "a-last-step");
}

} // namespace
