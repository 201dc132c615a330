// The running client's sites: the pointer over the welcome logo shows its address, a click opens its
// page in a viewer window over the 3D view, and an address typed into the URL field is reached.
// The welcome site's tract file is written into the program folder's "updates" (which wins over the
// packs) naming a page of one colour on a loopback page server.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"
#include "tests/e2e/yejourney.h"
#include "tests/peers/yphttpserver.h"
#include "tools/worldgen/ydwgen.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

namespace fs = std::filesystem;

const int START_S = 120;
const uint32_t PAGE_RGB = 0x2080C0;
const char *PAGE_TITLE = "Yaro Test Page";

std::string pageBody(void)
{
    return "<!DOCTYPE html><html><head><title>Yaro Test Page</title></head>"
           "<body style=\"margin:0;background:#2080c0\"><div style=\"height:4000px\"></div></body></html>";
}

// The welcome site of content/sites.csv with its address replaced, written as the world generator
// writes site files.
void writeWelcomeSite(const yeWorld &world, const std::string &url)
{
    std::ifstream f(std::string(YE_CONTENT_DIR) + "/sites.csv", std::ios::binary);
    std::string csv((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ydwWorld_t w;
    std::string why;
    ASSERT_TRUE(ydwParseSites(csv, &w.sites, &why)) << why;
    std::vector<ydwSite_t> welcome;
    for (const ydwSite_t &s : w.sites)
        if (s.name == "welcome")
            welcome.push_back(s);
    ASSERT_EQ(welcome.size(), 1u);
    welcome[0].url = url;
    welcome[0].page.clear();   // a click opens the address itself
    w.sites = welcome;
    ydwSiteActors(&w);
    ASSERT_EQ(w.packed.size(), 1u);
    fs::create_directories(world.file("updates"));
    std::ofstream(world.file("updates/" + w.packed[0].name), std::ios::binary) << w.packed[0].bytes;
}

class ClientSites : public ::testing::Test
{
protected:
    ypHttpServer pages{[](const ypHttpRequest &r) {
                           ypHttpResponse out;
                           out.bytes = r.target == "/test.html"
                                           ? ypHttpReply(200, pageBody(), "Content-Type: text/html\r\n")
                                           : ypHttpReply(404, "no");
                           return out;
                       },
                       64, 300000};
    yeWorld world;
    yeDisplay x;
    yeClient client{world, x};
    yeWindow_t top = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;

    void SetUp() override
    {
        ASSERT_TRUE(x.ok());
        writeWelcomeSite(world, pages.url("/test.html"));
        top = yeStartMain(client, x, START_S);
        ASSERT_NE(top, 0u) << client.log();
        // At four fifths of the screen once placed.
        ASSERT_TRUE(yeWaitFor([&] { return x.geometry(top, &wx, &wy, &ww, &wh) && ww == x.width * 8 / 10; }, 30));
        // The start tract's sites are listed, then drawn within a few frames.
        ASSERT_TRUE(client.waitSites(START_S)) << client.log();
        x.moveTo(0, 0);
        // Drawn: the logos' pictures arrive a few frames after their tract.
        x.waitSteady(wx, wy, ww, wh, 120, 3000);
    }
    void TearDown() override
    {
        if (HasFailure())
            yeKeepScreenshot(x, "at-failure");
        if (top && client.running()) {
            x.close(top);
            EXPECT_TRUE(client.waitExit(60));
        }
    }
    // The welcome logo stands straight ahead of the start view, below the middle of the 3D view.
    void welcomePoint(int *px, int *py) const
    {
        *px = wx + ww / 2;
        *py = wy + wh * 65 / 100;
    }
    // The viewer showing the test page, mapped and inside the main window below its bar.
    yeWindow_t waitViewer(int seconds)
    {
        yeWindow_t v = 0;
        std::string title = std::string(PAGE_TITLE) + " -- Yaro Web Viewer";
        yeWaitFor(
            [&] {
                v = x.findWindow(title, client.pid());
                int vx, vy, vw, vh;
                return v && x.viewable(v) && x.geometry(v, &vx, &vy, &vw, &vh) && vx >= wx && vy > wy &&
                       vx + vw <= wx + ww && vy + vh <= wy + wh;
            },
            seconds);
        return v;
    }
    // Most of the viewer's lower half shows the page's colour (not compared exactly: engines render
    // differently).
    bool showsPage(yeWindow_t v)
    {
        return yeWaitFor(
            [&] {
                int vx, vy, vw, vh;
                if (!x.geometry(v, &vx, &vy, &vw, &vh))
                    return false;
                std::vector<uint32_t> px = x.grab(vx + 10, vy + vh / 2, vw - 20, vh / 2 - 10);
                return yeFractionOf(px, PAGE_RGB, 12) > 0.6;
            },
            60);
    }
};

// 3. The pointer over the welcome logo shows its address in the URL field; a click opens its page in
// a viewer over the 3D view.
TEST_F(ClientSites, HoverShowsTheAddressAndAClickOpensThePage)
{
    int px, py;
    welcomePoint(&px, &py);
    // The URL field, right of the buttons on the bar's first row, is empty before the hover.
    auto urlField = [&] { return x.grab(wx + ww * 35 / 100, wy + 10, ww * 40 / 100, 12); };
    double before = yeFractionOf(urlField(), 0xFFFFFF, 8);
    x.moveTo(px - 5, py);
    x.moveTo(px, py);
    bool shown = yeWaitFor([&] { return yeFractionOf(urlField(), 0xFFFFFF, 8) < before - 0.01; }, 30);
    yeKeepScreenshot(x, "hover");
    EXPECT_TRUE(shown) << "the URL field did not change under the pointer";

    x.click(px, py);
    yeWindow_t v = waitViewer(60);
    ASSERT_NE(v, 0u) << client.log();
    EXPECT_TRUE(showsPage(v));
    yeKeepScreenshot(x, "page");
    EXPECT_GE(pages.requests().size(), 1u);
}

// 4. An address typed into the URL field and Enter: off line the locate request goes unanswered, and
// after its time-out the client goes to the page and marks the place it derives from the address.
TEST_F(ClientSites, ATypedAddressReachesItsPage)
{
    ASSERT_TRUE(yeTypeAddress(x, top, pages.url("/test.html"))) << "the URL field did not take the address";
    yeKeepScreenshot(x, "typed");
    yeWindow_t v = waitViewer(90);
    ASSERT_NE(v, 0u) << client.log();
    EXPECT_TRUE(showsPage(v));
    yeKeepScreenshot(x, "page");
}

// A typed address of a page of the world takes the user to its sign at once, while the URL field
// still has the keyboard (the field is disabled for the travel); once there and the page closed,
// the pointer over the sign still shows its address in the URL field.
TEST_F(ClientSites, AfterATypedAddressTheHoverStillShowsTheAddress)
{
    ASSERT_TRUE(yeTypeAddress(x, top, "library.example.com")) << "the URL field did not take the address";
    yeWindow_t v = x.waitWindow("Yaro Library -- Yaro Web Viewer", client.pid(), 90);
    ASSERT_NE(v, 0u) << client.log();
    // At rest in front of the library's sign (content/sites.csv: 1057900, 1058020), facing it.
    ASSERT_TRUE(client.waitWhileWorking(
        [&] {
            std::vector<yeRest> r = yeRests(client.log());
            return !r.empty() && std::hypot(r.back().x - 1057900, r.back().y - 1058020) < 200;
        },
        60))
        << client.log();
    x.close(v);
    ASSERT_TRUE(yeWaitFor([&] { return x.findWindow("Yaro Library -- Yaro Web Viewer", client.pid()) == 0; }, 30));
    x.moveTo(0, 0);
    auto urlField = [&] { return x.grab(wx + ww * 35 / 100, wy + 10, ww * 40 / 100, 12); };
    ASSERT_TRUE(x.waitSteady(wx + ww * 35 / 100, wy + 10, ww * 40 / 100, 12, 30));
    double before = yeFractionOf(urlField(), 0xFFFFFF, 8);
    // The sign fills the middle of the view, a little below its centre.
    const int px = wx + ww / 2, py = wy + wh * 61 / 100;
    x.moveTo(px - 5, py);
    x.moveTo(px, py);
    bool shown = yeWaitFor([&] { return yeFractionOf(urlField(), 0xFFFFFF, 8) < before - 0.01; }, 30);
    yeKeepScreenshot(x, "hover-after-typing");
    EXPECT_TRUE(shown) << "the URL field did not show the address under the pointer";
}

// Journey: a bookmark made in the viewer survives a restart and takes the user back to the page.
TEST_F(ClientSites, ABookmarkTakesTheUserBackAfterARestart)
{
    int px, py;
    welcomePoint(&px, &py);
    // A click picks what the pointer is over in the frame that reads it: the logo is clicked once
    // its address shows in the URL field, and again until its page opens. The button is held
    // briefly: a press the client sees over slow frames counts as held, which steers.
    auto urlField = [&] { return x.grab(wx + ww * 35 / 100, wy + 10, ww * 40 / 100, 12); };
    double empty = yeFractionOf(urlField(), 0xFFFFFF, 8);
    x.moveTo(px - 5, py);
    x.moveTo(px, py);
    yeWaitFor([&] { return yeFractionOf(urlField(), 0xFFFFFF, 8) < empty - 0.01; }, 30);
    yeWindow_t v = 0;
    yeWaitFor(
        [&] {
            x.focus(top);
            x.click(px, py);
            return (v = waitViewer(30)) != 0;
        },
        240);
    ASSERT_NE(v, 0u) << client.log();
    ASSERT_TRUE(showsPage(v));
    // The viewer's star (the last toolbar button) adds the page to the bookmarks; the toolbar lies
    // below the title bar the viewer draws itself (a 5-pixel edge and the 46-pixel bar).
    int vx, vy, vw, vh;
    ASSERT_TRUE(x.geometry(v, &vx, &vy, &vw, &vh));
    x.focus(v);
    x.click(vx + 5 + 533, vy + 51 + 21, 1, 300);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            std::ifstream f(world.file("YaroFavPag.cfg"), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            return text.find(pages.url("/test.html")) != std::string::npos;
        },
        30));
    yeKeepScreenshot(x, "bookmarked");
    x.close(top);
    ASSERT_TRUE(client.waitExit(60));

    // Again: Favorites, Pages, the bookmark.
    std::ofstream(world.file("ylerror.log"), std::ios::trunc);
    top = yeStartMain(client, x, START_S);
    ASSERT_NE(top, 0u) << client.log();
    // At four fifths of the screen once placed.
    ASSERT_TRUE(yeWaitFor([&] { return x.geometry(top, &wx, &wy, &ww, &wh) && ww == x.width * 8 / 10; }, 30));
    ASSERT_TRUE(client.waitSites(START_S)) << client.log();
    // Favorites, Pages, the bookmark. Each menu is drawn a frame or more after the click or hover that
    // opens it, and a loaded machine may read the pointer between two moves and close a menu: the
    // whole choice is made again (Escape closes what is open) until the bookmark's locate starts.
    auto region = [&](int left, int topY, int width, int height) {
        return x.grab(wx + left, wy + topY, width, height);
    };
    auto choose = [&] {
        x.focus(top);
        x.key("Escape");
        std::vector<uint32_t> bar = region(165, 62, 50, 14);
        x.click(wx + 123, wy + 52, 1, 300);
        if (!yeWaitFor([&] { return region(165, 62, 50, 14) != bar; }, 10))
            return false;
        // "Pages" opens its submenu to the right: Organize Bookmarks, a separator, the bookmarks.
        std::vector<uint32_t> closed = region(215, 96, 110, 14);
        x.moveTo(wx + 180, wy + 69);
        x.moveTo(wx + 187, wy + 69);
        if (!yeWaitFor([&] { return region(215, 96, 110, 14) != closed; }, 10))
            return false;
        // The bookmark is lit under the pointer once the menu has read it.
        std::vector<uint32_t> unlit = region(215, 97, 110, 12);
        x.moveTo(wx + 259, wy + 72);
        x.moveTo(wx + 259, wy + 103);
        x.waitChange(wx + 215, wy + 97, 110, 12, unlit, 5);
        yeKeepScreenshot(x, "favorites-menu");
        x.click(wx + 259, wy + 103, 1, 300);
        return client.waitLog("ycURLPositionCallback", 20);
    };
    bool chosen = false;
    for (int attempt = 0; attempt < 4 && !chosen; attempt++)
        chosen = choose();
    ASSERT_TRUE(chosen) << client.log();
    // Off line the locate request goes unanswered; after its time-out the page opens.
    yeWindow_t again = waitViewer(90);
    ASSERT_NE(again, 0u) << client.log();
    EXPECT_TRUE(showsPage(again));
    yeKeepScreenshot(x, "back-at-the-page");
}

} // namespace
