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
#include "tests/peers/yphttpserver.h"

namespace
{

const int STEP_S = YE_STEP_S;

// The part of the client's log written after mark.
std::string logSince(yeUser &u, size_t mark)
{
    std::string log = u.c.log();
    return log.size() > mark ? log.substr(mark) : std::string();
}

// A band of the 3D view across the horizon, left of where the chat window stands.
const yeRect VIEW = {20, 230, 300, 200};

TEST(ChatJoin, TheViewTurnsAndTheWindowsCloseWhileAJoinWaitsForAServerThatAnswersNothing)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    // The client enters its area's room by itself and shows the chat window; Ann leaves the room,
    // the window stays.
    ypChatServer &chat = *servers.set.chat;
    ASSERT_TRUE(yeLeaveAreaRoom(a, chat, "Ann"));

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
        ypSilentPort silent(c.full);
        ASSERT_NE(silent.port(), 0);
        std::string port = std::to_string(silent.port());
        servers.set.app->setChat("127.0.0.1:" + port);
        size_t mark = a.c.log().size();
        ASSERT_TRUE(yeSayInChat(a, "/join Nowhere"));
        std::string started = "ychOpenChat: connecting to the chat server 127.0.0.1 port " + port;
        ASSERT_TRUE(yeWaitFor([&] { return logSince(a, mark).find(started) != std::string::npos; }, STEP_S))
            << logSince(a, mark);
        auto t0 = std::chrono::steady_clock::now();
        auto waiting = [&] { return logSince(a, mark).find(c.failure) == std::string::npos; };

        // Keys and frames go on meanwhile: the view turns.
        EXPECT_TRUE(yeViewTurnsWhile(a, VIEW, waiting)) << logSince(a, mark);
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
                    bool hidden = !yeChatShown(a);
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
