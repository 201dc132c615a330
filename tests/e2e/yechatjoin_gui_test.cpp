// Joining a chat room whose server answers nothing, in the running client: while the join waits for
// the server (a server that takes the connection and never answers its key exchange, and one whose
// accept queue is full so the connect itself waits), the 3D view turns under a held key and the
// chat window and the main window close when asked; the join gives up within its bound, and the
// client goes on, or ends cleanly once it was closed. Input goes through XTEST, every wait is bounded, and
// screens are kept in e2e-artefacts/<test>/.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/plnet.h"
#include "runtime/net/ymsocket.h"
#include "tests/e2e/yejourney.h"

namespace
{

const int STEP_S = YE_STEP_S;

// A loopback chat server that answers nothing. full: its accept queue is filled, so a connect to it
// is never completed; otherwise the kernel completes the connect and nothing ever answers it.
struct SilentChat {
    plSocket_t listener = PL_SOCKET_NONE, fill = PL_SOCKET_NONE;
    uint16_t port = 0;
    explicit SilentChat(bool full)
    {
        listener = plNetTcpSocket();
        if (plNetBind(listener, plNetAddr(127, 0, 0, 1), 0) != PL_NET_OK || plNetListen(listener, full ? 0 : 4) != 0 ||
            plNetLocalName(listener, nullptr, &port) != 0)
            port = 0;
        else if (full && (fill = plNetConnectWithin(plNetAddr(127, 0, 0, 1), port, 1000, 0, 0)) == PL_SOCKET_NONE)
            port = 0;
    }
    ~SilentChat()
    {
        plNetClose(fill);
        plNetClose(listener);
    }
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

bool chatShown(yeUser &u)
{
    yeWindow_t w = u.x.findWindow("Chat", u.c.pid());
    return w && u.x.viewable(w);
}

// The part of the client's log written after mark.
std::string logSince(yeUser &u, size_t mark)
{
    std::string log = u.c.log();
    return log.size() > mark ? log.substr(mark) : std::string();
}

// A band of the 3D view across the horizon, left of where the chat window stands.
const int VIEW_X = 20, VIEW_Y = 230, VIEW_W = 300, VIEW_H = 200;

// The view turns under a held turn key while cond still holds (looked at after the turn was seen):
// the main thread reads the keyboard and draws on.
bool viewTurnsWhile(yeUser &u, const std::function<bool()> &cond)
{
    std::vector<uint32_t> view = u.region(VIEW_X, VIEW_Y, VIEW_W, VIEW_H);
    if (view.empty())
        return false;
    bool turned = false;
    yeWaitFor(
        [&] {
            if (!cond())
                return true;
            u.x.focus(u.top);
            u.x.keyHold("Left", 400);
            turned = u.region(VIEW_X, VIEW_Y, VIEW_W, VIEW_H) != view && cond();
            return turned;
        },
        STEP_S);
    return turned;
}

TEST(ChatJoin, TheViewTurnsAndTheWindowsCloseWhileAJoinWaitsForAServerThatAnswersNothing)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    // The client enters its area's room by itself and shows the chat window; Ann leaves the room,
    // the window stays.
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return chatShown(a); }, STEP_S));
    ypChatServer &chat = *servers.set.chat;
    ASSERT_TRUE(yeWaitFor([&] {
        if (chat.roomOf("Ann").empty())
            return true;
        sayInChat(a, "/part");
        return yeWaitFor([&] { return chat.roomOf("Ann").empty(); }, 10);
    }, STEP_S));

    const struct {
        const char *name;
        bool full;
        const char *failure;   // what the client logs when it gives up
        int boundMs;
    } cases[] = {
        {"accepts, never answers", false, "did not take the join", YMSK_EXCHANGE_WAIT_MS},
        {"accept queue full", true, "ychOpenChat: cannot connect to the chat server 127.0.0.1", PL_NET_CONNECT_MS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SilentChat silent(c.full);
        ASSERT_NE(silent.port, 0);
        std::string port = std::to_string(silent.port);
        servers.set.app->setChat("127.0.0.1:" + port);
        size_t mark = a.c.log().size();
        ASSERT_TRUE(sayInChat(a, "/join Nowhere"));
        std::string started = "ychOpenChat: connecting to the chat server 127.0.0.1 port " + port;
        ASSERT_TRUE(yeWaitFor([&] { return logSince(a, mark).find(started) != std::string::npos; }, STEP_S))
            << logSince(a, mark);
        auto t0 = std::chrono::steady_clock::now();
        auto waiting = [&] { return logSince(a, mark).find(c.failure) == std::string::npos; };

        // Keys and frames go on meanwhile: the view turns.
        EXPECT_TRUE(viewTurnsWhile(a, waiting)) << logSince(a, mark);
        yeKeepScreenshot(a.x, std::string(c.full ? "full" : "silent") + "-turned-while-joining");
        if (c.full) {
            // A close request (as from the caption's close button) reaches the chat window while the join
            // waits.
            yeWindow_t w = a.x.findWindow("Chat", a.c.pid());
            ASSERT_TRUE(w);
            a.x.close(w);
            // Looked at in this order: hidden first, then still waiting.
            bool hid = false;
            yeWaitFor(
                [&] {
                    bool hidden = !chatShown(a);
                    bool still = waiting();
                    hid = hidden && still;
                    return hidden || !still;
                },
                STEP_S);
            EXPECT_TRUE(hid) << "the chat window did not close while the join waited";
            // And the main window's: the program ends once the join has given up, and
            // cleanly (no sanitizer report at its exit).
            a.x.close(a.top);
            EXPECT_TRUE(a.c.waitExit(c.boundMs / 1000 + STEP_S)) << a.c.log();
            EXPECT_TRUE(a.c.logged(c.failure)) << logSince(a, mark);
            break;
        }

        // The join gives up at its bound, and the client goes on.
        ASSERT_TRUE(yeWaitFor([&] { return !waiting(); }, c.boundMs / 1000 + STEP_S)) << logSince(a, mark);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(took, c.boundMs / 1000.0 + STEP_S);
        EXPECT_TRUE(a.c.running());
        EXPECT_TRUE(chat.roomOf("Ann").empty());
    }
}

} // namespace
