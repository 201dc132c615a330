// Journeys through the running client: a chat room whose server accepts nothing (its accept queue is
// full) fails the join within the connect bound, and the client goes on as before; the friends
// window's Delete key removes a friend after its question. Input goes through XTEST, every wait is bounded, and screens are kept
// in e2e-artefacts/<test>/.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/net/plnet.h"
#include "tests/e2e/yejourney.h"
#include "tests/support/ytestsupport.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;

// A listener that never accepts, its queue filled: a connect to it is never answered.
struct DeadServer {
    plSocket_t listener = PL_SOCKET_NONE, fill = PL_SOCKET_NONE;
    uint16_t port = 0;
    DeadServer()
    {
        listener = plNetTcpSocket();
        if (plNetBind(listener, plNetAddr(127, 0, 0, 1), 0) != PL_NET_OK || plNetListen(listener, 0) != 0 ||
            plNetLocalName(listener, nullptr, &port) != 0)
            port = 0;
        else
            fill = plNetConnectWithin(plNetAddr(127, 0, 0, 1), port, 1000, 0, 0);
    }
    ~DeadServer()
    {
        plNetClose(fill);
        plNetClose(listener);
    }
    bool ok() const { return port != 0 && fill != PL_SOCKET_NONE; }
};

// Types a line into the chat window's input line (25 pixels above its bottom) and sends it.
bool sayInChat(yeUser &u, const std::string &line)
{
    yeWindow_t w = u.x.findWindow("Chat", u.c.pid());
    int x, y, width, height;
    if (!w || !u.x.viewable(w) || !u.x.geometry(w, &x, &y, &width, &height))
        return false;
    u.x.focus(w);
    u.x.click(x + 40, y + height - 25 + 11, 1, 300);
    u.x.chord("Control_L", "a");
    u.x.type(line);
    u.x.key("Return");
    return true;
}

TEST(TwoFlows, AChatRoomWhoseServerAcceptsNothingFailsWithinTheBound)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    DeadServer dead;
    ASSERT_TRUE(dead.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    // The client enters its area's room by itself and shows the chat window.
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] {
        yeWindow_t w = a.x.findWindow("Chat", a.c.pid());
        return w && a.x.viewable(w);
    }, STEP_S));
    ypChatServer &chat = *servers.set.chat;
    ASSERT_TRUE(yeWaitFor([&] {
        if (chat.roomOf("Ann").empty())
            return true;
        sayInChat(a, "/part");
        return yeWaitFor([&] { return chat.roomOf("Ann").empty(); }, 10);
    }, STEP_S));

    // From now on the App Server sends joins to the server that accepts nothing.
    servers.set.app->setChat("127.0.0.1:" + std::to_string(dead.port));
    const std::string failed = "ychOpenChat: cannot connect to the chat server 127.0.0.1";
    ASSERT_TRUE(sayInChat(a, "/join Nowhere"));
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

// Ann and Bob are friends from the start.
std::string friendsFixture(void)
{
    return std::string(YE_ANN_AND_BOB) + "friend Ann Bob\n";
}

TEST(TwoFlows, DeleteInTheFriendsWindowRemovesAFriendAfterTheQuestion)
{
    std::string fixture = friendsFixture();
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

} // namespace
