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
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;
// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int BM_X = 557, BM_Y = 277;

// The tract the client starts in (the default start position), as the App Server codes it.
uint32_t startTract(void)
{
    return ymLocationIdFromXY(1057792 / 4, 1057792 / 4) & 0xfffff000u;
}

// Ann is a leasing member; the start tract and its eastern neighbour lease instantly.
std::string publishFixture(void)
{
    char tracts[160];
    uint32_t t = startTract();
    uint32_t east = ymLocationIdFromXY((1057792 + 2048) / 4, 1057792 / 4) & 0xfffff000u;
    snprintf(tracts, sizeof tracts, "tract 0x%08x 1 25 0\ntract 0x%08x 1 25 0\n", t, east);
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n"
                       "member bob bobpw bobsec 1002 0 bob@example.org\n"
                       "personality bob 2011 1 4 Bob\n") +
           tracts;
}

// The chat window shows itself when the client enters its area's room: kept in the screen's
// bottom-right corner, off the main window, where the Build Manager stands.
void chatInTheCorner(yeUser &u)
{
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
}

// Ann, logged in, leases a unit ahead of her start, places the sign there, gives it a logo, a link
// (url) and a description, and publishes it; returns once the App Server holds the site update.
void leaseBuildAndPublish(yeServers &servers, yeUser &a, const std::string &url)
{
    ypAppServer &app = *servers.set.app;
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));
    auto region = [&](int left, int top, int width, int height) { return a.x.grab(ox + left, oy + top, width, height); };
    // Waits until a window-relative region differs from what it showed before `act`.
    auto changes = [&](int left, int top, int width, int height, const std::function<void()> &act, int seconds) {
        std::vector<uint32_t> before = region(left, top, width, height);
        act();
        return yeWaitFor([&] { return region(left, top, width, height) != before; }, seconds);
    };
    // A button's label drawn black, as an enabled button's is (a disabled one's is grey): the
    // window-relative rectangle inside the button's edges.
    auto enabledLabel = [&](int left, int top, int width, int height) {
        int dark = 0;
        for (uint32_t p : region(left, top, width, height))
            dark += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
        return dark >= 8;
    };

    // Lease, "Leasing Manager...": the legend shows at the 3D view's bottom-left at once. A menu can
    // close between two pointer moves on a loaded machine: the choice is made again until it shows.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        a.x.key("Escape");
        if (!changes(243, 60, 120, 40, [&] { a.click(203, 52); }, 10))
            continue;
        started = changes(3, 530, 180, 24, [&] { a.click(300, 53); }, 10);
    }
    ASSERT_TRUE(started) << "the Leasing Manager did not start";
    // The camera rises above the land (a step per frame), then the session asks for the nine
    // tracts around.
    bool land = a.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, STEP_S);
    yeKeepScreenshot(a.x, "a-lease-map");
    ASSERT_TRUE(land);
    ASSERT_TRUE(app.waitFor(115, 1, ytBoundMs(1000)));

    // A free unit ahead on the map: the hover marks it, a click asks for its price.
    const int unitX = 410, unitY = 380;
    bool priced = false;
    for (int attempt = 0; attempt < 4 && !priced; attempt++) {
        std::vector<uint32_t> unmarked = region(unitX - 40, unitY - 40, 120, 100);
        a.x.moveTo(ox + unitX - 10, oy + unitY);
        a.x.moveTo(ox + unitX, oy + unitY);
        a.x.waitChange(ox + unitX - 40, oy + unitY - 40, 120, 100, unmarked, 5);   // marked already, else now
        a.click(unitX, unitY);
        priced = app.waitFor(111, 1, ytBoundMs(15000));
    }
    ASSERT_TRUE(priced);
    // The pages, each at the 3D view's top-left, step on with Enter (their OK button): price, name,
    // agreement (Accept), membership (the current one), security password; each showing changes
    // the page area.
    auto page = [&](const char *text) {
        return changes(3, 72, 270, 200,
                       [&] {
                           a.x.focus(a.top);
                           if (text)
                               a.x.type(text);
                           a.x.key("Return");
                       },
                       STEP_S);
    };
    ASSERT_TRUE(yeWaitFor([&] { return !app.framesOf(111).empty(); }, 5));
    // The price page replaces the page that shows while the price loads, whose Next is disabled
    // and takes no Enter: the keys are typed once Next is enabled, as a user reads the price first.
    bool pricePage = yeWaitFor([&] { return enabledLabel(233, 249, 30, 10); }, STEP_S);
    yeKeepScreenshot(a.x, "a-price");
    ASSERT_TRUE(pricePage) << "the price page's Next was not enabled";
    EXPECT_TRUE(page(nullptr));          // price -> name
    EXPECT_TRUE(page("Ann's Place"));    // name -> agreement
    EXPECT_TRUE(page(nullptr));          // Accept -> membership
    EXPECT_TRUE(page(nullptr));          // current membership -> security
    // The security page's field has the keys as it shows.
    a.x.focus(a.top);
    a.x.type("annsec");
    a.x.key("Return");
    // The App Server made the lease, for Ann, of the unit she picked.
    ASSERT_TRUE(app.waitFor(113, 1, ytBoundMs(30000))) << "no lease request (security password checks: "
                                                       << app.framesOf(66).size() << ")";
    // The client shows the unit as leased: its tint turns from the selection's purple to blue.
    auto leasedBlue = [&] {
        size_t blue = 0;
        // The clicked point is near the unit's corner nearest the viewer's top-left.
        std::vector<uint32_t> px = region(unitX + 15, unitY + 15, 50, 30);
        for (uint32_t p : px)
            if ((p & 0xFF) > 90 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60)
                blue++;
        return blue * 2 > px.size();
    };
    bool shownLeased = yeWaitFor(leasedBlue, STEP_S);
    yeKeepScreenshot(a.x, "a-leased");
    EXPECT_TRUE(shownLeased) << "the leased unit is not tinted as leased";

    // "Build Now" (the success page's OK): build mode at the new property, the Build Manager open.
    // The view changes as the Leasing Manager ends, before the Build Manager shows (a while later on
    // a loaded machine): its blue title band is waited for, else the clicks below land on the ground.
    auto managerShown = [&] {
        size_t blue = 0;
        std::vector<uint32_t> px = region(BM_X + 4, BM_Y + 6, 150, 12);
        for (uint32_t p : px)
            blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
        return blue * 2 > px.size();
    };
    ASSERT_TRUE(changes(BM_X + 0, BM_Y + 0, 260, 60, [&] {
        a.x.focus(a.top);
        a.x.key("Return");
    }, STEP_S));
    bool manager = a.c.waitWhileWorking(managerShown, STEP_S);
    yeKeepScreenshot(a.x, "a-build-manager");
    ASSERT_TRUE(manager) << "the Build Manager did not show";
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    // The object gallery shows one model at a time, the sign first: a double click places it; the
    // image gallery then shows the logos and a click puts one on the sign.
    // A double click is read from two clicks a few frames apart: made again until the Move,
    // Rotate and Remove buttons are enabled for the placed sign (their icons dark, not grey: the
    // window may still be drawing itself when the first double click comes).
    auto selectionOn = [&] {
        int dark = 0;
        for (uint32_t p : region(BM_X + 4, BM_Y + 135, 110, 32))
            dark += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
        return dark > 100;
    };
    // On a loaded machine the placed sign may take long to show selected: a double click made again
    // too soon places a second sign (and the published site then stands twice), so each waits long.
    bool placed = false;
    for (int attempt = 0; attempt < 4 && !placed; attempt++) {
        a.x.focus(a.top);
        a.x.doubleClick(ox + BM_X + 44, oy + BM_Y + 87);
        placed = yeWaitFor(selectionOn, 30);
    }
    ASSERT_TRUE(placed) << "no object placed";
    yeKeepScreenshot(a.x, "a-placed");
    // The Build Manager's panel, redrawn once a click has been taken. It has settled once at most
    // a caret blinks in it: a field that took the click blinks for as long as it has the keys.
    auto panelTakes = [&](int wx, int wy) {
        std::vector<uint32_t> before = region(BM_X, BM_Y, 260, 330);
        a.click(wx, wy);
        bool changed = a.x.waitChange(ox + BM_X, oy + BM_Y, 260, 330, before, 10);
        std::vector<std::vector<uint32_t>> pictures;
        yeSettle(a.x, yeRect{ox + BM_X, oy + BM_Y, 260, 330}, &pictures, STEP_S);
        return changed;
    };
    // The image gallery fills once the placed sign has loaded (slow on a loaded machine): its
    // logo is clicked once it shows one.
    bool gallery = yeWaitFor([&] { return yeFractionOf(region(BM_X + 130, BM_Y + 52, 100, 70), 0xD4D0C8, 6) < 0.5; },
                             STEP_S);
    yeKeepScreenshot(a.x, "a-gallery");
    ASSERT_TRUE(gallery) << "the image gallery shows no picture (is the placed object the sign? Import is enabled "
                            "for the sign only: "
                         << enabledLabel(BM_X + 194, BM_Y + 154, 32, 10) << ")";
    panelTakes(BM_X + 180, BM_Y + 87);
    // A click on a field that a busy client did not see is made again (the field shows no caret
    // without it).
    auto panelClick = [&](int wx, int wy) {
        bool taken = false;
        for (int attempt = 0; attempt < 3 && !taken; attempt++)
            taken = panelTakes(wx, wy);
        return taken;
    };
    // Its link, then its description: each field shows its caret once it has the keys; leaving the
    // link field stores the link.
    EXPECT_TRUE(panelClick(BM_X + 80, BM_Y + 228));
    a.x.type(url);
    EXPECT_TRUE(panelClick(BM_X + 119, BM_Y + 263));
    a.x.type("Ann's site");
    EXPECT_TRUE(panelClick(BM_X + 80, BM_Y + 228));
    // Publish, once enabled (the sign has its logo, link and description), then OK in its dialog
    // (in the middle of the window).
    bool publishable = yeWaitFor([&] { return enabledLabel(BM_X + 190, BM_Y + 304, 38, 10); }, STEP_S);
    yeKeepScreenshot(a.x, "a-publishable");
    ASSERT_TRUE(publishable) << "Publish was not enabled";
    bool dialog = false;
    for (int attempt = 0; attempt < 3 && !dialog; attempt++)
        dialog = changes(279, 140, 260, 200, [&] { a.click(BM_X + 209, BM_Y + 310); }, 20);
    EXPECT_TRUE(dialog) << "no publish dialog";
    // Publishing starts (the client logs it, then asks for a blob number); Enter is pressed again
    // until it does.
    const size_t logFrom = a.c.log().size();
    auto publishing = [&] {
        return a.c.log().find("ycPublishSite called for site", logFrom) != std::string::npos ||
               !app.framesOf(140).empty();
    };
    bool begun = false;
    for (int attempt = 0; attempt < 3 && !begun; attempt++) {
        // The dialog takes the keys once it is drawn: Enter presses its OK.
        a.x.waitSteady(ox + 279, oy + 140, 260, 200, STEP_S);
        a.x.focus(a.top);
        a.x.key("Return");
        begun = yeWaitFor(publishing, 15);
    }
    yeMark(begun ? "publishing begun" : "publishing not begun");
    bool published = app.waitFor(136, 1, ytBoundMs(90000));
    yeKeepScreenshot(a.x, "a-published");
    ASSERT_TRUE(published) << "the site update did not reach the App Server (publishing begun: " << begun
                           << ", blob packets " << app.framesOf(134).size() << ", links " << app.framesOf(128).size()
                           << ")";
}

TEST(UpdateFaults, ASitePublishedElsewhereShowsInTheSessionWhoseUpdateBringsIt)
{
    yeServers servers(publishFixture());
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    chatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    const std::string url = servers.set.page->url("/index.html");
    leaseBuildAndPublish(servers, a, url);
    if (HasFatalFailure())
        return;

    // Bob starts after the publish: his start loads the tracts around him (the start tract's six
    // sites), then his login's site update brings Ann's site into his updates folder.
    yeUser b(servers, "bob", "bobpw");
    chatInTheCorner(b);
    ASSERT_TRUE(b.x.ok());
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    namespace fs = std::filesystem;
    auto siteFile = [&] {
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(b.world.data, ec)) {
            std::string n = e.path().filename().string();
            if (n.size() == 13 && n.compare(9, 4, ".yai") == 0 && e.path().parent_path().filename() == "updates")
                return e.path().string();
        }
        return std::string();
    };
    ASSERT_TRUE(yeWaitFor([&] { return !siteFile().empty(); }, 90)) << "B did not get the published site";
    // Once the update that named the file is processed, the site's tract loads again in Bob's
    // running client and the site stands in his scene: no second start is needed.
    auto siteKept = [&] {
        std::string f = siteFile();
        if (f.empty())
            return false;
        std::string log = b.c.log();
        size_t named = log.find(fs::path(f).filename().string());
        return named != std::string::npos && log.find("yudProcess: returning 1", named) != std::string::npos;
    };
    ASSERT_TRUE(yeWaitFor(siteKept, STEP_S)) << "B did not finish the update that brought the site";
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

    // The transcript's top line, under the headings.
    const int LINE_H = 18;
    std::vector<uint32_t> topLine = a.x.grab(pane.x, pane.y, pane.w, LINE_H);

    // The App Server goes; the client goes off line and its chat leaves the room: the headings
    // turn to "Friends Chat" and stay above the transcript, which reads as before.
    stopAppServer(servers);
    ASSERT_TRUE(a.c.waitLog("ycInterfaceSetOnline: off line", YE_STEP_S)) << a.c.log();
    ASSERT_TRUE(a.x.waitSteady(pane.x - OUT_X, pane.y - OUT_Y, pane.w + 125, pane.h + 49, YE_STEP_S));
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
