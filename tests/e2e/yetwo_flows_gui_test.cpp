// Journeys of the transfer and connect mends through the running client: a chat room whose server
// accepts nothing (its accept queue is full) fails the join within the connect bound, and the
// client goes on as before. Input goes through XTEST, every wait is bounded, and screens are kept
// in e2e-artefacts/<test>/.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/net/plnet.h"
#include "tests/e2e/yejourney.h"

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

} // namespace
