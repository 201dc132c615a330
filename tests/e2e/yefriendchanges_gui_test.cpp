// Changes of a friend's state as the running client shows them: a lead that ends because the
// follower's client is gone gives the leader her Lease menu back; a member of the chat room made a
// friend turns blue in the room's member list at once. Two real clients, each with a program
// folder, user folders and X server of its own, against the loopback servers in this process;
// every wait is bounded, and each step's screen is kept in e2e-artefacts/<test>/.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace friendchanges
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

// Pixels of the friends' blue, RGB(0, 0, 200), in which a friend on line is listed.
size_t blueInk(const std::vector<uint32_t> &pixels)
{
    size_t n = 0;
    for (uint32_t p : pixels)
        n += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) > 150;
    return n;
}

struct Member : yeMember {
    using yeMember::yeMember;
    size_t leaseInk() { return darkInk(region(LEASE_X, LEASE_Y, LEASE_W, LEASE_H)); }
    // A row of the chat window's member list (122 pixels from its right edge, rows of 18 from 22
    // down, the name 20 pixels in); none while the window is not shown.
    std::vector<uint32_t> chatRow(int row)
    {
        yeWindow_t w = x.findWindow("Chat", c.pid());
        int wx, wy, ww, wh;
        if (!w || !x.viewable(w) || !x.geometry(w, &wx, &wy, &ww, &wh))
            return {};
        return x.grab(wx + ww - 122 + 20, wy + 22 + row * 18 + 1, 80, 16);
    }
};

// Ann leads Bob, which turns her Lease menu off; Bob's client then ends without a goodbye of its own
// (killed), the App Server tells Ann he is off line, and her Lease menu comes back.
TEST(FriendChanges, AFollowerWhoseClientEndsNoLongerHoldsTheLeadersLeaseMenu)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    Member a(servers, "ann", "annpw"), b(servers, "bob", "bobpw");
    ASSERT_TRUE(yeLogInAnnAndBob(servers, a, b, true));
    ASSERT_TRUE(yeWaitFor([&] { return a.leaseInk() > 20; }, STEP_S)) << "the Lease menu is not on at the start";
    yeKeepScreenshot(a.x, "1-a-logged-in");

    // Ann offers to lead Bob; he accepts, and her Lease menu goes off while he follows.
    ASSERT_TRUE(a.offerLeadUntilShown(b.x, b.c.pid(), STEP_S)) << a.c.log();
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

// Ann and Bob, not friends yet, are in their area's chat room; Ann adds Bob as a friend from her
// friends window and he accepts. Her member list shows him in the friends' blue at once (before, his
// entry kept its old colour until something else redrew the list).
TEST(FriendChanges, AMemberMadeAFriendTurnsBlueInTheChatRoomsList)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    Member a(servers, "ann", "annpw"), b(servers, "bob", "bobpw");
    ASSERT_TRUE(yeLogInAnnAndBob(servers, a, b, false));
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    ASSERT_TRUE(b.c.waitLog(" chatroom ", STEP_S)) << b.c.log();
    // Ann's list: Ann, then Bob in black, an ordinary member who is not a friend.
    ASSERT_TRUE(yeWaitFor([&] { return darkInk(a.chatRow(1)) > 20 && blueInk(a.chatRow(1)) == 0; }, STEP_S));
    a.friends = a.x.waitWindow("Friends", a.c.pid(), STEP_S);
    ASSERT_NE(a.friends, 0u);
    yeKeepScreenshot(a.x, "1-a-in-the-room");

    // "Add a Friend" (the sixth picture button): the prompt, his name, Tab to OK and Enter.
    a.pressFriendsButton(101);
    yeWindow_t add = a.x.waitWindow("Add a Friend", a.c.pid(), STEP_S);
    ASSERT_NE(add, 0u);
    a.x.focus(add);
    a.x.type("Bob");
    a.x.key("Tab");
    a.x.key("Return");
    ASSERT_TRUE(b.acceptDialog("Friend Offer")) << b.c.log();
    yeWindow_t accepted = a.x.waitWindow("Message", a.c.pid(), STEP_S);
    ASSERT_NE(accepted, 0u) << a.c.log();
    a.x.close(accepted);
    EXPECT_TRUE(yeWaitFor([&] { return blueInk(a.chatRow(1)) > 20; }, STEP_S)) << "Bob's entry did not turn blue";
    yeKeepScreenshot(a.x, "2-a-friend-of-bob");
}

}   // namespace friendchanges
