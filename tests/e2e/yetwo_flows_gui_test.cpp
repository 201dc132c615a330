// Journeys through the running client: a chat room whose server accepts nothing (its accept queue is
// full) fails the join within the connect bound, and the client goes on as before; the friends
// window's Delete key removes a friend after its question; friends send each other files, from the
// friends window, from the menu of the friend's figure in the 3D view and from the chat window's
// member list, through the desktop's file choosers; a refused offer or a sender that vanishes
// mid-transfer leaves no file behind, and the receive's dialog says the transfer was cut off; a send
// to a peer that accepts nothing gives up within its bound while the client draws on; the friends
// window shows each friend's states and the user's own away state as icons; a member without a
// lease upgrades inside the Leasing Manager and the lease goes on. Input goes through XTEST, every
// wait is bounded, and screens are kept in e2e-artefacts/<test>/.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "community/friends/yfmsg.h"
#include "community/friends/yfriends.h"
#include "platform/net/plnet.h"
#include "tests/e2e/yejourney.h"
#include "tests/e2e/yesteps_build.h"
#include "tests/peers/yphttpserver.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/support/ygolden.h"
#include "tests/support/ytestsupport.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;

TEST(TwoFlows, AChatRoomWhoseServerAcceptsNothingFailsWithinTheBound)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    ypSilentPort dead(true);
    ASSERT_NE(dead.port(), 0);
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    // The client enters its area's room by itself and shows the chat window; Ann leaves the room.
    ypChatServer &chat = *servers.set.chat;
    ASSERT_TRUE(yeLeaveAreaRoom(a, chat, "Ann"));

    // From now on the App Server sends joins to the server that accepts nothing.
    servers.set.app->setChat("127.0.0.1:" + std::to_string(dead.port()));
    const std::string failed = "ychOpenChat: cannot connect to the chat server 127.0.0.1";
    ASSERT_TRUE(yeSayInChat(a, "/join Nowhere"));
    auto t0 = std::chrono::steady_clock::now();
    yeKeepScreenshot(a.x, "a-joining");
    bool gaveUp = a.c.waitLog(failed, PL_NET_CONNECT_MS / 1000 + STEP_S);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    yeKeepScreenshot(a.x, "a-join-failed");
    ASSERT_TRUE(gaveUp) << a.c.log();
    EXPECT_LT(took, PL_NET_CONNECT_MS / 1000.0 + STEP_S);
    EXPECT_TRUE(a.c.running());
    EXPECT_TRUE(chat.roomOf("Ann").empty());
}

TEST(TwoFlows, DeleteInTheFriendsWindowRemovesAFriendAfterTheQuestion)
{
    std::string fixture = yeAnnAndBobFriends();
    yeServers servers(fixture.c_str());
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ypAppServer &app = *servers.set.app;
    yeWindow_t friends = a.x.waitWindow("Friends", a.c.pid(), STEP_S);
    ASSERT_TRUE(friends);
    // Bob's row, the first of the list at (2, 25) in rows of 18: inked once the list holds him.
    auto bobRow = [&] {
        int fx, fy, fw, fh;
        if (!a.x.geometry(friends, &fx, &fy, &fw, &fh))
            return std::vector<uint32_t>();
        return a.x.grab(fx + 22, fy + 25 + 2, 40, 14);
    };
    auto inked = [&] {
        std::vector<uint32_t> px = bobRow();
        size_t n = 0;
        for (uint32_t p : px)
            n += (p & 0xFFFFFF) != 0xE2E3E3;
        return n > 15;
    };
    ASSERT_TRUE(yeWaitFor([&] { return a.x.viewable(friends) && inked(); }, STEP_S)) << a.c.log();

    // Selects Bob's row, releases Delete in the list and answers the question with the mnemonic.
    auto deleteBob = [&](const char *answer) {
        return yeWaitFor(
            [&] {
                int fx, fy, fw, fh;
                if (!a.x.geometry(friends, &fx, &fy, &fw, &fh))
                    return false;
                a.x.focus(friends);
                a.x.click(fx + 40, fy + 25 + 9, 1, 300);
                a.x.key("Delete");
                yeWindow_t q = a.x.waitWindow("Delete Friend", a.c.pid(), 10);
                if (!q)
                    return false;
                yeKeepScreenshot(a.x, std::string("a-question-") + answer);
                a.x.focus(q);
                a.x.chord("Alt_L", answer);
                return yeWaitFor([&] { return !a.x.findWindow("Delete Friend", a.c.pid()); }, 10);
            },
            STEP_S);
    };
    // No keeps him: nothing goes to the App Server, the row stays.
    ASSERT_TRUE(deleteBob("n")) << a.c.log();
    EXPECT_TRUE(app.framesOf(17).empty());
    EXPECT_TRUE(inked());
    // Yes deletes him: the list change goes out and the row empties.
    ASSERT_TRUE(deleteBob("y")) << a.c.log();
    EXPECT_TRUE(app.waitFor(17, 1, ytBoundMs(15000)));
    EXPECT_TRUE(yeWaitFor([&] { return !inked(); }, STEP_S));
    yeKeepScreenshot(a.x, "a-deleted");
}

// ---- sending files ----

namespace fs = std::filesystem;

// How many times text stands in a log.
size_t countOf(const std::string &log, const std::string &text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        n++;
    return n;
}

// A right click at a screen point, true once a menu shows there: it opens at the pointer, over
// what was below the point, to its right or, near the screen's right edge, to its left.
bool menuAt(yeUser &u, int x, int y)
{
    std::vector<uint32_t> before = u.x.grab(x - 60, y + 4, 120, 40);
    u.x.click(x, y, 3, 300);
    if (!u.x.waitChange(x - 60, y + 4, 120, 40, before, 10))
        return false;
    u.x.waitSteady(x - 120, y, 240, 120, 5, 300);
    return true;
}

// Where Bob's figure (avatar 4: a purple shirt) stands in the user's 3D view: the middle of its
// shirt on the screen, once at least `least` pixels of it show.
bool bobsShirt(yeUser &u, int *sx, int *sy, long least = 40)
{
    int ox, oy;
    if (!u.origin(&ox, &oy))
        return false;
    const int top = 75, width = 819, height = 530;
    std::vector<uint32_t> px = u.x.grab(ox, oy + top, width, height);
    if (px.size() != (size_t)width * height)
        return false;
    long n = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < height; y++)
        for (int i = 0; i < width; i++) {
            uint32_t p = px[(size_t)y * width + i];
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > g + 40 && b > g + 60)
                n++, sumX += i, sumY += y;
        }
    if (n < least)
        return false;
    *sx = ox + (int)(sumX / n), *sy = oy + top + (int)(sumY / n);
    return true;
}

// A band of the user's 3D view that a turn changes.
const yeRect VIEW = {100, 300, 300, 200};

// A window of the user's client, whole, against its golden.
::testing::AssertionResult windowShowsGolden(yeUser &u, const char *title, const std::string &golden)
{
    return yeWindowOnScreen(u.x, u.x.findWindow(title, u.c.pid()), golden);
}

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A file of n bytes that no other test writes: every byte value, in an order of its own.
std::string makeFile(const std::string &path, size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(n, 0);
    for (char &c : bytes)
        c = (char)(rng() & 0xFF);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

// Answers the desktop's file chooser titled `title` that the user's client shows (yeAnswerChooser),
// its screen kept. True once the chooser has gone while the client runs.
bool answerChooser(yeUser &u, const char *title, const std::string &path)
{
    if (!u.x.waitWindow(title, u.c.pid(), STEP_S))
        return false;
    yeKeepScreenshot(u.x, u.name + "-chooser-" + title);
    return yeAnswerChooser(u.x, u.c, title, path, STEP_S);
}

// Whether the friends window's row at `row` (0 the first) shows its friend on line with an open
// session (the name in blue, RGB(0, 0, 200)).
bool rowInBlue(yeUser &u, yeWindow_t friends, int row)
{
    int fx, fy, fw, fh;
    return u.x.geometry(friends, &fx, &fy, &fw, &fh) &&
           yeFractionOf(u.x.grab(fx + 22, fy + 25 + 18 * row + 2, 40, 14), 0x0000C8, 40) > 0.03;
}

// The user's friends window once the named friend's row shows the friend on line with an open
// session, the row at `row` (0 the first).
yeWindow_t friendOnLine(yeUser &u, int row)
{
    yeWindow_t friends = u.x.waitWindow("Friends", u.c.pid(), STEP_S);
    if (!friends)
        return 0;
    return yeWaitFor([&] { return rowInBlue(u, friends, row); }, STEP_S) ? friends : 0;
}

// Friends whose clients the App Server plays greet Ann (a HELLO each, as on coming on line), once
// her client has her friend list, until her friends window lists each in blue: the friends in
// `names` at the rows `rows`. Her friends window, or 0.
yeWindow_t greetAnn(yeUser &a, ypAppServer &app, const std::vector<std::string> &names, const std::vector<int> &rows)
{
    yeWindow_t friends = a.x.waitWindow("Friends", a.c.pid(), STEP_S);
    if (!friends || !a.c.waitLog("FRIENDS: Processed GET_FRIENDS_LIST_RESPONSE", STEP_S))
        return 0;
    bool greeted = yeWaitFor(
        [&] {
            for (const std::string &name : names)
                app.push("Ann", 30, ypRec(30).sets(0, "Ann").sets(1, name).sets(2, "127.0.0.1").bytes());
            return yeWaitFor(
                [&] {
                    for (int row : rows)
                        if (!rowInBlue(a, friends, row))
                            return false;
                    return true;
                },
                10);
        },
        STEP_S);
    return greeted ? friends : 0;
}

// Selects the first friend of the list and presses the window's Send File button.
bool sendFileFromFriendsWindow(yeUser &u, yeWindow_t friends)
{
    int fx, fy, fw, fh;
    if (!u.x.geometry(friends, &fx, &fy, &fw, &fh))
        return false;
    u.x.focus(friends);
    // A click below the entries clears the selection (a click on a selected entry would toggle it).
    u.x.click(fx + 40, fy + fh - 40, 1, 300);
    u.x.click(fx + 40, fy + 25 + 9, 1, 300);
    u.x.click(fx + 63 + 8, fy + fh - 20 + 8, 1, 300);
    return u.x.waitWindow("Open", u.c.pid(), 20) != 0;
}

// Presses a button of the friends dialog titled `title` (320 wide: "Accept" or OK on the left of
// y 90, "Decline" or Cancel on the right; a lone OK in the middle).
bool pressInDialog(yeUser &u, const char *title, bool ok, bool alone = false)
{
    yeWindow_t d = u.x.waitWindow(title, u.c.pid(), STEP_S);
    int x, y, width, height;
    if (!d || !u.x.geometry(d, &x, &y, &width, &height))
        return false;
    u.x.waitSteady(x, y, width, height, 10);
    yeKeepScreenshot(u.x, u.name + "-" + title + (ok ? "-ok" : "-cancel"));
    u.x.focus(d);
    u.x.click(x + (alone ? 160 : ok ? 110 : 210), y + 90 + 13, 1, 300);
    return yeWaitFor([&] { return !u.x.findWindow(title, u.c.pid()); }, 20);
}

// Offers the file at `path` to the first friend of the list from the friends window: Send File,
// the path typed into the chooser. Keys typed into the chooser's location field on a loaded
// machine can come out as another path; the client then makes no offer and says so in a notice,
// which is closed before the offer is made again. True once the client logs the offer as sent.
bool offerFromFriendsWindow(yeUser &u, yeWindow_t friends, const std::string &path)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        const std::string log = u.c.log();
        const size_t offers = countOf(log, "yfOfferFile: "), none = countOf(log, "yfrWinFileChosen: nothing offered");
        // 1 offered, 0 not offered, -1 not answered yet.
        auto outcome = [&] {
            std::string now = u.c.log();
            if (countOf(now, "yfOfferFile: ") > offers) {
                size_t end = now.find('\n', now.rfind("yfOfferFile: "));
                return end == std::string::npos ? -1 : now.compare(end - 3, 3, ": 0") == 0 ? 1 : 0;
            }
            return countOf(now, "yfrWinFileChosen: nothing offered") > none ? 0 : -1;
        };
        if (!sendFileFromFriendsWindow(u, friends) || !answerChooser(u, "Open", path))
            return false;
        if (!yeWaitFor([&] { return outcome() >= 0; }, STEP_S))
            return false;
        if (outcome() == 1)
            return true;
        yeMark("the chooser's path made no offer: again");
        if (u.x.waitWindow("Yaro Friends", u.c.pid(), 5))
            pressInDialog(u, "Yaro Friends", true, true);
    }
    return false;
}

// Ann and Bob, friends, both logged in; each sees the other on line in the friends window.
struct Friends {
    std::string fixture = yeAnnAndBobFriends();
    yeServers servers{fixture};
    yeUser a{servers, "ann", "annpw"};
    yeUser b{servers, "bob", "bobpw"};
    yeWindow_t aFriends = 0, bFriends = 0;
    std::string outbox, inbox;
    bool start()
    {
        if (!servers.ok() || !a.x.ok() || !b.x.ok())
            return false;
        outbox = a.world.root + "/outbox";
        inbox = b.world.root + "/inbox";
        fs::create_directories(outbox);
        fs::create_directories(inbox);
        if (!a.startAndLogIn(servers, "Ann", 1001, 2001))
            return false;
        if (!b.startAndLogIn(servers, "Bob", 1002, 2011))
            return false;
        aFriends = friendOnLine(a, 0);
        bFriends = friendOnLine(b, 0);
        return aFriends && bFriends;
    }
    // Everything in Bob's inbox.
    std::vector<std::string> received() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(inbox, ec))
            out.push_back(e.path().filename().string());
        return out;
    }
};

TEST(TwoFlows, AFileSentFromTheFriendsWindowArrivesByteForByte)
{
    Friends f;
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    yeUser &a = f.a, &b = f.b;
    // Three full chunks and a short one.
    std::string sent = makeFile(f.outbox + "/harbour-chart.bin", 3 * 3996 + 1234, 1);
    ASSERT_TRUE(offerFromFriendsWindow(a, f.aFriends, f.outbox + "/harbour-chart.bin")) << a.c.log();
    // Bob is asked, accepts and chooses where the file goes.
    ASSERT_TRUE(pressInDialog(b, "File Offer", true)) << b.c.log();
    std::string target = f.inbox + "/chart-from-ann.bin";
    ASSERT_TRUE(answerChooser(b, "Save As", target)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return readAll(target).size() == sent.size(); }, STEP_S)) << b.c.log() << a.c.log();
    EXPECT_TRUE(readAll(target) == sent) << "the received file differs";
    yeKeepScreenshot(b.x, "b-received");
    EXPECT_EQ(f.received(), std::vector<std::string>{"chart-from-ann.bin"});
    pressInDialog(b, "Receiving File", true);

    // Ann heard that Bob took it.
    EXPECT_TRUE(pressInDialog(a, "Message", true, true)) << a.c.log();
    // One file at a time with each friend: a send has ended once its channel is closed.
    const char *const sendEnded = "yFriendC:closing peer connection to";
    auto sendsEnded = [&](size_t n) {
        return yeWaitFor([&] { return countOf(a.c.log(), sendEnded) >= n; }, STEP_S);
    };

    // The second from the menu of Bob's figure in Ann's 3D view: Ann steps back, and Bob, who
    // landed where she did, stands before her. A right click on his shirt opens his menu there;
    // "Send File" is its eighth item, in rows of 16 from where the menu opened.
    std::string sentAvatar = makeFile(f.outbox + "/tide-table.bin", 2 * 3996 + 17, 4);
    ASSERT_TRUE(sendsEnded(1)) << a.c.log();
    // Short steps, each until Ann's client rests again, until she stands 10 units or more from Bob.
    std::vector<yeRest> bobRests = yeRests(b.c.log());
    ASSERT_FALSE(bobRests.empty()) << b.c.log();
    const yeRest bobAt = bobRests.back();
    ASSERT_TRUE(yeWaitFor(
        [&] {
            size_t rests = yeRests(a.c.log()).size();
            a.x.focus(a.top);
            a.x.keyHold("d", 250);
            a.c.waitWhileWorking([&] { return yeRests(a.c.log()).size() > rests; }, 10);
            std::vector<yeRest> all = yeRests(a.c.log());
            return !all.empty() && std::hypot(all.back().x - bobAt.x, all.back().y - bobAt.y) >= 10;
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(yeWaitFor(
        [&] {
            int sx, sy, ox, oy;
            if (!bobsShirt(a, &sx, &sy) || !a.origin(&ox, &oy))
                return false;
            // The menu (14 rows and its edge, 227 high) opens at the click, or higher where it
            // would cross the main window's bottom (614 down). It covers most of the place right
            // of the click where it opens; Bob's idling figure changes only a little of it.
            const int top = std::min(sy, oy + 614 - 227), item = top + 8 + 16 * 7;
            std::vector<uint32_t> closed = a.x.grab(sx + 5, top + 5, 80, 200);
            a.x.focus(a.top);
            a.x.click(sx, sy, 3, 300);
            if (!yeWaitFor([&] { return yeChangedShare(closed, a.x.grab(sx + 5, top + 5, 80, 200)) > 0.5; }, 10)) {
                a.x.key("Escape");
                return false;
            }
            a.x.waitSteady(sx + 5, top + 5, 80, 200, 10);
            yeKeepScreenshot(a.x, "a-avatar-menu");
            // The item lights under the pointer before the click.
            std::vector<uint32_t> unlit = a.x.grab(sx + 5, item - 6, 80, 12);
            a.x.moveTo(sx + 30, item);
            a.x.waitChange(sx + 5, item - 6, 80, 12, unlit, 5);
            yeKeepScreenshot(a.x, "a-avatar-menu-send-file");
            a.x.click(sx + 30, item, 1, 300);
            return a.x.waitWindow("Open", a.c.pid(), 20) != 0;
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(answerChooser(a, "Open", f.outbox + "/tide-table.bin")) << a.c.log();
    ASSERT_TRUE(pressInDialog(b, "File Offer", true)) << b.c.log();
    std::string targetAvatar = f.inbox + "/tides-from-ann.bin";
    ASSERT_TRUE(answerChooser(b, "Save As", targetAvatar)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return readAll(targetAvatar).size() == sentAvatar.size(); }, STEP_S)) << b.c.log();
    EXPECT_TRUE(readAll(targetAvatar) == sentAvatar) << "the file sent from the avatar menu differs";
    yeKeepScreenshot(b.x, "b-received-from-the-avatar-menu");
    pressInDialog(b, "Receiving File", true);
    EXPECT_TRUE(pressInDialog(a, "Message", true, true)) << a.c.log();

    // The third from the chat window's member list: a right click on Bob's row, its menu's Send
    // File (the third item).
    std::string sent2 = makeFile(f.outbox + "/logbook.txt", 5000, 3);
    ASSERT_TRUE(sendsEnded(2)) << a.c.log();
    ASSERT_TRUE(yeWaitFor(
        [&] {
            yeWindow_t chat = a.x.findWindow("Chat", a.c.pid());
            int cx, cy, cw, ch;
            if (!chat || !a.x.viewable(chat) || !a.x.geometry(chat, &cx, &cy, &cw, &ch))
                return false;
            a.x.focus(chat);
            // The members, sorted, at the right: Ann, then Bob.
            if (!menuAt(a, cx + cw - 90, cy + 31 + 18))
                return false;
            yeKeepScreenshot(a.x, "a-member-menu");
            for (int i = 0; i < 3; i++)
                a.x.key("Down");
            a.x.key("Return");
            return a.x.waitWindow("Open", a.c.pid(), 10) != 0;
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(answerChooser(a, "Open", f.outbox + "/logbook.txt")) << a.c.log();
    ASSERT_TRUE(pressInDialog(b, "File Offer", true)) << b.c.log();
    std::string target2 = f.inbox + "/logbook-from-ann.txt";
    ASSERT_TRUE(answerChooser(b, "Save As", target2)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return readAll(target2).size() == sent2.size(); }, STEP_S)) << b.c.log();
    EXPECT_TRUE(readAll(target2) == sent2) << "the second received file differs";
    yeKeepScreenshot(b.x, "b-received-second");
}

TEST(TwoFlows, ARefusedOfferAndAVanishedSenderLeaveNoFile)
{
    Friends f;
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    yeUser &a = f.a, &b = f.b;
    // Large enough to be under way for a while: each chunk waits for its acknowledgement.
    std::string big = f.outbox + "/sea-charts.bin";
    const size_t bigSize = 12 * 1000 * 1000;
    makeFile(big, bigSize, 2);

    // Bob declines: Ann hears so, and nothing is written on Bob's side.
    ASSERT_TRUE(offerFromFriendsWindow(a, f.aFriends, big)) << a.c.log();
    ASSERT_TRUE(pressInDialog(b, "File Offer", false)) << b.c.log();
    EXPECT_TRUE(pressInDialog(a, "Message", true, true)) << a.c.log();
    EXPECT_TRUE(f.received().empty());

    // Bob accepts the next offer of the same file; Ann's client is killed while it is under way.
    ASSERT_TRUE(offerFromFriendsWindow(a, f.aFriends, big)) << a.c.log();
    ASSERT_TRUE(pressInDialog(b, "File Offer", true)) << b.c.log();
    std::string target = f.inbox + "/charts.bin";
    ASSERT_TRUE(answerChooser(b, "Save As", target)) << b.c.log();
    std::error_code ec;
    ASSERT_TRUE(yeWaitFor([&] { return fs::file_size(target, ec) > 3 * 3996 && !ec; }, STEP_S)) << b.c.log();
    // While it runs, each friends window marks the other's row: Ann's with the icon of a file
    // being sent, Bob's with that of a file being received.
    a.x.moveTo(5, a.x.height - 5);
    b.x.moveTo(5, b.x.height - 5);
    EXPECT_TRUE(windowShowsGolden(a, "Friends", "twoflows_friends_sending"));
    EXPECT_TRUE(windowShowsGolden(b, "Friends", "twoflows_friends_receiving"));
    a.c.kill();
    // Cut short (or already gone: the receive can end before this look).
    uintmax_t partial = fs::file_size(target, ec);
    if (!ec) {
        EXPECT_LT(partial, bigSize);
    }
    yeKeepScreenshot(b.x, "b-sender-gone");
    // The partial file goes once the lost connection ends the receive.
    EXPECT_TRUE(yeWaitFor([&] { return !fs::exists(target); }, STEP_S)) << b.c.log();
    EXPECT_TRUE(f.received().empty());
    // Bob's "Receiving File" says that the transfer was cut off ("Transferred: Transfer Cut Off"
    // on its status line), and its OK closes it.
    yeWindow_t receiving = b.x.waitWindow("Receiving File", b.c.pid(), STEP_S);
    int rx, ry, rw, rh;
    ASSERT_TRUE(receiving && b.x.geometry(receiving, &rx, &ry, &rw, &rh));
    EXPECT_TRUE(yeOnScreen(b.x, "twoflows_receive_cut_off", yeRect{rx + 10, ry + 50, 300, 18}, {}, 20));
    EXPECT_TRUE(pressInDialog(b, "Receiving File", true)) << b.c.log();
    // Bob's client still draws and answers: a turn key turns the view.
    int ox, oy;
    ASSERT_TRUE(b.origin(&ox, &oy));
    EXPECT_TRUE(yeViewTurnsWhile(b, VIEW, [] { return true; }));
    EXPECT_TRUE(b.c.running());
    yeKeepScreenshot(b.x, "b-after");
}

// Bob's acceptance names a peer that accepts nothing (its accept queue full): Ann's send connects
// on a thread of its own and gives up within its bound, Ann hears that the transfer failed, and
// her client reads keys and draws meanwhile. Bob's client is played by the App Server.
TEST(TwoFlows, ASendToAPeerThatAcceptsNothingFailsWithinTheBound)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    ypSilentPort dead(true);
    ASSERT_NE(dead.port(), 0);
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    yeWindow_t friends = greetAnn(a, app, {"Bob"}, {0});
    ASSERT_TRUE(friends) << a.c.log();
    const std::string path = a.world.root + "/outbox/soundings.bin";
    makeFile(path, 5000, 5);
    ASSERT_TRUE(offerFromFriendsWindow(a, friends, path)) << a.c.log();
    // The offer goes out with the path Ann chose.
    std::string offered;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            for (const ypFrame &f : app.framesOf(33)) {
                ypRec r(33, f.record);
                if (r.ok() && r.u(0) == YF_KIND_FILE_OFFER && r.s(2) == "Bob")
                    offered = r.s(8);
            }
            return !offered.empty();
        },
        STEP_S))
        << a.c.log();
    const std::string gaveUp = "port = " + std::to_string(dead.port()) + " on channel";
    auto pending = [&] { return !a.c.logged(gaveUp); };
    app.push("Ann", 33,
             ypRec(33).set(0, YF_KIND_FILE_ACCEPT).sets(1, "Bob").sets(2, "Ann").sets(4, "127.0.0.1")
                 .set(5, dead.port()).sets(8, offered).bytes());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.c.waitLog("Add Connection to Peer ip = 127.0.0.1 port = " + std::to_string(dead.port()), STEP_S))
        << a.c.log();
    EXPECT_TRUE(yeViewTurnsWhile(a, VIEW, pending)) << "the view did not turn while the connect was under way";
    ASSERT_TRUE(a.c.waitLog(gaveUp, STEP_S)) << a.c.log();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(took, 5.0 + STEP_S);
    // The notice of the failure.
    EXPECT_TRUE(pressInDialog(a, "Yaro Friends", true, true)) << a.c.log();
    EXPECT_TRUE(a.c.running());
}

// A chooser whose client ends while it is being answered is no answer: Ann's client is killed (not
// through the harness) a moment after its Open chooser showed, while the path goes in.
TEST(TwoFlows, AChooserWhoseClientEndsIsNotAnswered)
{
    yeServers servers(yeAnnAndBobFriends());
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    yeWindow_t friends = greetAnn(a, *servers.set.app, {"Bob"}, {0});
    ASSERT_TRUE(friends) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return sendFileFromFriendsWindow(a, friends); }, STEP_S)) << a.c.log();
    const pid_t client = a.c.pid();
    std::thread killer([client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(client, SIGKILL);
    });
    const bool answered = yeAnswerChooser(a.x, a.c, "Open", a.world.root + "/outbox/never-sent.bin", STEP_S);
    killer.join();
    EXPECT_FALSE(answered) << "a chooser that went with its client counted as answered";
    EXPECT_FALSE(a.c.running());
}

// Ann's friends: Bob and Cy, who are on line, and Dee, who is not.
std::string iconsFixture(void)
{
    return std::string(YE_ANN_AND_BOB) +
           "member cy cypw cysec 1003 0 cy@example.org\n"
           "personality cy 2021 1 2 Cy\n"
           "member dee deepw deesec 1004 0 dee@example.org\n"
           "personality dee 2031 1 1 Dee\n"
           "friend Ann Bob\nfriend Ann Cy\nfriend Ann Dee\n";
}

// The friends window draws each friend's states as their icons, several on one row from the right
// edge leftwards, then the relation mark; the user's own away state is an icon beside her name.
// Bob's and Cy's clients are played by the App Server, which passes on what they would send: their
// greetings, and the statuses of a friend who mutes Ann, is away, idle, follows her or carries the
// relation mark. Ann herself mutes Bob and goes away through the window's menus.
TEST(TwoFlows, TheFriendsWindowShowsEachStateAsItsIcon)
{
    yeServers servers(iconsFixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    // Bob and Cy say hello: each gets a session (the name in blue). Dee stays off line.
    yeWindow_t friends = greetAnn(a, app, {"Bob", "Cy"}, {0, 1});
    ASSERT_TRUE(friends) << a.c.log();
    int fx, fy, fw, fh;
    ASSERT_TRUE(a.x.geometry(friends, &fx, &fy, &fw, &fh));

    // A status Ann's client sent to a friend through the App Server.
    auto sentTo = [&](const char *to, uint32_t code) {
        for (const ypFrame &f : app.framesOf(32)) {
            ypRec r(32, f.record);
            if (r.ok() && r.s(0) == to && r.u(3) == code)
                return true;
        }
        return false;
    };
    // Ann mutes Bob: his row's menu (a right click on it), its seventh item that can be chosen
    // (Message, Chat, Lead, Follow, Be, Send File, Mute: the Stop items are greyed).
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.x.focus(friends);
            if (!menuAt(a, fx + 40, fy + 25 + 9))
                return false;
            for (int i = 0; i < 7; i++)
                a.x.key("Down");
            a.x.key("Return");
            return yeWaitFor([&] { return sentTo("Bob", YF_ST_MUTED_BY); }, 5);
        },
        STEP_S))
        << a.c.log();
    // Ann goes away: the first item of the menu on her own name.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.x.focus(friends);
            if (!menuAt(a, fx + 40, fy + 3 + 9))
                return false;
            a.x.key("Down");
            a.x.key("Return");
            return yeWaitFor([&] { return sentTo("Bob", YF_ST_AWAY); }, 5);
        },
        STEP_S))
        << a.c.log();

    // What Bob's and Cy's clients tell Ann.
    auto status = [&](const char *from, uint32_t code, const char *text) {
        app.push("Ann", 32,
                 ypRec(32).sets(0, "Ann").sets(1, from).sets(2, "127.0.0.1").set(3, code).set(9, 4).sets(11, text).bytes());
    };
    status("Bob", YF_ST_MUTED_BY, "");
    status("Bob", YF_ST_AWAY, "out");
    status("Bob", YF_ST_RELATION_ON, "");
    status("Cy", YF_ST_IDLE, "");
    status("Cy", YF_ST_FOLLOWED, "");
    // Nothing selected, the pointer off the window: no selection strip and no lit button.
    a.x.focus(friends);
    a.x.click(fx + 40, fy + fh - 40, 1, 300);
    a.x.moveTo(5, a.x.height - 5);
    EXPECT_TRUE(windowShowsGolden(a, "Friends", "twoflows_friends_icons"));
}

// ---- leasing after an upgrade ----

// Cy is a member without a lease; the start tract and its eastern neighbour lease instantly.
std::string leaseFixture(void)
{
    return std::string("member cy cypw cysec 1003 0 cy@example.org\n"
                       "personality cy 2021 1 2 Cy\n") +
           yeStartTracts();
}

TEST(TwoFlows, AMemberWithoutALeaseUpgradesInTheLeasingManagerAndLeases)
{
    yeServers servers(leaseFixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser c(servers, "cy", "cypw");
    // The chat window off the main window, where the pages and dialogs stand.
    c.world.setPref("chat_top", "700");
    c.world.setPref("chat_left", "990");
    c.world.setPref("chat_right", "1390");
    c.world.setPref("chat_bottom", "950");
    ASSERT_TRUE(c.x.ok());
    ASSERT_TRUE(c.startAndLogIn(servers, "Cy", 1003, 2021)) << c.c.log();
    int ox, oy;
    ASSERT_TRUE(c.origin(&ox, &oy));

    // Lease, "Leasing Manager...": the legend shows at the 3D view's bottom-left.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        c.x.key("Escape");
        if (!c.changes(243, 60, 120, 40, [&] { c.click(203, 52); }, 10))
            continue;
        started = c.changes(3, 530, 180, 24, [&] { c.click(300, 53); }, 10);
    }
    ASSERT_TRUE(started) << "the Leasing Manager did not start";
    bool land = c.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, STEP_S);
    ASSERT_TRUE(land);
    // A free unit ahead on the map: a click asks for its price.
    const int unitX = 410, unitY = 380;
    bool priced = false;
    for (int attempt = 0; attempt < 4 && !priced; attempt++) {
        std::vector<uint32_t> unmarked = c.region(unitX - 40, unitY - 40, 120, 100);
        c.x.moveTo(ox + unitX - 10, oy + unitY);
        c.x.moveTo(ox + unitX, oy + unitY);
        c.x.waitChange(ox + unitX - 40, oy + unitY - 40, 120, 100, unmarked, 5);
        c.click(unitX, unitY);
        priced = app.waitFor(111, 1, ytBoundMs(15000));
    }
    ASSERT_TRUE(priced);
    // The pages step on with Enter: price, name, agreement (Accept), membership.
    auto page = [&](const char *text) {
        return c.changes(3, 72, 270, 200,
                       [&] {
                           c.x.focus(c.top);
                           if (text)
                               c.x.type(text);
                           c.x.key("Return");
                       },
                       STEP_S);
    };
    c.x.waitSteady(ox + 3, oy + 72, 270, 200, STEP_S);
    EXPECT_TRUE(page(nullptr));           // price -> name
    EXPECT_TRUE(page("Cy's Corner"));     // name -> agreement
    EXPECT_TRUE(page(nullptr));           // Accept -> membership
    c.x.waitSteady(ox + 3, oy + 72, 270, 200, STEP_S);
    std::vector<uint32_t> membership = c.region(3, 72, 270, 200);
    yeKeepScreenshot(c.x, "c-membership");
    // The upgrade dialog (step 7 of 8) stands in the middle of the window; places below are the
    // screen's, the main window at (97, 56).
    auto at = [&](int sx, int sy) { c.click(sx - 97, sy - 56); };
    const int dialogX = 222, dialogY = 120, dialogW = 568, dialogH = 425;
    auto upgradeShows = [&] {
        // Under the current membership, which has no lease yet.
        bool shown = c.changes(dialogX - 97, dialogY - 56, dialogW, dialogH, [&] {
            c.x.focus(c.top);
            c.x.key("Return");
        }, STEP_S);
        // Drawn once it holds still or only the caret of its first field blinks.
        c.x.waitSteadyOrBlinking(dialogX, dialogY, dialogW, dialogH, STEP_S);
        return shown;
    };

    // Cancel goes back to the membership page, and nothing is sent.
    ASSERT_TRUE(upgradeShows());
    yeKeepScreenshot(c.x, "c-upgrade");
    at(248, 531);
    EXPECT_TRUE(yeWaitFor([&] { return c.region(3, 72, 270, 200) == membership; }, STEP_S))
        << "not back on the membership page";
    yeKeepScreenshot(c.x, "c-cancelled");
    EXPECT_TRUE(app.framesOf(56).empty());

    // Again, and this time the form is filled in and sent. The lists first: a click on the drop
    // button, one on the item (rows 12 high below the field).
    ASSERT_TRUE(upgradeShows());
    struct {
        int fieldX, dropX, dropY, itemX, itemY;   // the field's left edge, its drop button, the item
    } picks[] = {{226, 366, 371, 260, 389},     // State: Alabama
                 {385, 444, 396, 400, 414},     // phone: Home
                 {394, 523, 488, 420, 506},     // card type: the first, Visa
                 {651, 690, 476, 665, 493},     // month 01
                 {725, 779, 476, 745, 505}};    // year: next year
    // A pick has taken once the field left of its drop button shows the item (its text starts at the
    // field's left edge); on a loaded machine a click may come before the list has opened, and the
    // pick is made again.
    for (auto &k : picks) {
        const int textX = k.fieldX + 2, textW = k.dropX - 10 - textX;
        std::vector<uint32_t> empty = c.x.grab(textX, k.dropY - 6, textW, 12);
        EXPECT_TRUE(yeWaitFor(
            [&] {
                at(k.dropX, k.dropY);
                c.x.waitSteady(k.itemX - 20, k.itemY - 20, 120, 60, 10);
                at(k.itemX, k.itemY);
                if (c.x.waitChange(textX, k.dropY - 6, textW, 12, empty, 10))
                    return true;
                // A list whose first item the field already showed does not change when that is picked.
                size_t ink = 0;
                for (uint32_t p : c.x.grab(textX, k.dropY - 6, textW, 12))
                    ink += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
                return ink > 10;
            },
            STEP_S))
            << "no pick at " << k.dropX << " " << k.dropY;
        c.x.waitSteady(dialogX, dialogY, dialogW, dialogH, 10);
    }
    // Then the fields, one by one: a click gives a field the keys (the caret shows) and its text
    // is typed once it has them; the next click waits until the text shows.
    auto inked = [&](int x, int y, int w, int h) {
        size_t n = 0;
        for (uint32_t p : c.x.grab(x, y, w, h))
            n += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
        return n;
    };
    struct {
        int left, y;   // the field's left edge and middle row
        const char *text;
    } fields[] = {{227, 170, "cysecret"}, {435, 170, "cysecret"},  {227, 257, "Cy"},    {443, 257, "Young"},
                  {227, 333, "1 Quay Road"}, {495, 333, "Annapolis"}, {457, 358, "21401"}, {601, 371, "USA"},
                  {479, 396, "410"},        {543, 396, "555"},        {607, 396, "0199"},  {227, 488, "4111222233334444"}};
    for (auto &f : fields) {
        SCOPED_TRACE(f.text);
        std::vector<uint32_t> before = c.x.grab(f.left, f.y - 7, 44, 14);
        size_t base = inked(f.left, f.y - 7, 44, 14);
        at(f.left + 20, f.y);
        EXPECT_TRUE(c.x.waitChange(f.left, f.y - 7, 44, 14, before, 10));
        c.x.type(f.text);
        EXPECT_TRUE(yeWaitFor([&] { return inked(f.left, f.y - 7, 44, 14) > base + 12 + 2 * strlen(f.text); }, 20));
        // Every key has arrived once the field's text has stopped growing for two seconds (a slow
        // client takes them a few a frame; the caret blinks meanwhile).
        size_t most = 0;
        auto grew = std::chrono::steady_clock::now();
        yeWaitFor(
            [&] {
                size_t n = inked(f.left, f.y - 7, 150, 14);
                auto now = std::chrono::steady_clock::now();
                if (n > most)
                    most = n, grew = now;
                return now - grew > std::chrono::milliseconds(ytBoundMs(2000));
            },
            30);
    }
    yeKeepScreenshot(c.x, "c-upgrade-filled");
    at(756, 531);
    // The upgrade, then the lease goes on by itself: the unit check and the lease itself.
    ASSERT_TRUE(app.waitFor(56, 1, ytBoundMs(30000))) << c.c.log();
    ASSERT_TRUE(app.waitFor(113, 1, ytBoundMs(60000))) << c.c.log();
    // The success page (step 8 of 8) replaces the processing page.
    c.x.waitSteady(ox + 3, oy + 72, 270, 200, STEP_S, 2000);
    yeKeepScreenshot(c.x, "c-success");
    // The unit shows as leased: its tint turns from the selection's purple to blue.
    EXPECT_TRUE(yeWaitFor(
        [&] {
            size_t blue = 0;
            std::vector<uint32_t> px = c.region(unitX + 15, unitY + 15, 50, 30);
            for (uint32_t p : px)
                blue += (p & 0xFF) > 90 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60;
            return blue * 2 > px.size();
        },
        STEP_S))
        << "the leased unit is not tinted as leased";
}

} // namespace
