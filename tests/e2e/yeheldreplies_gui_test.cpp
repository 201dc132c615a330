// Account requests whose reply the App Server holds back, in the running client: while a login, a
// member switch or a logout waits for its answer, the 3D view goes on drawing and turns under a held
// key; a login the server never answers ends with its alert after the 10 s and sends no second
// request; the login dialog's Cancel leaves the user without a login, and a saved password shows
// as a placeholder that logs in with the saved password. Input goes through XTEST, every wait is
// bounded, and screens are kept in e2e-artefacts/<test>/.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/ypmsgformats.h"

namespace
{

const int START_S = YE_START_S;
const int STEP_S = YE_STEP_S;

typedef yeUser User;

// Places in the main window (819 x 614), as the accounts journey has them: the dialogs' title bars
// in the toolkit's blue, the login dialog's password field and buttons, the bar's login menu.
const uint32_t TITLE_RGB = 0x2450A0;
const yeRect LOGIN_TITLE = {423, 160, 80, 12};
const yeRect ALERT_TITLE = {330, 188, 200, 8};   // a one-line alert's, right of its title
const yeRect LOGIN_PASSWORD = {312, 238, 180, 12};
const int CANCEL_BUTTON_X = 327;
const int MENU_BUTTON_X = 669, MENU_BUTTON_Y = 52;
const int OPTIONS_X = 559, OPTIONS_Y = 53;
const int SUBMENU_X = 440, SUBMENU_Y = 56, SUBMENU_ROW = 16;
enum { LOG_INTO = 0, LOG_OUT = 3 };
// A band of the 3D view left of the dialogs.
const yeRect VIEW = {20, 250, 200, 150};

std::vector<uint32_t> grab(User &u, const yeRect &r)
{
    return u.region(r.x, r.y, r.w, r.h);
}

bool shows(User &u, const yeRect &titleBar)
{
    return yeFractionOf(grab(u, titleBar), TITLE_RGB, 8) > 0.9;
}

// The masked password's marks: runs of dark columns at least two wide (the caret is one).
int passwordMarks(User &u)
{
    std::vector<uint32_t> px = grab(u, LOGIN_PASSWORD);
    const yeRect &r = LOGIN_PASSWORD;
    if (px.size() != (size_t)(r.w * r.h))
        return 0;
    int marks = 0, run = 0;
    for (int x = 0; x <= r.w; x++) {
        bool dark = false;
        for (int y = 0; x < r.w && y < r.h; y++) {
            uint32_t p = px[(size_t)(y * r.w + x)];
            dark = dark || (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100);
        }
        if (dark) {
            run++;
        } else {
            marks += run >= 2;
            run = 0;
        }
    }
    return marks;
}

// Clicks at a window-relative place until done holds (a click can fall between two frames).
bool clickUntil(User &u, int wx, int wy, const std::function<bool()> &done, int seconds = STEP_S)
{
    return yeWaitFor(
        [&] {
            if (done())
                return true;
            u.click(wx, wy);
            return yeWaitFor(done, 5);
        },
        seconds);
}

// Chooses an item of the login menu's "Login Options" and waits until done holds; made again until
// it takes (a loaded machine can read the pointer between two moves and close a menu).
bool loginOption(User &u, int item, const std::function<bool()> &done)
{
    const yeRect menu = {520, 60, 100, 30}, submenu = {385, 60, 120, 50};
    for (int attempt = 0; attempt < 4; attempt++) {
        int ox, oy;
        if (!u.origin(&ox, &oy))
            return false;
        u.x.focus(u.top);
        if (attempt > 0)
            u.x.key("Escape");
        std::vector<uint32_t> closed = grab(u, menu);
        u.click(MENU_BUTTON_X, MENU_BUTTON_Y);
        if (!yeWaitFor([&] { return grab(u, menu) != closed; }, 10))
            continue;
        closed = grab(u, submenu);
        u.x.moveTo(ox + OPTIONS_X - 9, oy + OPTIONS_Y);
        u.x.moveTo(ox + OPTIONS_X, oy + OPTIONS_Y);
        if (!yeWaitFor([&] { return grab(u, submenu) != closed; }, 10))
            continue;
        int iy = SUBMENU_Y + item * SUBMENU_ROW;
        std::vector<uint32_t> unlit = u.x.grab(ox + SUBMENU_X - 20, oy + iy - 6, 100, 12);
        u.x.moveTo(ox + SUBMENU_X + 60, oy + SUBMENU_Y);
        u.x.moveTo(ox + SUBMENU_X, oy + iy);
        u.x.waitChange(ox + SUBMENU_X - 20, oy + iy - 6, 100, 12, unlit, 5);
        u.x.click(ox + SUBMENU_X, oy + iy, 1, 300);
        if (yeWaitFor(done, 15))
            return true;
    }
    return false;
}

// The part of the client's log written after mark.
std::string logSince(User &u, size_t mark)
{
    std::string log = u.c.log();
    return log.size() > mark ? log.substr(mark) : std::string();
}

// How often text stands in the client's log.
size_t timesLogged(User &u, const std::string &text)
{
    std::string log = u.c.log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        n++;
    return n;
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Bob's login and password are saved, so the dialog opens at the start, its password field holding
// the placeholder (eight marks; "bobpw" has five). Cancel leaves him without a login. Through the
// login menu he opens the dialog again and logs in while the App Server leaves the login
// unanswered: the view turns while the request waits, the alert comes after the 10 s, and no
// second request (no fall-back guest login) follows. With the server answering again, Login with
// the untouched placeholder logs him in with his saved password.
TEST(HeldReplies, ALoginTheServerNeverAnswersTurnsTheViewAndSendsOneRequest)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    User b(servers, "bob", "bobpw");
    ASSERT_TRUE(b.x.ok());
    ASSERT_TRUE(b.start()) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return shows(b, LOGIN_TITLE); }, START_S)) << b.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return passwordMarks(b) == 8; }, 10)) << passwordMarks(b);
    yeKeepScreenshot(b.x, "b-dialog-placeholder");

    // Cancel: the dialog goes, and nothing logs him in.
    ASSERT_TRUE(clickUntil(b, CANCEL_BUTTON_X, YE_LOGIN_BUTTON_Y, [&] { return !shows(b, LOGIN_TITLE); }))
        << b.c.log();
    yeKeepScreenshot(b.x, "b-cancelled");
    EXPECT_TRUE(servers.set.app->framesOf(80).empty());

    // The dialog again, and a login the server leaves unanswered.
    ASSERT_TRUE(loginOption(b, LOG_INTO, [&] { return shows(b, LOGIN_TITLE); })) << b.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return passwordMarks(b) == 8; }, 10)) << passwordMarks(b);
    servers.set.app->noReply(80);
    ASSERT_TRUE(clickUntil(b, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y,
                           [&] { return servers.set.app->framesOf(80).size() == 1; }))
        << b.c.log();
    auto t0 = std::chrono::steady_clock::now();
    auto waiting = [&] { return !shows(b, ALERT_TITLE); };
    EXPECT_TRUE(yeViewTurnsWhile(b, VIEW, waiting)) << b.c.log();
    yeKeepScreenshot(b.x, "b-turned-while-waiting");
    ASSERT_TRUE(yeWaitFor([&] { return !waiting(); }, YU_WAIT_S + STEP_S)) << b.c.log();
    EXPECT_GE(secondsSince(t0), YU_WAIT_S - 1.0);
    yeKeepScreenshot(b.x, "b-no-answer");
    // One request for the click, and no guest login after it: the alert stays until it is taken
    // away, and the dialog stands behind it.
    EXPECT_EQ(servers.set.app->framesOf(80).size(), 1u);
    EXPECT_EQ(servers.set.app->guests(), 0);

    servers.set.app->normal(80);
    b.x.focus(b.top);
    b.x.key("Return");
    ASSERT_TRUE(yeWaitFor([&] { return !shows(b, ALERT_TITLE) && shows(b, LOGIN_TITLE); }, STEP_S)) << b.c.log();
    EXPECT_EQ(servers.set.app->framesOf(80).size(), 1u);
    ASSERT_TRUE(yeWaitFor([&] { return passwordMarks(b) == 8; }, 10)) << passwordMarks(b);
    // (The server took the unanswered login: it holds Bob logged in already.)
    ASSERT_TRUE(clickUntil(b, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y,
                           [&] { return servers.set.app->framesOf(80).size() == 2; }))
        << b.c.log();
    ASSERT_TRUE(b.c.waitLog("s_SendReqMessage: reply to 80 after", STEP_S)) << b.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return !shows(b, LOGIN_TITLE); }, STEP_S));
    EXPECT_FALSE(shows(b, ALERT_TITLE));
    EXPECT_TRUE(servers.set.app->isLoggedInAs("bob"));
    std::vector<ypFrame> sent = servers.set.app->framesOf(80);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ypRec(80, sent[1].record).s(1), "bob");
    EXPECT_EQ(ypRec(80, sent[1].record).s(2), "bobpw");
    EXPECT_EQ(servers.set.app->guests(), 0);
    yeKeepScreenshot(b.x, "b-logged-in");
}

// Ann logs in through the dialog again while she is logged in, and the App Server holds the login's
// answer for some seconds: the switch logs her out first, and the connection manager, which sees a
// logged-out session, must not act on it while the login waits (it would close the App Server
// connection). The view turns meanwhile and she ends logged in, the connection kept. Then a logout
// whose answer is held: the view turns, and the guest login follows the answer.
TEST(HeldReplies, AMemberSwitchAndALogoutWaitWhileTheViewTurns)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    User a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    // The server holds the login before the client has read its answer.
    ASSERT_TRUE(a.c.waitLog("s_SendReqMessage: reply to 80 after", STEP_S)) << a.c.log();

    const uint32_t HOLD_MS = 8000;
    const struct {
        const char *what;
        int request;
        int item;
        std::function<bool()> opened;   // the menu choice took
        std::function<bool()> after;    // how it ends
    } cases[] = {
        {"member switch", 80, LOG_INTO, [&] { return shows(a, LOGIN_TITLE); },
         [&] { return servers.set.app->isLoggedInAs("ann"); }},
        {"logout", 78, LOG_OUT, [&] { return servers.set.app->framesOf(78).size() >= 2; },
         [&] { return !servers.set.app->isLoggedInAs("ann") && servers.set.app->guests() == 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        size_t mark = a.c.log().size();
        size_t before = servers.set.app->framesOf(c.request).size();
        std::string answered = "s_SendReqMessage: reply to " + std::to_string(c.request) + " after";
        size_t answers = timesLogged(a, answered);
        servers.set.app->delay(c.request, HOLD_MS);
        ASSERT_TRUE(loginOption(a, c.item, c.opened)) << logSince(a, mark);
        if (c.request == 80) {
            ASSERT_TRUE(clickUntil(a, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y,
                                   [&] { return servers.set.app->framesOf(80).size() > before; }))
                << logSince(a, mark);
        }
        auto t0 = std::chrono::steady_clock::now();
        auto waiting = [&] { return timesLogged(a, answered) == answers; };
        EXPECT_TRUE(yeViewTurnsWhile(a, VIEW, waiting)) << logSince(a, mark);
        yeKeepScreenshot(a.x, std::string("a-turned-while-") + (c.request == 80 ? "switching" : "logging-out"));
        ASSERT_TRUE(yeWaitFor([&] { return !waiting(); }, HOLD_MS / 1000 + STEP_S)) << logSince(a, mark);
        EXPECT_GE(secondsSince(t0), HOLD_MS / 1000.0 - 2.0);
        servers.set.app->normal(c.request);
        EXPECT_TRUE(yeWaitFor(c.after, STEP_S)) << logSince(a, mark);
        EXPECT_EQ(logSince(a, mark).find("closing connection to App Server"), std::string::npos) << logSince(a, mark);
        EXPECT_TRUE(a.c.running());
    }
}

} // namespace
