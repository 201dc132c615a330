// Leasing, building and publishing through the client's own windows against the real yaroserver:
// a member's main window stepped through the Leasing Manager to a unit of the start tract, the
// Build Manager placing a sign with a logo, link and description, and Publish; and what another
// member's client shows of a site an update brought. Places in the main window (819 x 614) are
// window-relative.
//
//     ysrvPages pages;                               // the site's link, on a loopback page server
//     ysrvChatInTheCorner(a);                        // before the client starts
//     ysrvBuilder ann(a);                            // a: logged in
//     ASSERT_TRUE(ann.lease("annsec"));
//     ASSERT_TRUE(yeWaitFor([&] { return ann.leasedBlue(); }, YE_STEP_S));
//     ASSERT_TRUE(ann.buildSign(pages.http.url("/index.html")));
//     ASSERT_TRUE(ann.publish());
//     ASSERT_TRUE(yeWaitFor([&] { return ann.published(); }, 90));
//     ASSERT_TRUE(yeWaitFor([&] { return !ysrvKeptSite(b).empty(); }, 90));
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/ysrv.h"
#include "tests/peers/yppageserver.h"
#include "tests/peers/ypworld.h"

// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int YSRV_BM_X = 557, YSRV_BM_Y = 277;

// The pages of the loopback page server, for the site's link.
struct ysrvPages {
    ypHttpServer http{ypPageHandler((std::filesystem::path(ypWorldFixturePath()).parent_path() / "pages").string()),
                      100000, 1800 * 1000};
};

// The chat window shows itself when the client enters its area's room: kept in the screen's
// bottom-right corner, off the main window, where the Build Manager stands. Before the start.
void ysrvChatInTheCorner(ysrvUser &u);

// The main window of a logged-in member, and the steps of leasing, building and publishing there.
struct ysrvBuilder {
    ysrvUser &u;
    int ox = 0, oy = 0;
    explicit ysrvBuilder(ysrvUser &user) : u(user) { u.origin(&ox, &oy); }

    std::vector<uint32_t> region(int left, int top, int width, int height);
    void click(int wx, int wy);
    bool changes(int left, int top, int width, int height, const std::function<void()> &act, int seconds);
    // A button's label drawn black, as an enabled button's is (a disabled one's is grey).
    bool enabledLabel(int left, int top, int width, int height);

    // Lease, "Leasing Manager...", a free unit ahead on its map, the pages through to the security
    // password. The lease request has gone out when this returns true.
    ::testing::AssertionResult lease(const std::string &security);

    // Lease, "Leasing Manager...": the view rises over the land and shows its units.
    ::testing::AssertionResult openMap();

    // The unit ahead on the map: its price, the pages through to the security password.
    ::testing::AssertionResult leaseAhead(const std::string &security);

    // A click on the map takes the unit below and right of the pointer: the place to click has
    // red (for instant lease) there, the nearest to the view's middle below the horizon, right of
    // the legend; it goes to unitX, unitY. False when none shows.
    int unitX = 0, unitY = 0;
    bool freeUnit();

    // A page of the Leasing Manager stands at the 3D view's top-left, on the dialogs' grey.
    bool pageShown() { return yeFractionOf(region(3, 72, 270, 200), 0xD4D0C8, 6) > 0.4; }

    // The picked unit shows as leased: its tint turns from the selection's purple to blue.
    bool leasedBlue();

    bool managerShown();

    // The panel, redrawn once a click has been taken; settled once at most a caret blinks in it (a
    // field that took the click blinks for as long as it has the keys).
    bool panelTakes(int wx, int wy);
    bool panelClick(int wx, int wy);

    // "Build Now" on the lease's success page: the Build Manager at the new property; a sign
    // placed, its logo, link and description given, until Publish is enabled.
    ::testing::AssertionResult buildSign(const std::string &url);

    // Publish, then OK in its dialog, until the client starts publishing.
    ::testing::AssertionResult publish();
    // The server acknowledged every part of the publish after the log's first `from` bytes.
    bool published(size_t from = 0);
};

// The site file an update brought into a client's program folder ("" when none yet), once the
// update that named it was processed to its end.
std::string ysrvKeptSite(ysrvUser &u);
