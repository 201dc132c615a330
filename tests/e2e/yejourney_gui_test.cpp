// Journeys through the running client as its users take them: two real clients, each in a program
// folder and user folders of its own and on an X server of its own, against the loopback servers
// in this process. Input goes through XTEST, every wait is bounded, and the last step's screen of
// each journey is kept in e2e-artefacts/<test>/.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int START_S = YE_START_S;
const int STEP_S = YE_STEP_S;

const char *const FIXTURE = YE_ANN_AND_BOB;

typedef yeUser User;

// The friends window of a logged-in user and the first friend's row in it.
struct FriendsWindow : yeFriendsList {
    yeDisplay &x;
    explicit FriendsWindow(User &u) : yeFriendsList(u.x, u.c), x(u.x) { friends = x.waitWindow("Friends", u.c.pid(), STEP_S); }
    std::vector<uint32_t> firstRow()
    {
        int sx, sy;
        return friendsAt(20, 26, &sx, &sy) ? x.grab(sx, sy, 100, 16) : std::vector<uint32_t>();
    }
    // The menu of the window's own line (right button), then an item by keys.
    void ownMenu(std::initializer_list<const char *> keys, const char *shot = nullptr)
    {
        int sx, sy;
        if (!friendsAt(20, 10, &sx, &sy))
            return;
        x.focus(friends);
        // The menu takes keys once it shows, over the window's top-left.
        std::vector<uint32_t> closed = x.grab(sx, sy, 120, 60);
        x.click(sx, sy, 3);
        x.waitChange(sx, sy, 120, 60, closed, 10);
        for (const char *k : keys)
            x.key(k);
        if (shot)
            yeKeepScreenshot(x, shot);
        x.key("Return");
    }
};

// Answers a prompt of the friends window: its text, then Enter in the edit, which answers as OK.
void answerPrompt(yeDisplay &x, yeWindow_t prompt, const std::string &text)
{
    x.focus(prompt);
    x.type(text);
    x.key("Return");
}

// Ann adds Bob, who accepts the offer; each sees the other on line; Ann's message reaches Bob with
// her name; a message she cancels with Escape does not; Ann going away reaches Bob.
TEST(Journey, FriendsOfferAcceptMessageAndStatus)
{
    yeServers servers(FIXTURE);
    ASSERT_TRUE(servers.ok());
    User a(servers, "ann", "annpw");
    User b(servers, "bob", "bobpw");
    ASSERT_TRUE(a.x.ok() && b.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    FriendsWindow fa(a), fb(b);
    ASSERT_NE(fa.friends, 0u);
    ASSERT_NE(fb.friends, 0u);

    // "Add a Friend" is the sixth picture button, at x 101 on the window's bottom row.
    fa.pressFriendsButton(101);
    yeWindow_t add = a.x.waitWindow("Add a Friend", a.c.pid(), STEP_S);
    ASSERT_NE(add, 0u);
    answerPrompt(a.x, add, "Bob");
    yeWindow_t offer = b.x.waitWindow("Friend Offer", b.c.pid(), STEP_S);
    ASSERT_NE(offer, 0u) << b.c.log();
    // Bob is listed for Ann, but not on line before he accepts.
    EXPECT_FALSE(fa.friendOnLine());
    // The offer's Accept button: left of the middle on the row 90 pixels down (the body above it
    // takes Enter as a new line).
    int ox, oy, ow, oh;
    ASSERT_TRUE(b.x.geometry(offer, &ox, &oy, &ow, &oh));
    b.x.focus(offer);
    b.x.click(ox + ow / 2 - 50, oy + 90 + 12, 1, 300);
    yeWindow_t accepted = a.x.waitWindow("Message", a.c.pid(), STEP_S);
    ASSERT_NE(accepted, 0u) << a.c.log();
    a.x.close(accepted);
    EXPECT_TRUE(yeWaitFor([&] { return fa.friendOnLine(); }, STEP_S));
    EXPECT_TRUE(yeWaitFor([&] { return fb.friendOnLine(); }, STEP_S));

    // A double click on Bob's row writes to him; Bob's box names Ann.
    int sx, sy;
    ASSERT_TRUE(fa.friendsAt(40, 34, &sx, &sy));
    a.x.focus(fa.friends);
    a.x.doubleClick(sx, sy);
    yeWindow_t compose = a.x.waitWindow("Message to Bob", a.c.pid(), STEP_S);
    ASSERT_NE(compose, 0u);
    answerPrompt(a.x, compose, "Meet me at the harbour");
    yeWindow_t got = b.x.waitWindow("Message from Ann", b.c.pid(), STEP_S);
    ASSERT_NE(got, 0u) << b.c.log();
    yeKeepScreenshot(b.x, "b-message");
    // Bob replies with the message's Reply button (left of the middle, 130 pixels down); his reply
    // reaches Ann.
    int gx, gy, gw, gh;
    ASSERT_TRUE(b.x.geometry(got, &gx, &gy, &gw, &gh));
    b.x.focus(got);
    b.x.click(gx + gw / 2 - 50, gy + 130 + 12, 1, 300);
    yeWindow_t reply = b.x.waitWindow("Reply to Ann", b.c.pid(), STEP_S);
    ASSERT_NE(reply, 0u) << b.c.log();
    answerPrompt(b.x, reply, "On my way");
    yeWindow_t back = a.x.waitWindow("Message from Bob", a.c.pid(), STEP_S);
    ASSERT_NE(back, 0u) << a.c.log();
    yeKeepScreenshot(a.x, "a-reply");
    a.x.close(back);
    EXPECT_TRUE(yeWaitFor([&] { return b.x.findWindow("Message from Ann", b.c.pid()) == 0; }, STEP_S));

    // Escape in a prompt cancels it: the prompt goes and nothing is sent.
    a.x.focus(fa.friends);
    a.x.doubleClick(sx, sy);
    compose = a.x.waitWindow("Message to Bob", a.c.pid(), STEP_S);
    ASSERT_NE(compose, 0u);
    a.x.focus(compose);
    a.x.type("Never mind");
    a.x.key("Escape");
    EXPECT_TRUE(yeWaitFor([&] { return a.x.findWindow("Message to Bob", a.c.pid()) == 0; }, STEP_S));

    // Ann goes away ("Away", the first item of her menu): Bob's row for her changes.
    std::vector<uint32_t> before = fb.firstRow();
    fa.ownMenu({"Down"});
    EXPECT_TRUE(yeWaitFor([&] { return fb.firstRow() != before; }, STEP_S));
    // The cancelled message never came (the away state, sent after it, did).
    EXPECT_EQ(b.x.findWindow("Message from Ann", b.c.pid()), 0u);
    yeKeepScreenshot(a.x, "a-last-step");
    yeKeepScreenshot(b.x, "b-last-step");
}

} // namespace
