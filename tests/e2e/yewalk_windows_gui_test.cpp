// Walkthrough of the client's own windows as a desktop user meets them, under a real window manager
// (openbox) and bare: page viewers open over the 3D view, never larger than it, not black, and close
// from their own title bar; the friends window opens from the interface bar, wide enough for its
// title and names; the user's own chat line shows in their chat window, which opens wholly on the
// screen. Every step's screen is kept in e2e-artefacts/<test>/.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/yphttpserver.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int START_S = YE_START_S;
const int STEP_S = YE_STEP_S;
// Presses held over several frames of a busy sanitized client.
const int HOLD_MS = 300;
// The interface bar along the top of the main window.
const int BAR_H = 72;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool inside(const Rect &o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};

std::ostream &operator<<(std::ostream &o, const Rect &r)
{
    return o << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// A window's rectangle on the screen: its frame under a window manager, else its own.
Rect frameOf(yeDisplay &x, yeWindowManager *wm, yeWindow_t w)
{
    Rect r;
    if (wm)
        wm->frame(w, &r.x, &r.y, &r.w, &r.h);
    else
        x.geometry(w, &r.x, &r.y, &r.w, &r.h);
    return r;
}

// The main window's inside (where the bar and the 3D view are drawn), once placed at four fifths of
// the screen.
bool mainInside(yeDisplay &x, yeWindow_t top, Rect *r)
{
    return yeWaitFor([&] { return x.geometry(top, &r->x, &r->y, &r->w, &r->h) && r->w == x.width * 8 / 10; },
                     STEP_S);
}

// A viewer over the 3D view as its placement puts it: inside the view (the main window's inside
// below the bar), 20 pixels in from the view's sides and so centred across it, at most 800 x 600.
void expectOverTheView(const Rect &viewer, const Rect &main, const char *what)
{
    const Rect view = {main.x, main.y + BAR_H, main.w, main.h - BAR_H};
    EXPECT_TRUE(viewer.inside(view)) << what << " " << viewer << " outside the view " << view;
    EXPECT_LE(viewer.w, 801) << what;
    EXPECT_LE(viewer.h, 601) << what;
    const int left = viewer.x - view.x, right = view.x + view.w - (viewer.x + viewer.w);
    EXPECT_NEAR(left, right, 6) << what << " " << viewer << " not centred in " << view;
    EXPECT_GE(left, 20) << what;
    EXPECT_LE(left, 26) << what;   // the view is a few pixels narrower than the window's inside
}

// Waits for a viewer window of the client, then follows it for a few seconds from its mapping: it
// must never show black, and it must come to rest over the 3D view. The viewer, or 0.
yeWindow_t watchViewer(yeDisplay &x, yeWindowManager *wm, yeClient &c, yeWindow_t top, const char *title,
                       const char *shot)
{
    yeWindow_t v = 0;
    if (!yeWaitFor([&] { return (v = x.findWindow(title, c.pid())) != 0 && x.viewable(v); }, START_S))
        return 0;
    double blackest = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        Rect r = frameOf(x, wm, v);
        if (x.viewable(v))
            blackest = std::max(blackest, yeFractionOf(x.grab(r.x, r.y, r.w, r.h), 0x000000, 4));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(blackest, 0.2) << title << ": a new viewer shows black";
    Rect main;
    EXPECT_TRUE(mainInside(x, top, &main));
    // The client places it again once its main window has settled.
    Rect viewer;
    yeWaitFor(
        [&] {
            viewer = frameOf(x, wm, v);
            const Rect view = {main.x, main.y + BAR_H, main.w, main.h - BAR_H};
            return viewer.inside(view);
        },
        STEP_S);
    yeKeepScreenshot(x, shot);
    expectOverTheView(viewer, main, title);
    return v;
}

// The viewer's own close button, at the right end of the title bar it draws itself.
bool closeFromItsOwnWindow(yeDisplay &x, yeWindowManager *wm, yeWindow_t v)
{
    return yeWaitFor(
        [&] {
            if (!x.viewable(v))
                return true;
            Rect r = frameOf(x, wm, v);
            x.click(r.x + r.w - 28, r.y + 26, 1, HOLD_MS);
            return yeWaitFor([&] { return !x.viewable(v); }, 10);
        },
        STEP_S);
}

// The welcome page of a first start, then a page whose address the user types: each over the 3D
// view, never black, closed from its own title bar.
void viewersOverTheView(bool withManager)
{
    ypHttpServer pages{[](const ypHttpRequest &r) {
                           ypHttpResponse out;
                           out.bytes = r.target == "/walk.html"
                                           ? ypHttpReply(200,
                                                         "<!DOCTYPE html><html><head><title>Walk Page</title></head>"
                                                         "<body style=\"background:#2080c0\"></body></html>",
                                                         "Content-Type: text/html\r\n")
                                           : ypHttpReply(404, "no");
                           return out;
                       },
                       64, 300000};
    yeWorld world(false);
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    std::unique_ptr<yeWindowManager> wm;
    if (withManager) {
        wm = std::make_unique<yeWindowManager>(x);
        ASSERT_TRUE(wm->ok());
    }
    yeClient c(world, x);
    c.start();
    yeWindow_t top = yeMainWindow(x, c.pid(), START_S);
    ASSERT_NE(top, 0u) << c.log();
    yeWindow_t welcome = watchViewer(x, wm.get(), c, top, "Welcome to Yaro -- Yaro Web Viewer", "welcome");
    ASSERT_NE(welcome, 0u) << c.log();
    ASSERT_TRUE(closeFromItsOwnWindow(x, wm.get(), welcome));
    yeKeepScreenshot(x, "welcome-closed");
    ASSERT_TRUE(c.running());

    Rect main;
    ASSERT_TRUE(mainInside(x, top, &main));
    ASSERT_TRUE(c.waitLog("ycMain: entering the main loop", START_S));
    // An address typed into the URL field (right of the bar's buttons) and Enter: off line the
    // locate request goes unanswered, and after its time-out the client shows the page.
    ASSERT_TRUE(yeTypeAddress(x, top, pages.url("/walk.html"))) << "the URL field did not take the address";
    yeWindow_t page = watchViewer(x, wm.get(), c, top, "Walk Page -- Yaro Web Viewer", "page");
    ASSERT_NE(page, 0u) << c.log();
    ASSERT_TRUE(closeFromItsOwnWindow(x, wm.get(), page));
    yeKeepScreenshot(x, "page-closed");
    EXPECT_TRUE(c.running());
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

TEST(Walkthrough, ViewersUnderAWindowManagerSitOverTheViewAndCloseFromTheirOwnWindow)
{
    viewersOverTheView(true);
}

TEST(Walkthrough, ViewersWithoutAWindowManagerSitOverTheViewAndCloseFromTheirOwnWindow)
{
    viewersOverTheView(false);
}

// Ann, with two friends (one of a long name), under a window manager.
const char *const FRIENDS_FIXTURE = "member ann annpw annsec 1001 0 ann@example.org\n"
                                    "personality ann 2001 1 3 Ann\n"
                                    "member bob bobpw bobsec 1002 0 bob@example.org\n"
                                    "personality bob 2011 1 4 Bartholomew\n"
                                    "member cy cypw cysec 1003 0 cy@example.org\n"
                                    "personality cy 2021 1 2 Cy\n"
                                    "friend Ann Bartholomew\n"
                                    "friend Ann Cy\n"
                                    "room 1 0 Lobby Welcome to the lobby\n";

// The chat window's background, RGB(226, 227, 227), under its output pane.
const uint32_t CHAT_BACKGROUND = 0xE2E3E3;

size_t inked(const std::vector<uint32_t> &pixels, uint32_t background)
{
    return (size_t)std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
        auto off = [&](int shift) { return std::abs((int)((p >> shift) & 0xFF) - (int)((background >> shift) & 0xFF)); };
        return off(16) > 40 || off(8) > 40 || off(0) > 40;
    });
}

// A logged-in member under openbox, the friends window hidden and the chat window at its default
// place (a top of -1 stands for none stored).
struct Member {
    yeUser u;
    yeWindowManager wm{u.x};
    Member(yeServers &servers) : u(servers, "ann", "annpw")
    {
        u.world.setPref("friends_visible", "0");
        u.world.setPref("chat_top", "-1");
    }
};

TEST(Walkthrough, TheFriendsWindowOpensFromTheBarWideEnoughForItsTitleAndNames)
{
    yeServers servers(FRIENDS_FIXTURE);
    ASSERT_TRUE(servers.ok());
    Member m(servers);
    ASSERT_TRUE(m.wm.ok());
    ASSERT_TRUE(m.u.startAndLogIn(servers, "Ann", 1001, 2001)) << m.u.c.log();
    yeDisplay &x = m.u.x;
    EXPECT_EQ(x.findWindow("Friends", m.u.c.pid()) && x.viewable(x.findWindow("Friends", m.u.c.pid())), false);
    // The bar's Friends button: 26 x 24 at 174, 5.
    yeWindow_t friends = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            m.u.click(174 + 13, 5 + 12);
            return yeWaitFor([&] { return (friends = x.findWindow("Friends", m.u.c.pid())) && x.viewable(friends); },
                             10);
        },
        STEP_S))
        << m.u.c.log();
    Rect frame = frameOf(x, &m.wm, friends), inside;
    ASSERT_TRUE(x.geometry(friends, &inside.x, &inside.y, &inside.w, &inside.h));
    const uint32_t LIST_BACKGROUND = 0xE2E3E3;
    // Drawn: the list's empty lower part in its background colour.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            return yeFractionOf(x.grab(inside.x + 10, inside.y + 100, inside.w - 20, 60), LIST_BACKGROUND, 6) > 0.9;
        },
        STEP_S));
    EXPECT_TRUE(frame.inside({0, 0, x.width, x.height})) << frame;
    EXPECT_GE(inside.w, 200) << "room for the title beside the manager's buttons, and for a name with its icons";
    // Both friends listed (rows of 18 from 25 down, the name 20 pixels in); each name's text ends
    // well before the state icons at the right edge.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            return inked(x.grab(inside.x + 20, inside.y + 26, 100, 16), LIST_BACKGROUND) > 20 &&
                   inked(x.grab(inside.x + 20, inside.y + 26 + 18, 100, 16), LIST_BACKGROUND) > 20;
        },
        STEP_S));
    for (int row = 0; row < 2; row++) {
        std::vector<uint32_t> text = x.grab(inside.x + 20, inside.y + 26 + 18 * row, inside.w - 20, 16);
        int rightmost = 0;
        for (int i = 0; i < (int)text.size(); i++)
            if (inked({text[i]}, LIST_BACKGROUND))
                rightmost = std::max(rightmost, i % (inside.w - 20));
        EXPECT_LT(20 + rightmost, inside.w - 2 * 17) << "row " << row;
    }
    yeKeepScreenshot(x, "friends-window");
    // The button hides it again.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (!x.viewable(friends))
                return true;
            m.u.click(174 + 13, 5 + 12);
            return yeWaitFor([&] { return !x.viewable(friends); }, 10);
        },
        STEP_S));
}

TEST(Walkthrough, TheUsersOwnChatLineShowsInTheirChatWindowWhollyOnTheScreen)
{
    yeServers servers(FRIENDS_FIXTURE);
    ASSERT_TRUE(servers.ok());
    Member m(servers);
    ASSERT_TRUE(m.wm.ok());
    ASSERT_TRUE(m.u.startAndLogIn(servers, "Ann", 1001, 2001)) << m.u.c.log();
    yeDisplay &x = m.u.x;
    // Logged in, the client enters the common room of its area and shows the chat window.
    ASSERT_TRUE(m.u.c.waitLog(" chatroom ", STEP_S)) << m.u.c.log();
    yeWindow_t chat = 0;
    ASSERT_TRUE(yeWaitFor([&] { return (chat = x.findWindow("Chat", m.u.c.pid())) && x.viewable(chat); }, STEP_S));
    // Its default place is at the bottom of the screen: the manager's title bar is kept on it too.
    Rect frame;
    EXPECT_TRUE(yeWaitFor(
        [&] {
            frame = frameOf(x, &m.wm, chat);
            return frame.inside({0, 0, x.width, x.height});
        },
        STEP_S))
        << frame;
    yeKeepScreenshot(x, "chat-window");

    // Ann's line, typed into the input line (25 pixels above the bottom): the server has it, and
    // her own output pane (at 2, 22, 125 narrower and 49 shorter than the window) shows it.
    Rect in;
    ASSERT_TRUE(x.geometry(chat, &in.x, &in.y, &in.w, &in.h));
    auto output = [&] { return inked(x.grab(in.x + 4, in.y + 24, in.w - 125 - 20, in.h - 49 - 4), CHAT_BACKGROUND); };
    const size_t before = output();
    ypChatServer &server = *servers.set.chat;
    const std::string line = "<Ann> Hello from Ann";
    // The client logs its room as it asks to enter it; the server holds the entry a moment later.
    std::string room;
    ASSERT_TRUE(yeWaitFor([&] { return !(room = server.roomOf("Ann")).empty(); }, STEP_S)) << "Ann is in no room";
    ASSERT_TRUE(yeWaitFor(
        [&] {
            auto seen = server.texts(room);
            if (std::find(seen.begin(), seen.end(), line) != seen.end())
                return true;
            yeSayInChat(m.u, "Hello from Ann");
            return yeWaitFor(
                [&] {
                    auto now = server.texts(room);
                    return std::find(now.begin(), now.end(), line) != now.end();
                },
                10);
        },
        STEP_S))
        << m.u.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return output() > before + 100; }, STEP_S)) << m.u.c.log();
    yeKeepScreenshot(x, "own-line");
}

} // namespace
