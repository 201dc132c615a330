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
#include "tests/e2e/yesteps_build.h"
#include "tests/support/ytestsupport.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;
// Ann is a leasing member; the start tract and its eastern neighbour lease instantly.
std::string fixture(void)
{
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n"
                       "member bob bobpw bobsec 1002 0 bob@example.org\n"
                       "personality bob 2011 1 4 Bob\n") +
           yeStartTracts();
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

TEST(ClientBuilding, LeaseBuildPublishAndVisit)
{
    yeServers servers(fixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser a(servers, "ann", "annpw");
    yeChatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    std::string url = servers.set.page->url("/index.html");
    yeLeaseBuildAndPublish(servers, a, url);
    if (HasFatalFailure())
        return;
    std::vector<ypFrame> links = app.framesOf(128);
    ASSERT_FALSE(links.empty());

    // B starts now: the Update Server hands the published site to its site update, which keeps it
    // in the program folder's updates.
    yeUser b(servers, "bob", "bobpw");
    yeChatInTheCorner(b);
    ASSERT_TRUE(b.x.ok());
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return !yeSiteFile(b).empty(); }, 90)) << "B did not get the published site";
    EXPECT_FALSE(servers.set.updt->requests().empty());
    // The site's file is written part way through its update; the update ends with the site's
    // address and description kept beside it. B is closed only once it has processed the update
    // that named the file to its end.
    ASSERT_TRUE(yeWaitFor([&] { return yeSiteKept(b); }, STEP_S)) << "B did not finish the update that brought the site";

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
