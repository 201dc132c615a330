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
#include "tests/e2e/ysrv_build.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

namespace fs = std::filesystem;

const int STEP_S = YE_STEP_S;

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

// A console command in a client's main window (Ctrl+F7, Alt+`, the line, Enter; the console closed
// again): "name(args)". The brackets are typed with Shift held a moment, as the 3D view reads it.
bool consoleCommand(ysrvUser &u, const std::string &name, const std::string &args)
{
    const std::string said = "ycTerrainShowConsole: ";
    auto shown = [&] {
        std::string log = u.c.log();
        size_t at = log.rfind(said);
        return at != std::string::npos && log.compare(at + said.size(), 1, "1") == 0;
    };
    bool open = yeWaitFor(
        [&] {
            u.x.focus(u.top);
            u.x.chord("Control_L", "F7");
            u.x.focus(u.top);
            u.x.chord("Alt_L", "grave");
            return yeWaitFor(shown, 10);
        },
        STEP_S);
    if (!open)
        return false;
    u.x.type(name);
    u.x.chord("Shift_L", "9");
    u.x.type(args);
    u.x.chord("Shift_L", "0");
    u.x.key("Return");
    u.x.chord("Alt_L", "grave");
    return yeWaitFor([&] { return !shown(); }, STEP_S);
}

// Pixels of the leasing overlay's blue (a leased unit's tint) on the ground: the lower part of the
// 3D view, below the horizon, where the sky's blues never come.
size_t overlayBlue(ysrvUser &u)
{
    int sx, sy;
    if (!u.origin(&sx, &sy))
        return 0;
    size_t n = 0;
    for (uint32_t p : u.x.grab(sx, sy + 430, 819, 180)) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += r < 80 && g < 80 && b > 120 && b > r + 70;
    }
    return n;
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
// Update Server's stream as it comes, without a restart of either, and Bob, who stands on the tract
// and is not leasing, sees it on the land as drawn before (the lease another member made does not
// paint his ground with the leasing overlay); the server is stopped and started again and a
// newcomer's client still gets it, in its scene at the start.
TEST(ServerJourney, LeaseBuildPublishAndASecondClientSeesTheSite)
{
    ysrvPages pages;
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    const int sitesBefore = statusCount(server, "sites");
    ASSERT_GE(sitesBefore, 0) << server.log();
    ysrvUser b(server, YSRV_BOB);
    ysrvChatInTheCorner(b);
    ASSERT_TRUE(ysrvLoggedIn(b, server));
    ASSERT_TRUE(b.c.waitSites(STEP_S));
    // Bob goes to the tract east of the start, where Ann leases, looking at her unit.
    ASSERT_TRUE(consoleCommand(b, "warp", "1058700,1057684")) << b.c.log();
    ASSERT_TRUE(b.restWhere([](const yeRest &r) { return r.x == 1058700 && r.y == 1057684; }, STEP_S)) << b.c.log();

    ysrvUser a(server, YSRV_ANN);
    ysrvChatInTheCorner(a);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    ysrvBuilder ann(a);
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
    EXPECT_TRUE(yeWaitFor([&] { return !ysrvKeptSite(b).empty(); }, 90)) << "Bob did not get the site\n" << b.c.log();
    EXPECT_TRUE(b.c.waitLog("7 web sites in the scene", STEP_S)) << b.c.log();
    yeKeepScreenshot(b.x, "b-got-the-site");
    EXPECT_EQ(overlayBlue(b), 0u) << "Bob's ground shows the leasing overlay";

    // The server stopped and started on its data: a newcomer (Bob's second client, with a fresh
    // program folder) gets the site at its start and has it in its scene.
    ASSERT_TRUE(server.stop()) << server.log();
    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_EQ(statusCount(server, "sites"), sitesBefore + 1);
    b.x.close(b.top);
    ASSERT_TRUE(b.c.waitExit(60));
    ysrvUser newcomer(server, YSRV_BOB);
    ysrvChatInTheCorner(newcomer);
    ASSERT_TRUE(ysrvLoggedIn(newcomer, server));
    ASSERT_TRUE(yeWaitFor([&] { return !ysrvKeptSite(newcomer).empty(); }, 90)) << newcomer.c.log();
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
    ysrvPages pages;
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    const int sitesBefore = statusCount(server, "sites");
    ASSERT_GE(sitesBefore, 0) << server.log();
    ysrvUser a(server, YSRV_ANN);
    ysrvChatInTheCorner(a);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    ysrvBuilder ann(a);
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
        ysrvChatInTheCorner(newcomer);
        ASSERT_TRUE(ysrvLoggedIn(newcomer, server));
        // The site update walks every kind of update data, the last kind last.
        if (sites == 1) {
            EXPECT_TRUE(yeWaitFor([&] { return !ysrvKeptSite(newcomer).empty(); }, 90)) << newcomer.c.log();
        }
        ASSERT_TRUE(newcomer.c.waitLog("s_DoUpdateRequest: Type <6>", 90)) << newcomer.c.log();
        EXPECT_EQ(!ysrvKeptSite(newcomer).empty(), sites == 1) << newcomer.c.log();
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
    ysrvChatInTheCorner(a);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    const size_t joins = roomJoins(a);
    ysrvBuilder ann(a);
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
    // The lease that lost its connection ends on the client's error box ("Leasing Error", drawn in
    // the middle of the main window, its OK at 541, 235): OK closes it. The box is the client's own
    // dialog, not a window of the desktop: it is waited for on the screen.
    if (yeWaitFor([&] { return yeFractionOf(ann.region(260, 190, 300, 60), 0xD4D0C8, 6) > 0.5; }, 10)) {
        yeKeepScreenshot(a.x, "a-leasing-error");
        EXPECT_TRUE(ann.changes(260, 190, 300, 60, [&] { ann.click(541, 235); }, STEP_S)) << "the error box stayed";
    }
    ASSERT_TRUE(ann.openMap());
    // The map from the same place: the unit she picked is where it was, tinted blue when leased and
    // red (free for instant lease) when not; the tint is read once it shows either.
    ann.unitX = unitX, ann.unitY = unitY;
    auto freeRed = [&] {
        size_t red = 0;
        std::vector<uint32_t> px = ann.region(unitX + 15, unitY + 15, 50, 30);
        for (uint32_t p : px) {
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            red += r > 80 && r > g + 50 && r > b + 50;
        }
        return !px.empty() && red * 2 > px.size();
    };
    yeWaitFor([&] { return ann.leasedBlue() || freeRed(); }, 10);
    bool blue = ann.leasedBlue();
    yeKeepScreenshot(a.x, "a-map-after-the-kill");
    EXPECT_EQ(blue, leased == 1) << "the map and the server's count of properties disagree";
    yeKeepScreenshot(a.x, "a-last-step");
}

} // namespace
