// Journeys against the real yaroserver (its data in its embedded database, started by the test on
// a folder of its own): two running clients log in as demo members, land in their area's chat
// room, which has a name a person can read, see each other there and talk; friends made survive a
// restart of the server. Input goes through XTEST, every wait is bounded.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/ysrv.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;

// The friends window of a logged-in member. Of the journey's members only two run, so a blue row
// among the first four is the other one.
struct FriendsWindow : yeFriendsList {
    explicit FriendsWindow(ysrvUser &u) : yeFriendsList(u.x, u.c, 18 * 4)
    {
        friends = u.x.waitWindow("Friends", u.c.pid(), STEP_S);
    }
};

void answerPrompt(yeDisplay &x, yeWindow_t prompt, const std::string &text)
{
    x.focus(prompt);
    x.type(text);
    x.key("Tab");
    x.key("Return");
}

bool readable(const std::string &room)
{
    return std::any_of(room.begin(), room.end(), [](char c) { return std::isalpha((unsigned char)c); });
}

// Ann and Bob land in one room of their area, named for people; each member list shows both, a
// line Bob types reaches Ann's window, and a topic the room's owner gives reaches the other's.
TEST(ServerJourney, TwoMembersMeetAndTalkInTheirAreaRoom)
{
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    ysrvUser a(server, YSRV_ANN), b(server, YSRV_BOB);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    ASSERT_TRUE(ysrvLoggedIn(b, server));
    EXPECT_EQ(a.room(), b.room());
    EXPECT_TRUE(readable(a.room())) << a.room();

    ysrvChatWindow ca(a), cb(b);
    ASSERT_TRUE(yeWaitFor([&] { return ca.shown() && cb.shown(); }, STEP_S));
    EXPECT_TRUE(yeWaitFor([&] { return ca.rowShown(0) && ca.rowShown(1); }, STEP_S)) << "Ann's list lacks Bob";
    EXPECT_TRUE(yeWaitFor([&] { return cb.rowShown(0) && cb.rowShown(1); }, STEP_S)) << "Bob's list lacks Ann";

    // Each list draws its own member in the rank the server gave: the room's owner (the first in)
    // in red, the other in black; a rank the client never learnt would show grey.
    auto count = [](const std::vector<uint32_t> &px, int r, int g, int b) {
        return std::count_if(px.begin(), px.end(), [&](uint32_t p) {
            return std::abs((int)((p >> 16) & 0xFF) - r) < 30 && std::abs((int)((p >> 8) & 0xFF) - g) < 30 &&
                   std::abs((int)(p & 0xFF) - b) < 30;
        });
    };
    // Names sort Ann before Bob: each one's own row.
    auto red = [&](ysrvChatWindow &w, int row) { return count(w.rowPixels(row), 200, 0, 0) > 10; };
    auto black = [&](ysrvChatWindow &w, int row) { return count(w.rowPixels(row), 0, 0, 0) > 10; };
    EXPECT_TRUE(yeWaitFor(
        [&] { return (red(ca, 0) && black(cb, 1)) || (black(ca, 0) && red(cb, 1)); }, STEP_S))
        << "Ann's own row: " << count(ca.rowPixels(0), 125, 125, 125) << " grey pixels; Bob's: "
        << count(cb.rowPixels(1), 125, 125, 125);

    const std::vector<uint32_t> before = ca.output();
    ASSERT_FALSE(before.empty());
    size_t inkBefore = ysrvInked(before);
    ASSERT_TRUE(cb.say("Hello from Bob"));
    EXPECT_TRUE(yeWaitFor([&] { return ysrvInked(ca.output()) > inkBefore + 100; }, STEP_S)) << "Bob's line did not reach Ann";

    // The room's owner changes its topic from the room menu (a right click on the window's heading,
    // its first item) and answers the prompt with Enter: the other member's heading shows it.
    const bool annOwns = red(ca, 0);
    ysrvUser &owner = annOwns ? a : b;
    ysrvChatWindow &co = annOwns ? ca : cb, &cother = annOwns ? cb : ca;
    int ox, oy, ow, oh, hx, hy, hw, hh;
    ASSERT_TRUE(owner.x.geometry(co.w, &ox, &oy, &ow, &oh));
    ASSERT_TRUE(cother.u.x.geometry(cother.w, &hx, &hy, &hw, &hh));
    const std::vector<uint32_t> heading = cother.u.x.grab(hx, hy, hw - 125, 22);
    yeWindow_t prompt = 0;
    for (int attempt = 0; attempt < 3 && !prompt; attempt++) {
        owner.x.focus(co.w);
        // The menu takes keys once it shows, below and right of the pointer.
        const std::vector<uint32_t> closed = owner.x.grab(ox + 60, oy + 10, 120, 60);
        owner.x.click(ox + 60, oy + 10, 3);
        owner.x.waitChange(ox + 60, oy + 10, 120, 60, closed, 10);
        owner.x.key("Down");
        owner.x.key("Return");
        prompt = owner.x.waitWindow("Change Topic", owner.c.pid(), 10);
    }
    ASSERT_NE(prompt, 0u) << owner.c.log();
    owner.x.focus(prompt);
    owner.x.type("Harbour talk");
    owner.x.key("Return");
    EXPECT_TRUE(yeWaitFor([&] { return owner.x.findWindow("Change Topic", owner.c.pid()) == 0; }, STEP_S))
        << "Enter did not answer the prompt";
    EXPECT_TRUE(yeWaitFor([&] { return cother.u.x.grab(hx, hy, hw - 125, 22) != heading; }, STEP_S))
        << "the topic did not reach the other member's heading";
    yeKeepScreenshot(a.x, "a-last-step");
    yeKeepScreenshot(b.x, "b-last-step");
}

// Ann offers Cy her friendship (the demo makes them no friends) and Cy accepts: each sees the other
// on line. The server is stopped and started again on its data; both clients come back by
// themselves, and the friendship, read from the database, shows each on line again. The second
// time the server ends by SIGKILL.
TEST(ServerJourney, FriendsSurviveARestartAndAKill)
{
    ysrvServer server;
    ASSERT_TRUE(ysrvStarted(server));
    ysrvUser a(server, YSRV_ANN), c(server, YSRV_CY);
    ASSERT_TRUE(ysrvLoggedIn(a, server));
    ASSERT_TRUE(ysrvLoggedIn(c, server));
    FriendsWindow fa(a), fc(c);
    ASSERT_NE(fa.friends, 0u);
    ASSERT_NE(fc.friends, 0u);
    EXPECT_FALSE(fa.friendOnLine());

    fa.pressFriendsButton(101);
    yeWindow_t add = a.x.waitWindow("Add a Friend", a.c.pid(), STEP_S);
    ASSERT_NE(add, 0u);
    answerPrompt(a.x, add, YSRV_CY.personality);
    yeWindow_t offer = c.x.waitWindow("Friend Offer", c.c.pid(), STEP_S);
    ASSERT_NE(offer, 0u) << c.c.log() << server.log();
    // The offer's Accept button: left of the middle on the row 90 pixels down.
    int ox, oy, ow, oh;
    ASSERT_TRUE(c.x.geometry(offer, &ox, &oy, &ow, &oh));
    c.x.focus(offer);
    c.x.click(ox + ow / 2 - 50, oy + 90 + 12, 1, 300);
    yeWindow_t accepted = a.x.waitWindow("Message", a.c.pid(), STEP_S);
    ASSERT_NE(accepted, 0u) << a.c.log() << server.log();
    a.x.close(accepted);
    ASSERT_TRUE(yeWaitFor([&] { return fa.friendOnLine() && fc.friendOnLine(); }, STEP_S));

    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "after SIGKILL" : "after a stop");
        if (killed)
            server.kill9();
        else
            ASSERT_TRUE(server.stop()) << server.log();
        // Without the server the friends are off line.
        EXPECT_TRUE(yeWaitFor([&] { return !fa.friendOnLine() && !fc.friendOnLine(); }, STEP_S));
        ASSERT_TRUE(server.start()) << server.log();
        // Each client reconnects and logs in again by itself; the friendship came from the database.
        EXPECT_TRUE(yeWaitFor([&] { return fa.friendOnLine() && fc.friendOnLine(); }, 3 * STEP_S))
            << a.c.log() << server.log();
    }
    yeKeepScreenshot(a.x, "a-last-step");
    yeKeepScreenshot(c.x, "c-last-step");
}

} // namespace
