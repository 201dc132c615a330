// Faults users met with friends, in the running client: following a friend takes the follower into
// the leader's chat room (the common room of an area too) with both member lists right; a guest asks
// the App Server for no friend list; the friends window waits for the login after a restart and
// keeps off the main window's bar; the avatar menu shows whole beside the chat window and Escape
// closes it; a friend's file is saved in the user's download folder. Real clients, each with a
// program folder, user folders and X server of its own, against the loopback servers in this
// process; every wait is bounded, and each step's screen is kept in e2e-artefacts/<test>/.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypuser.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;

// The chat window's background, RGB(226, 227, 227), under its output pane and member list.
const uint32_t CHAT_BACKGROUND = 0xE2E3E3;

// Pixels off the background: text, icons, the selection strip.
size_t inked(const std::vector<uint32_t> &pixels, uint32_t background = CHAT_BACKGROUND)
{
    return (size_t)std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
        auto off = [&](int shift) { return std::abs((int)((p >> shift) & 0xFF) - (int)((background >> shift) & 0xFF)); };
        return off(16) > 40 || off(8) > 40 || off(0) > 40;
    });
}

// The chat window's red lines, RGB(204, 0, 0): errors and notices.
size_t redInk(const std::vector<uint32_t> &pixels)
{
    return (size_t)std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    });
}

// A user's chat window as the client lays it out: the output pane at (2, 22), the input line 25
// pixels above the bottom, the member list 122 pixels from the right edge in rows of 18 with the
// name 20 pixels in.
struct ChatWindow {
    yeUser &u;
    yeWindow_t w = 0;
    explicit ChatWindow(yeUser &user) : u(user) {}
    bool shown()
    {
        w = u.x.findWindow("Chat", u.c.pid());
        return w && u.x.viewable(w);
    }
    bool geometry(int *x, int *y, int *width, int *height) { return shown() && u.x.geometry(w, x, y, width, height); }
    std::vector<uint32_t> listRow(int row)
    {
        int x, y, width, height;
        if (!geometry(&x, &y, &width, &height))
            return {};
        return u.x.grab(x + width - 122 + 20, y + 22 + row * 18 + 1, 80, 16);
    }
    bool rowShown(int row) { return inked(listRow(row)) > 20; }
    std::vector<uint32_t> output()
    {
        int x, y, width, height;
        if (!geometry(&x, &y, &width, &height))
            return {};
        return u.x.grab(x + 4, y + 24, width - 125 - 20, height - 49 - 4);
    }
};

// The part of a client's log written after mark.
std::string logSince(yeUser &u, size_t mark)
{
    std::string log = u.c.log();
    return log.size() > mark ? log.substr(mark) : std::string();
}

// Leaves the room the client is in with "/part" and joins the named one with "/join", each typed
// again until the chat server shows its effect (a loaded machine can drop the click that gives the
// input line the keyboard).
bool joinByName(ypChatServer &chat, yeUser &u, const std::string &personality, const std::string &room)
{
    return yeWaitFor(
        [&] {
            std::string now = chat.roomOf(personality);
            if (now == room)
                return true;
            yeSayInChat(u, now.empty() ? "/join " + room : "/part");
            return yeWaitFor([&] { return chat.roomOf(personality) != now; }, 10) && chat.roomOf(personality) == room;
        },
        STEP_S);
}

// Ann and Bob, friends, in the common room of their area once logged in. Bob goes to the Lobby;
// then Ann offers to lead him and he accepts: her room invites him, and he comes into her area's
// room (number 255) at her chat server, leaving the Lobby, with no error line; the server and both
// member lists hold the two of them.
TEST(FriendFaults, AFollowerJoinsTheLeadersAreaRoom)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    yeMember a(servers, "ann", "annpw"), b(servers, "bob", "bobpw");
    ASSERT_TRUE(yeLogInAnnAndBob(servers, a, b, true));
    ypChatServer &chat = *servers.set.chat;
    ypAppServer &app = *servers.set.app;
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    ASSERT_TRUE(b.c.waitLog(" chatroom ", STEP_S)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return !chat.roomOf("Ann").empty(); }, STEP_S)) << a.c.log();
    const std::string area = chat.roomOf("Ann");
    ChatWindow ca(a), cb(b);
    ASSERT_TRUE(yeWaitFor([&] { return ca.shown() && cb.shown(); }, STEP_S));

    ASSERT_TRUE(joinByName(chat, b, "Bob", "Lobby")) << b.c.log();
    ASSERT_NE(area, "Lobby");
    EXPECT_EQ(chat.members(area), (std::vector<std::string>{"Ann"}));
    ASSERT_TRUE(yeWaitFor([&] { return ca.rowShown(0) && !ca.rowShown(1); }, STEP_S));
    yeKeepScreenshot(b.x, "b-in-the-lobby");
    const size_t redBefore = redInk(cb.output());
    const size_t bobMark = b.c.log().size();

    // Lead: Bob gets the offer and accepts it; his status makes him Ann's follower, her room
    // invites him (leader command 1: her area's room, 255, her chat server).
    ASSERT_TRUE(a.offerLeadUntilShown(b.x, b.c.pid(), STEP_S)) << a.c.log();
    ASSERT_TRUE(b.acceptDialog("Lead Offer"));
    auto invited = [&] {
        for (const ypFrame &f : app.framesOf(34)) {
            ypRec r(34, f.record);
            if (r.ok() && r.u(1) == 1 && r.s(7) == "Bob")
                return true;
        }
        return false;
    };
    ASSERT_TRUE(yeWaitFor(invited, STEP_S)) << a.c.log();
    ypRec invitation(34, app.framesOf(34).back().record);
    EXPECT_EQ(invitation.s(2), area);
    EXPECT_EQ(invitation.u(3), 255u);
    EXPECT_EQ(invitation.s(4), chat.address());

    // Bob is in Ann's room, with his own entry: both lists show both, his window no error.
    EXPECT_TRUE(yeWaitFor([&] { return chat.roomOf("Bob") == area; }, STEP_S)) << logSince(b, bobMark);
    EXPECT_TRUE(yeWaitFor([&] { return chat.members(area) == std::vector<std::string>{"Ann", "Bob"}; }, STEP_S));
    EXPECT_TRUE(chat.members("Lobby").empty());
    EXPECT_TRUE(yeWaitFor([&] { return ca.rowShown(0) && ca.rowShown(1); }, STEP_S));
    EXPECT_TRUE(yeWaitFor([&] { return cb.rowShown(0) && cb.rowShown(1); }, STEP_S));
    EXPECT_TRUE(b.c.waitLog(" chatroom " + area + " number 255 joined", STEP_S)) << logSince(b, bobMark);
    yeKeepScreenshot(a.x, "a-leads");
    yeKeepScreenshot(b.x, "b-follows");
    EXPECT_LE(redInk(cb.output()), redBefore) << "an error line in Bob's chat window";
}

// Ann logs in while the App Server is slow to list her personalities (the request the login makes
// next, which the client waits for with its main loop turning): her client enters her area's room
// meanwhile or after it, and stays there once her friends come in. A line she types then is said in
// that room, and her chat window still shows it.
TEST(FriendFaults, AMemberStaysInTheAreaRoomWhenTheLoginsLastAnswerComesLate)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    ypChatServer &chat = *servers.set.chat;
    app.delay(72, 3000);
    yeMember a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(a.c.waitLog("FRIENDS: Processed GET_FRIENDS_LIST_RESPONSE", STEP_S)) << a.c.log();
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return !chat.roomOf("Ann").empty(); }, STEP_S)) << a.c.log();
    const std::string area = chat.roomOf("Ann");
    ChatWindow window(a);
    ASSERT_TRUE(yeWaitFor([&] { return window.shown() && window.rowShown(0); }, STEP_S)) << a.c.log();

    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (chat.roomOf("Ann") != area)
                return true;
            yeSayInChat(a, "Still here");
            return yeWaitFor([&] { return !chat.texts(area).empty(); }, 10);
        },
        STEP_S));
    EXPECT_EQ(chat.roomOf("Ann"), area) << a.c.log();
    EXPECT_EQ(chat.texts(area), (std::vector<std::string>{"<Ann> Still here"})) << a.c.log();
    EXPECT_TRUE(window.rowShown(0)) << "Ann's entry left her member list";
    yeKeepScreenshot(a.x, "in-the-room");
}

// A member whose friends window was open when the client last ended, under a window manager: the
// window does not show, empty, while the login dialog waits; once logged in it shows with her
// friend, in the top right corner of the 3D view, clear of the main window's bar and its right end
// (the chat room button and the connection light).
TEST(FriendFaults, TheFriendsWindowWaitsForTheLoginAndKeepsOffTheBar)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    yeMember a(servers, "ann", "annpw");
    yeWindowManager wm(a.x);
    ASSERT_TRUE(a.x.ok() && wm.ok());
    ASSERT_EQ(a.world.pref("friends_visible"), "1");
    ASSERT_TRUE(a.start()) << a.c.log();
    ASSERT_TRUE(a.c.waitLog("ycLoginDialogShow: shown", YE_START_S)) << a.c.log();
    yeKeepScreenshot(a.x, "before-login");
    yeWindow_t early = a.x.findWindow("Friends", a.c.pid());
    EXPECT_FALSE(early && a.x.viewable(early)) << "the friends window shows before the login";

    ASSERT_TRUE(yeLogInFromDialog(servers, a.c, a.x, a.top, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y, "Ann", 1001, 2001))
        << a.c.log();
    a.friends = a.x.waitWindow("Friends", a.c.pid(), STEP_S);
    ASSERT_TRUE(a.friends);
    // Bob listed (off line, grey): rows of 18 from 25 down, the name 20 pixels in.
    auto bobListed = [&] {
        int sx, sy;
        return a.x.viewable(a.friends) && a.friendsAt(20, 26, &sx, &sy) && inked(a.x.grab(sx, sy, 100, 16)) > 20;
    };
    ASSERT_TRUE(yeWaitFor(bobListed, STEP_S)) << a.c.log();
    yeKeepScreenshot(a.x, "after-login");

    // The bar: the main window's inside, 72 pixels down from its top.
    yeRect main, frame;
    ASSERT_TRUE(a.x.geometry(a.top, &main.x, &main.y, &main.w, &main.h));
    ASSERT_TRUE(wm.frame(a.friends, &frame.x, &frame.y, &frame.w, &frame.h));
    const yeRect bar = {main.x, main.y, main.w, 72};
    bool overlaps = frame.x < bar.x + bar.w && bar.x < frame.x + frame.w && frame.y < bar.y + bar.h &&
                    bar.y < frame.y + frame.h;
    EXPECT_FALSE(overlaps) << "friends window " << frame << " over the bar " << bar;
    // At the view's right end, on the screen.
    EXPECT_LE(frame.x + frame.w, main.x + main.w + 8) << frame;
    EXPECT_GE(frame.x + frame.w, main.x + main.w - 40) << frame;
    EXPECT_LE(frame.y + frame.h, a.x.height) << frame;
}

// A member who never opened the friends window, under a window manager that places the main window
// away from the screen's corner: the place the client keeps for the window as it ends is the top
// right corner of the 3D view as the main window then stands, clear of the bar, so that the next
// start shows it there. (The place it was given at the start, before the main window had its own,
// was kept before: the next start showed it over the bar's Login and Leave buttons.)
TEST(FriendFaults, AFriendsWindowNeverOpenedIsKeptAtTheViewsCorner)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    yeMember a(servers, "ann", "annpw");
    a.world.setPref("friends_visible", "0");
    yeWindowManager wm(a.x);
    ASSERT_TRUE(a.x.ok() && wm.ok());
    ASSERT_EQ(a.world.pref("friends_top"), "<none>");
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    yeWindow_t friends = a.x.findWindow("Friends", a.c.pid());
    EXPECT_FALSE(friends && a.x.viewable(friends)) << "the friends window shows unasked";
    yeRect main;
    ASSERT_TRUE(a.x.geometry(a.top, &main.x, &main.y, &main.w, &main.h));
    ASSERT_TRUE(main.x > 0 || main.y > 0) << "the manager left the main window in the corner: " << main;
    a.x.close(a.top);
    ASSERT_TRUE(a.c.waitExit(60)) << a.c.log();

    const yeRect kept = {atoi(a.world.pref("friends_left").c_str()), atoi(a.world.pref("friends_top").c_str()),
                         atoi(a.world.pref("friends_right").c_str()) - atoi(a.world.pref("friends_left").c_str()),
                         atoi(a.world.pref("friends_bottom").c_str()) - atoi(a.world.pref("friends_top").c_str())};
    EXPECT_EQ(a.world.pref("friends_visible"), "0");
    // Below the bar (the main window's inside, 72 pixels down from its top), at the view's right end.
    EXPECT_GE(kept.y, main.y + 72) << "kept " << kept << ", main window " << main;
    EXPECT_LE(kept.x + kept.w, main.x + main.w) << "kept " << kept << ", main window " << main;
    EXPECT_GE(kept.x + kept.w, main.x + main.w - 40) << "kept " << kept << ", main window " << main;
    EXPECT_GT(kept.w, 0);
    EXPECT_GT(kept.h, 0);
}

// A guest's client coming back with its anonymous account (the top bit set: a negative member id)
// asks the App Server for no friend list: from the login, through the friends' start after it (the update
// processes start later still), to the logout the client sends as it closes, no message 16 comes.
// A guest that sends one all the same is refused: one list answer "no user of that name" (flags bit
// 20) for the name it gave, as the server lists friends only for the member logged in on the
// connection, asked for under its own ids.
TEST(FriendFaults, AGuestAsksForNoFriendList)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser g(servers, "guest", "");
    // A guest who was here before: the client keeps the anonymous account the server gave it.
    const uint32_t account = 2147487890u;
    g.world.setPref("AnonAcctno", std::to_string(account));
    ASSERT_TRUE(g.x.ok());
    ASSERT_TRUE(g.start()) << g.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return app.guests(account) >= 1; }, YE_START_S)) << g.c.log();
    ASSERT_TRUE(g.c.waitLog("ycUpdtStart: Begin update processes", STEP_S)) << g.c.log();
    yeKeepScreenshot(g.x, "guest");
    g.x.close(g.top);
    ASSERT_TRUE(g.c.waitExit(STEP_S));
    ASSERT_TRUE(app.waitFor(78, 1, 1000 * STEP_S)) << "no logout";
    EXPECT_TRUE(app.framesOf(16).empty()) << "the guest asked for a friend list";

    ypUser other;
    ASSERT_EQ(other.connect(app.port(), 5), 0);
    ASSERT_EQ(other.login("", "", 0), 0);
    ASSERT_GE(other.member, 0x80000000u);
    ASSERT_EQ(other.send(16, ypRec(16).set(0, other.member).set(1, 0).sets(2, "not assigned")), 0);
    ypRec answer(28);
    ASSERT_EQ(other.expect(28, &answer), 1);
    EXPECT_EQ(answer.u(0), 0x00100000u);
    EXPECT_EQ(answer.s(2), "not assigned");
    EXPECT_EQ(answer.s(3), "");
}

// Bob, a friend whose client the test plays, offers Ann a file; she accepts, and the desktop's save
// dialog proposes the offered name in her download folder ($HOME/Downloads: her desktop names no
// other). Taking the proposal as it stands puts the file there (the client makes it as it accepts),
// never among the client's own files in its program folder.
TEST(FriendFaults, AFriendsFileIsSavedInTheDownloadFolder)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    yeMember a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(a.c.waitLog("FRIENDS: Processed GET_FRIENDS_LIST_RESPONSE", STEP_S)) << a.c.log();
    ypUser bob;
    ASSERT_EQ(bob.connect(servers.set.app->port(), 5), 0);
    ASSERT_EQ(bob.login("bob", "bobpw"), 0);
    // Her client greets him on his arrival: the session is open.
    ASSERT_TRUE(a.friendsReady(STEP_S)) << a.c.log();

    const std::string offered = "C:\\Docs\\harbour-plan.txt";
    ypRec offer(33);
    offer.set(0, 5).sets(1, "Bob").sets(2, "Ann").set(6, 1700000000).sets(8, offered).set(9, 17);
    ASSERT_EQ(bob.send(33, offer), 0);
    yeWindow_t d = a.x.waitWindow("File Offer", a.c.pid(), STEP_S);
    ASSERT_TRUE(d) << a.c.log();
    int dx, dy, dw, dh;
    ASSERT_TRUE(a.x.geometry(d, &dx, &dy, &dw, &dh));
    a.x.waitSteady(dx, dy, dw, dh, 10);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (!a.x.findWindow("File Offer", a.c.pid()))
                return true;
            a.x.focus(d);
            a.x.click(dx + 110, dy + 90 + 13, 1, 300);
            return yeWaitFor([&] { return !a.x.findWindow("File Offer", a.c.pid()); }, 10);
        },
        STEP_S));

    // The save dialog: the proposal taken as it stands.
    yeWindow_t w = a.x.waitWindow("Save As", a.c.pid(), STEP_S);
    ASSERT_TRUE(w) << a.c.log();
    int x, y, width, height;
    if (a.x.geometry(w, &x, &y, &width, &height))
        a.x.waitSteady(x, y, width, height, 20);
    yeKeepScreenshot(a.x, "save-as");
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.x.focus(w);
            a.x.key("Return");
            return yeWaitFor([&] { return !a.x.findWindow("Save As", a.c.pid()); }, 10);
        },
        STEP_S));
    const std::string saved = a.world.home + "/Downloads/harbour-plan.txt";
    EXPECT_TRUE(yeWaitFor([&] { return std::filesystem::exists(saved); }, STEP_S)) << a.c.log();
    EXPECT_FALSE(std::filesystem::exists(a.world.file("harbour-plan.txt"))) << "saved in the program folder";
    // Bob hears she accepted, for the offered path.
    ypRec accepted(33);
    ASSERT_EQ(bob.expect(33, &accepted), 1);
    EXPECT_EQ(accepted.u(0), 6u);
    EXPECT_EQ(accepted.s(8), offered);
}

// The GUI's menus are drawn in the button face colour.
const uint32_t MENU_FACE = 0xD4D0C8;

// The menu drawn in the 3D view below the bar: the bounding box of its face colour and how many of
// its pixels show it. False when none shows.
bool menuOnScreen(yeMember &u, yeRect *box, size_t *shown)
{
    yeRect m;
    if (!u.x.geometry(u.top, &m.x, &m.y, &m.w, &m.h))
        return false;
    const int top = m.y + 72;
    std::vector<uint32_t> px = u.x.grab(m.x, top, m.w, m.h - 72);
    if (px.size() != (size_t)m.w * (m.h - 72))
        return false;
    int l = m.w, t = m.h, r = -1, b = -1;
    size_t n = 0;
    for (int y = 0; y < m.h - 72; y++)
        for (int x = 0; x < m.w; x++) {
            uint32_t p = px[(size_t)y * m.w + x];
            auto off = [&](int shift) { return std::abs((int)((p >> shift) & 0xFF) - (int)((MENU_FACE >> shift) & 0xFF)); };
            if (off(16) <= 4 && off(8) <= 4 && off(0) <= 4) {
                n++;
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
        }
    if (n < 500)
        return false;
    *box = {m.x + l, top + t, r - l + 1, b - t + 1};
    *shown = n;
    return true;
}

bool overlaps(const yeRect &a, const yeRect &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Ann stands behind Bob and right-clicks his name label: his menu (14 rows of 16) would open down and
// right of the click, where her chat window stands over the 3D view from its fifth row on (moved
// there as the user may). It opens
// beside the chat window instead, all of it on the screen; Escape closes it.
TEST(FriendFaults, TheAvatarMenuOpensClearOfTheChatWindowAndEscapeClosesIt)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    yeMember a(servers, "ann", "annpw"), b(servers, "bob", "bobpw");
    ASSERT_TRUE(yeLogInAnnAndBob(servers, a, b, true));
    ChatWindow chat(a);
    ASSERT_TRUE(yeWaitFor([&] { return chat.shown(); }, STEP_S)) << a.c.log();
    // Ann steps back: Bob stands in front of her, his name label over his head. Once she is at rest.
    int lx = 0, ly = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            size_t rests = yeRests(a.c.log()).size();
            a.x.focus(a.top);
            a.x.keyHold("d", 1500);
            return a.c.waitWhileWorking([&] { return yeRests(a.c.log()).size() > rests; }, 20) &&
                   yeWaitFor([&] { return a.labelOf(&lx, &ly); }, 10);
        },
        STEP_S));
    yeRect main;
    ASSERT_TRUE(a.x.geometry(a.top, &main.x, &main.y, &main.w, &main.h));
    // The menu's top: at the click, or moved up to end at the view's bottom.
    const int menuTop = std::min(ly, main.y + main.h - 14 * 16);
    ASSERT_TRUE(chat.shown());
    XMoveWindow(a.x.dpy, chat.w, lx - 100, menuTop + 64);
    a.x.sync();
    yeRect cover;
    ASSERT_TRUE(yeWaitFor(
        [&] { return chat.geometry(&cover.x, &cover.y, &cover.w, &cover.h) && cover.x == lx - 100 && cover.y == menuTop + 64; },
        STEP_S));

    yeRect box;
    size_t shown = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            int x = 0, y = 0;
            if (!a.labelOf(&x, &y))
                return false;
            a.x.focus(a.top);
            a.x.click(x, y, 3, 300);
            bool all = yeWaitFor([&] { return menuOnScreen(a, &box, &shown) && box.h >= 14 * 16 - 4; }, 10);
            if (!all) {
                yeKeepScreenshot(a.x, "no-whole-menu");
                a.x.key("Escape");
            }
            return all;
        },
        STEP_S))
        << "the menu's rows do not all show: " << box << "\n" << a.c.log();
    a.x.waitSteady(box.x, box.y, box.w, box.h, 10);
    yeKeepScreenshot(a.x, "menu");
    ASSERT_TRUE(menuOnScreen(a, &box, &shown));
    EXPECT_FALSE(overlaps(box, cover)) << "menu " << box << ", chat window " << cover;
    EXPECT_GE(box.w, 60) << box;
    EXPECT_GE(box.h, 14 * 16 - 4) << box;
    EXPECT_GT(shown, (size_t)box.w * box.h / 2) << "the menu is cut";

    // Escape closes it.
    a.x.key("Escape");
    EXPECT_TRUE(yeWaitFor([&] { return !menuOnScreen(a, &box, &shown); }, STEP_S)) << box;
    yeKeepScreenshot(a.x, "after-escape");
}

} // namespace
