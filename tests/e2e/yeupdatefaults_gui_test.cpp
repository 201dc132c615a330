// Faults the running client showed with its servers, each driven end to end: a site another member
// publishes shows in a client's scene in the session whose site update brings it, without starting
// the client again; a chat line typed while the App Server is gone gets a word and stays, and the
// chat window's headings after the drop leave the transcript readable; a chat window kept shown
// from the last run does not stand empty before the login.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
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
std::string publishFixture(void)
{
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n"
                       "member bob bobpw bobsec 1002 0 bob@example.org\n"
                       "personality bob 2011 1 4 Bob\n") +
           yeStartTracts();
}

TEST(UpdateFaults, ASitePublishedElsewhereShowsInTheSessionWhoseUpdateBringsIt)
{
    yeServers servers(publishFixture());
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    yeChatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    const std::string url = servers.set.page->url("/index.html");
    yeLeaseBuildAndPublish(servers, a, url);
    if (HasFatalFailure())
        return;

    // Bob starts after the publish: his start loads the tracts around him (the start tract's six
    // sites), then his login's site update brings Ann's site into his updates folder.
    yeUser b(servers, "bob", "bobpw");
    yeChatInTheCorner(b);
    ASSERT_TRUE(b.x.ok());
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return !yeSiteFile(b).empty(); }, 90)) << "B did not get the published site";
    // Once the update that named the file is processed, the site's tract loads again in Bob's
    // running client and the site stands in his scene: no second start is needed.
    ASSERT_TRUE(yeWaitFor([&] { return yeSiteKept(b); }, STEP_S)) << "B did not finish the update that brought the site";
    bool shown = b.c.waitLog("7 web sites in the scene", STEP_S);
    yeKeepScreenshot(b.x, "b-site-arrived");
    ASSERT_TRUE(shown) << "the published site is not in B's scene while B runs";
    EXPECT_FALSE(b.c.logged("8 web sites in the scene")) << "the site was placed twice";

    // Started again, Bob has it from the start, once.
    b.x.close(b.top);
    ASSERT_TRUE(b.c.waitExit(60));
    std::ofstream(b.world.file("ylerror.log"), std::ios::trunc);
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    ASSERT_TRUE(b.c.waitLog("7 web sites in the scene", YE_START_S)) << "the published site is not in B's scene";
}

// The chat window's output pane in its own coordinates (title band above, member list right).
const int OUT_X = 2, OUT_Y = 22, OUT_W = 375 - 125, OUT_H = 250 - 49;

// The pixels of the chat window's output pane; empty when the window is not shown.
std::vector<uint32_t> chatOutput(yeUser &u, yeRect *pane = nullptr)
{
    yeWindow_t w = u.x.findWindow("Chat", u.c.pid());
    int x, y, width, height;
    if (!w || !u.x.viewable(w) || !u.x.geometry(w, &x, &y, &width, &height))
        return {};
    if (pane)
        *pane = yeRect{x + OUT_X, y + OUT_Y, width - 125, height - 49};
    return u.x.grab(x + OUT_X, y + OUT_Y, width - 125, height - 49);
}

// Pixels of the red the window prints its notices in (RGB(204, 0, 0), anti-aliased).
int redInk(const std::vector<uint32_t> &px)
{
    int n = 0;
    for (uint32_t p : px) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += r > 150 && g < 90 && b < 90;
    }
    return n;
}

void stopAppServer(yeServers &servers)
{
    // In the order the set may be torn down: what asks the App Server goes first.
    servers.set.updt.reset();
    servers.set.feed.reset();
    servers.set.chat.reset();
    servers.set.app.reset();
}

TEST(UpdateFaults, ChatTypedWhileTheAppServerIsGoneIsReportedAndKept)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(a.c.waitLog(" chatroom ", YE_STEP_S)) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return yeChatShown(a); }, YE_STEP_S));
    // The friends window Ann keeps shown comes up with her first login: once it has, typing into
    // the chat window is not cut short by its taking the keyboard.
    a.x.waitWindow("Friends", a.c.pid(), 10);
    // A transcript: lines said in the area's room.
    std::string room;
    ASSERT_TRUE(yeWaitFor([&] { return !(room = servers.set.chat->roomOf("Ann")).empty(); }, YE_STEP_S));
    for (const char *line : {"first line", "second line", "third line"}) {
        size_t before = servers.set.chat->texts(room).size();
        ASSERT_TRUE(yeSayInChat(a, line));
        bool said = yeWaitFor([&] { return servers.set.chat->texts(room).size() > before; }, YE_STEP_S);
        if (!said)
            yeKeepScreenshot(a.x, "a-unsaid");
        ASSERT_TRUE(said) << line << "\n" << a.c.log();
    }
    yeRect pane;
    std::vector<uint32_t> inRoom;
    ASSERT_TRUE(yeWaitFor([&] { return yeInk(inRoom = chatOutput(a, &pane)) > 200; }, YE_STEP_S));
    yeKeepScreenshot(a.x, "a-in-room");

    // The transcript's top line, under the headings, and the headings' band above it.
    const int LINE_H = 18;
    std::vector<uint32_t> topLine = a.x.grab(pane.x, pane.y, pane.w, LINE_H);
    const yeRect headings{pane.x - OUT_X, pane.y - OUT_Y, pane.w, OUT_Y};
    const std::vector<uint32_t> roomHeadings = a.x.grab(headings.x, headings.y, headings.w, headings.h);

    // The App Server goes; the client goes off line and its chat leaves the room: the headings
    // turn to "Friends Chat" and stay above the transcript, which reads as before.
    stopAppServer(servers);
    ASSERT_TRUE(a.c.waitLog("ycInterfaceSetOnline: off line", YE_STEP_S)) << a.c.log();
    // The headings redrawn, then the window at rest but for the input line's caret (which blinks for
    // as long as the line has the keys).
    ASSERT_TRUE(a.x.waitChange(headings.x, headings.y, headings.w, headings.h, roomHeadings, YE_STEP_S))
        << "the headings did not change as the chat left its room";
    ASSERT_TRUE(a.x.waitSteadyOrBlinking(pane.x - OUT_X, pane.y - OUT_Y, pane.w + 125, pane.h + 49, YE_STEP_S));
    yeKeepScreenshot(a.x, "a-after-drop");
    std::vector<uint32_t> dropped = chatOutput(a);
    EXPECT_EQ(redInk(dropped), redInk(inRoom));
    // A caret may blink in the line; a heading drawn over it changes far more.
    EXPECT_LT(yeChangedShare(a.x.grab(pane.x, pane.y, pane.w, LINE_H), topLine), 0.01)
        << "the off-line headings are drawn over the transcript";

    // A line typed now: a red word says it was not sent, and the line stays in the input.
    ASSERT_TRUE(yeSayInChat(a, "anyone there"));
    bool told = yeWaitFor([&] { return redInk(chatOutput(a)) > 50; }, YE_STEP_S);
    yeKeepScreenshot(a.x, "a-not-sent");
    EXPECT_TRUE(told) << "no word that the line was not sent";
}

TEST(UpdateFaults, AChatWindowKeptShownWaitsForTheLogin)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    // The last run ended with the chat window shown.
    a.world.setPref("chat_visible", "1");
    ASSERT_TRUE(a.start()) << a.c.log();
    // Up to the login dialog (filled in once the App Server connection stands) the window stays
    // hidden; it shows once logged in.
    ASSERT_TRUE(a.c.waitLog("ycInterfaceSetOnline: on line", YE_STEP_S)) << a.c.log();
    bool shownEarly = yeWaitFor([&] { return yeChatShown(a); }, 5);
    yeKeepScreenshot(a.x, "a-before-login");
    EXPECT_FALSE(shownEarly) << "the chat window stands empty before the login";
    ASSERT_TRUE(yeLogInFromDialog(servers, a.c, a.x, a.top, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y, "Ann", 1001, 2001))
        << a.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return yeChatShown(a); }, YE_STEP_S));
    yeKeepScreenshot(a.x, "a-logged-in");
}

} // namespace
