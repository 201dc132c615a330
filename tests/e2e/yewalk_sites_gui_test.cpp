// Walkthrough of the default world's sites, leasing and menus as a new user drives the running
// client, against the loopback servers with their own seed (tests/peers/yaroworld.txt, as
// `scripts/run --servers` starts them): a typed site address takes the user to its sign; every
// sign's page loads off line; the Lease button opens its menu, also after Tools > Leasing showed it,
// and a lease of a unit near the start goes through to its success page; the console's "stats"
// shows the statistics; menus and the About box are drawn right (goldens). Places in the main window
// (819 x 614 on the 1024 x 768 screen) are window-relative. Each step runs twice: on a bare X server
// and under a window manager (openbox), as a desktop user runs the client.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/http/plurl.h"
#include "tests/e2e/yejourney.h"
#include "tests/support/ygolden.h"
#include "tools/worldgen/ydwgen.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

namespace fs = std::filesystem;

const int STEP_S = YE_STEP_S;

// The default world's sites, as the world generator read them.
std::vector<ydwSite_t> defaultSites(void)
{
    std::ifstream f(std::string(YE_CONTENT_DIR) + "/sites.csv", std::ios::binary);
    std::string csv((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<ydwSite_t> sites;
    std::string why;
    EXPECT_TRUE(ydwParseSites(csv, &sites, &why)) << why;
    return sites;
}

// One user's client and the servers of a walkthrough step. The steps are this record's functions, so
// that the suite's tests need no fixture class of their own.
struct SitesWalk : yeWalk {
    // managed: under a window manager.
    explicit SitesWalk(bool managed) : yeWalk(managed) {}

    std::vector<uint32_t> region(int left, int top, int width, int height) { return u->region(left, top, width, height); }
    bool changes(int left, int top, int width, int height, const std::function<void()> &act, int seconds)
    {
        return u->changes(left, top, width, height, act, seconds);
    }
    // The same region twice, a second apart, alike: what it shows has settled.
    bool settled(int left, int top, int width, int height, std::vector<uint32_t> *out, int seconds)
    {
        std::vector<uint32_t> last;
        return yeWaitFor(
            [&] {
                *out = region(left, top, width, height);
                bool same = !last.empty() && *out == last;
                last = *out;
                if (!same)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                return same;
            },
            seconds);
    }
    // Opens a bar menu with a click on its button; true once the area below the button changed.
    bool openMenu(int buttonX, int menuLeft)
    {
        for (int attempt = 0; attempt < 4; attempt++) {
            u->x.focus(u->top);
            u->x.key("Escape");
            u->click(610, 52);   // a click on the bar's bare stretch closes any menu left open
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (changes(menuLeft, 60, 100, 40, [&] { u->click(buttonX, 52); }, 10))
                return true;
        }
        return false;
    }
    // The last place a travel ended at, from the client's log; false when none ended yet.
    bool travelEnd(double *x, double *y)
    {
        std::string log = u->c.log();
        size_t at = log.rfind("s_Travel QUIT!");
        if (at == std::string::npos)
            return false;
        size_t p1 = log.find("p1=", at);
        return p1 != std::string::npos && sscanf(log.c_str() + p1, "p1=%lf, %lf", x, y) == 2;
    }

    void ATypedSiteAddressTakesTheUserToItsSign();
    void EverySignOpensAPageThatLoadsOffLine();
    void TheLeaseMenuOpensAndALeaseNearTheStartGoesThrough();
    void ConsoleStatsShowsTheStatistics();
    void HelpMenuAndAboutBoxAreDrawnRight();
};

// A typed address of a default-world site: the App Server locates it and the user travels to the
// place in front of its sign, facing it.
void SitesWalk::ATypedSiteAddressTakesTheUserToItsSign()
{
    ASSERT_NO_FATAL_FAILURE(start());
    ypAppServer &app = *servers.set.app;
    ASSERT_TRUE(yeTypeAddress(u->x, u->top, "library.example.com")) << "the URL field did not take the address";
    ASSERT_TRUE(app.waitFor(169, 1, STEP_S * 1000)) << "no locate request";
    shot("typed");
    // In front of the library's board (1057900, 1058020), the App Server's stand-off away along -x.
    double x = 0, y = 0;
    // Paced by frames, which a loaded machine draws slowly: waited for while the client works at it.
    ASSERT_TRUE(u->c.waitWhileWorking([&] { return travelEnd(&x, &y); }, STEP_S)) << u->c.log();
    EXPECT_NEAR(x, 1057900 - 120, 4);
    EXPECT_NEAR(y, 1058020, 4);
    std::vector<uint32_t> view;
    settled(0, 80, 819, 534, &view, 30);
    shot("at-the-library");
}

// Every sign of the default world opens a page that ships with the world, and a click on the sign
// ahead opens it in a viewer without any network.
void SitesWalk::EverySignOpensAPageThatLoadsOffLine()
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<ydwSite_t> sites = defaultSites();
    ASSERT_FALSE(sites.empty());
    for (const ydwSite_t &s : sites) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.page.rfind("file:pages/", 0), 0u) << s.page;
        std::string file = u->world.file(s.page.substr(strlen("file:")));
        // The viewer opens it: a file inside the world folder's own "pages".
        std::string resolved;
        EXPECT_EQ(plUrlFileInside(("file://" + file).c_str(), u->world.file("pages"), &resolved), 1) << file;
        std::ifstream f(file, std::ios::binary);
        std::string html((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_NE(html.find("<title>"), std::string::npos) << file;
    }
    // The welcome sign stands straight ahead of the start view, below the middle of the 3D view.
    int px = 819 / 2, py = 614 * 65 / 100;
    yeWindow_t v = 0;
    for (int attempt = 0; attempt < 3 && !v; attempt++) {
        u->x.moveTo(ox + px - 5, oy + py);
        u->x.moveTo(ox + px, oy + py);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        u->click(px, py);
        yeWaitFor(
            [&] {
                v = u->x.findWindow("Welcome to Yaro -- Yaro Web Viewer", u->c.pid());
                return v && u->x.viewable(v);
            },
            30);
    }
    shot("welcome-page");
    ASSERT_NE(v, 0u) << u->c.log();
    EXPECT_FALSE(u->c.logged("not resolved")) << u->c.log();
}

// The Lease button opens its menu, also after Tools > Leasing has shown that menu as a submenu;
// "Leasing Manager..." starts the wizard, a free unit near the start is leased and the success page
// shows (its confirmation written to the user's runtime folder).
void SitesWalk::TheLeaseMenuOpensAndALeaseNearTheStartGoesThrough()
{
    ASSERT_NO_FATAL_FAILURE(start());
    ypAppServer &app = *servers.set.app;
    // Tools first: its "Leasing" submenu holds the same menu as the Lease button.
    ASSERT_TRUE(openMenu(283, 323)) << "the Tools menu did not open";
    u->x.moveTo(ox + 360, oy + 53);
    u->x.moveTo(ox + 365, oy + 53);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    shot("tools-leasing");
    ASSERT_TRUE(openMenu(203, 243)) << "the Lease menu did not open";
    std::vector<uint32_t> menu;
    settled(242, 44, 130, 64, &menu, 10);
    shot("lease-menu");
    // Its first row, "Leasing Manager...", in black on the menu's face.
    std::vector<uint32_t> first = region(250, 46, 90, 12);
    EXPECT_GT(yeFractionOf(first, 0xD4D0C8, 6), 0.5);
    EXPECT_GT(yeFractionOf(first, 0x000000, 40), 0.05);

    // "Leasing Manager...": the legend shows at the 3D view's bottom-left; the camera rises and the
    // session asks for the nine tracts around.
    ASSERT_TRUE(changes(3, 530, 180, 24, [&] { u->click(300, 53); }, 10)) << "the Leasing Manager did not start";
    bool land = app.waitFor(109, 9, 240000);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shot("lease-map");
    ASSERT_TRUE(land);

    // A free unit: the seed leases the start tract and its neighbours, all but the units under the
    // signs. A point left of the view's middle, ahead of the user, asks for its price.
    const int unitX = 250, unitY = 420;
    bool priced = false;
    for (int attempt = 0; attempt < 4 && !priced; attempt++) {
        u->x.moveTo(ox + unitX - 10, oy + unitY);
        u->x.moveTo(ox + unitX, oy + unitY);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        u->click(unitX, unitY);
        priced = app.waitFor(111, 1, 15000);
    }
    shot("lease-unit");
    ASSERT_TRUE(priced) << "no free unit under the click";
    auto page = [&](const char *text) {
        return changes(3, 72, 270, 200,
                       [&] {
                           u->x.focus(u->top);
                           if (text)
                               u->x.type(text);
                           u->x.key("Return");
                       },
                       STEP_S);
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));   // the price page replaces the loading page
    EXPECT_TRUE(page(nullptr));          // price -> name
    EXPECT_TRUE(page("Ann's Corner"));   // name -> agreement
    EXPECT_TRUE(page(nullptr));          // Accept -> membership
    EXPECT_TRUE(page(nullptr));          // current membership -> security
    u->x.focus(u->top);
    u->x.type("annsec");
    u->x.key("Return");
    ASSERT_TRUE(app.waitFor(113, 1, 30000)) << "no lease request";
    // The success page writes its confirmation into the user's runtime folder.
    bool success = yeWaitFor(
        [&] {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(u->world.runtime, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename() == "SuccessLease.doc")
                    return true;
            return false;
        },
        STEP_S);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    shot("lease-success");
    EXPECT_TRUE(success) << "no success page";
}

// The console's "stats" shows the statistics panel with its text, not an empty black box.
void SitesWalk::ConsoleStatsShowsTheStatistics()
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The panel: 200 wide in the 3D view's bottom-right corner.
    auto yellow = [&] {
        std::vector<uint32_t> px = region(819 - 205, 614 - 200, 200, 195);
        size_t n = 0;
        for (uint32_t p : px)
            n += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 90;
        return n;
    };
    ASSERT_LT(yellow(), 20u);
    ASSERT_TRUE(u->openConsole(STEP_S)) << "the console did not open";
    u->x.type("stats");
    u->x.key("Return");
    bool shown = yeWaitFor([&] { return yellow() > 200; }, STEP_S);
    shot("console-stats");
    EXPECT_TRUE(shown) << "the statistics panel shows no text";
}

// The Help menu with its separator and the About box it opens, drawn right: goldens of the menu's
// rectangle and of the About box.
static size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

void SitesWalk::HelpMenuAndAboutBoxAreDrawnRight()
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Opened again while what shows is not the menu (a loaded machine may take the pointer's moves
    // for a hover elsewhere and close it).
    ::testing::AssertionResult drawn = ::testing::AssertionFailure() << "the Help menu did not open";
    for (int attempt = 0; attempt < 4 && !drawn; attempt++) {
        if (!openMenu(363, 403))
            continue;
        std::vector<uint32_t> menu;
        settled(401, 41, 114, 103, &menu, 10);
        shot("help-menu");
        drawn = goldenMatches("e2e_walk_help_menu", menu, 114, 103);
    }
    EXPECT_TRUE(drawn);
    // "About Yaro", the sixth row below the separator: the box shows the start picture in the
    // middle of the screen.
    std::ifstream bmp(u->world.file("Startup.bmp"), std::ios::binary);
    char head[26] = {};
    ASSERT_TRUE(bmp.read(head, sizeof head));
    int aw = 0, ah = 0;
    memcpy(&aw, head + 18, 4);
    memcpy(&ah, head + 22, 4);
    const int ax = (u->x.width - aw) / 2, ay = (u->x.height - ah) / 2;
    std::vector<uint32_t> before = u->x.grab(ax, ay, aw, ah);
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        if (attempt && !openMenu(363, 403))
            continue;
        u->click(440, 44 + 5 * 16 + 8);
        opened = yeWaitFor([&] { return u->x.grab(ax, ay, aw, ah) != before; }, 20);
    }
    ASSERT_TRUE(opened) << "no About box";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    shot("about-box");
    std::vector<uint32_t> box = u->x.grab(ax, ay, aw, ah);
    EXPECT_TRUE(goldenMatches("e2e_walk_about_box", box, (uint32_t)aw, (uint32_t)ah));
    // Its OK (70 x 30 at 410, 217 of the picture) closes it, and the click is the box's alone: the
    // ground behind it is not clicked, so the user does not travel.
    size_t clicks = countOf(u->c.log(), "ycTerrainClick:");
    u->x.click(ax + 410 + 35, ay + 217 + 15);
    EXPECT_TRUE(yeWaitFor([&] { return u->x.grab(ax, ay, aw, ah) == before; }, 20)) << "the About box stayed";
    EXPECT_TRUE(u->c.waitLog("ycTerrainUpdate: at rest", 10));
    EXPECT_EQ(countOf(u->c.log(), "ycTerrainClick:"), clicks) << "the OK click reached the ground behind";
}

// The steps, each on a bare X server and under a window manager (the parameter).
class WalkSites : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Walkthrough, WalkSites, ::testing::Values(false, true), yeWalkCaseName);

TEST_P(WalkSites, ATypedSiteAddressTakesTheUserToItsSign)
{
    SitesWalk(GetParam()).ATypedSiteAddressTakesTheUserToItsSign();
}

TEST_P(WalkSites, EverySignOpensAPageThatLoadsOffLine)
{
    SitesWalk(GetParam()).EverySignOpensAPageThatLoadsOffLine();
}

TEST_P(WalkSites, TheLeaseMenuOpensAndALeaseNearTheStartGoesThrough)
{
    SitesWalk(GetParam()).TheLeaseMenuOpensAndALeaseNearTheStartGoesThrough();
}

TEST_P(WalkSites, ConsoleStatsShowsTheStatistics)
{
    SitesWalk(GetParam()).ConsoleStatsShowsTheStatistics();
}

TEST_P(WalkSites, HelpMenuAndAboutBoxAreDrawnRight)
{
    SitesWalk(GetParam()).HelpMenuAndAboutBoxAreDrawnRight();
}

} // namespace
