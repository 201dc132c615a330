// A lead that ends because the follower's client is gone, in the running client: Ann leads Bob,
// which turns her Lease menu off; Bob's client then ends without a goodbye of its own (killed), the
// App Server tells Ann he is off line, and her Lease menu comes back. Two real clients, each with a
// program folder, user folders and X server of its own, against the loopback servers in this
// process; every wait is bounded, and each step's screen is kept in e2e-artefacts/<test>/.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace leadgone
{

const int STEP_S = YE_STEP_S;

// The main window's Lease menu button (819 x 614 on a 1024 x 768 screen): its label, dark while
// the menu can be opened, greyed while it cannot.
const int LEASE_X = 176, LEASE_Y = 45, LEASE_W = 52, LEASE_H = 15;

// Pixels dark enough to be a label's ink (a greyed label has none).
size_t darkInk(const std::vector<uint32_t> &pixels)
{
    size_t n = 0;
    for (uint32_t p : pixels)
        n += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
    return n;
}

struct Member : yeUser, yeFriendsList {
    Member(const yeServers &servers, const std::string &login, const std::string &password)
        : yeUser(servers, login, password), yeFriendsList(x, c)
    {
        world.setPref("StartHomeLocation", "FALSE");
    }
    size_t leaseInk() { return darkInk(region(LEASE_X, LEASE_Y, LEASE_W, LEASE_H)); }
    // Presses the left ("Accept") button of a friends dialog.
    bool acceptDialog(const std::string &caption)
    {
        yeWindow_t d = x.waitWindow(caption, c.pid(), STEP_S);
        int dx, dy, dw, dh;
        if (!d || !x.geometry(d, &dx, &dy, &dw, &dh))
            return false;
        x.focus(d);
        x.click(dx + dw / 2 - 50, dy + 90 + 12, 1, 300);
        return yeWaitFor([&] { return x.findWindow(caption, c.pid()) == 0; }, STEP_S);
    }
};

TEST(LeadGone, AFollowerWhoseClientEndsNoLongerHoldsTheLeadersLeaseMenu)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    Member a(servers, "ann", "annpw"), b(servers, "bob", "bobpw");
    ASSERT_TRUE(a.x.ok() && b.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    ASSERT_TRUE(a.friendsReady(STEP_S) && b.friendsReady(STEP_S));
    ASSERT_TRUE(yeWaitFor([&] { return a.leaseInk() > 20; }, STEP_S)) << "the Lease menu is not on at the start";
    yeKeepScreenshot(a.x, "1-a-logged-in");

    // Ann offers to lead Bob; he accepts, and her Lease menu goes off while he follows.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.pressOnFirstFriend(44);
            return b.x.waitWindow("Lead Offer", b.c.pid(), 10) != 0;
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(b.acceptDialog("Lead Offer"));
    ASSERT_TRUE(yeWaitFor([&] { return a.leaseInk() == 0; }, STEP_S)) << "leading did not turn the Lease menu off";
    yeKeepScreenshot(a.x, "2-a-leads");

    // Bob's client ends without a word; the App Server's goodbye takes him off line for Ann, and
    // with him the lead: her Lease menu is on again.
    const size_t mark = a.c.log().size();
    b.c.kill();
    ASSERT_TRUE(yeWaitFor([&] { return a.c.log().find("FRIENDS: Processed GOODBYE", mark) != std::string::npos; },
                          STEP_S))
        << a.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return a.leaseInk() > 20; }, STEP_S)) << "the Lease menu stayed off";
    yeKeepScreenshot(a.x, "3-b-gone");
}

}   // namespace leadgone
