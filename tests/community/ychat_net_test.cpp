// A chat room over loopback sockets: the client logs in to the loopback App Server as Bob, asks it
// for the chat server and joins there; a scripted second user (Ann) is in the room. Received
// records go through the connection manager's dispatch, channel rule and handler table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "community/ycchat.h"
#include "community/ycchatwin.h"
#include "community/ychat.h"
#include "community/ycommunity.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymsocket.h"
#include "platform/net/plnet.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/peers/ypuser.h"
#include "tests/community/yftest_support.h"

namespace {

class ChatNetTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(yfStartLoopback(set, dir.path()));
        ychReset();
        ychInit();   // the formats are registered already; the protocol starts all the same
        ycMsgInitHandlers();
        ycChatSetHandlers();
        ycCommHooks_t h = {};
        h.ycChatLeaveRoom = ycChatLeaveRoom;
        ycCommSetHooks(&h);
        ycChatResetRooms();
        ycChatWindowDestroy();
    }
    void TearDown() override
    {
        ycChatLeaveRoom();
        ycCommSetHooks(nullptr);
        ychReset();
        memset(&ycCommState, 0, sizeof ycCommState);
        yuDestroy();
        set.stop();
        ymskDestroy();
        MsgLayerTest::TearDown();
    }
    // Dispatches receive queue 0 until the condition holds (real time, at most 10 s: a bound for
    // a loaded machine).
    bool until(const std::function<bool()> &done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ycCommDispatchQueue(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool printed(const std::string &text) { return ycChatOutput().find(text) != std::string::npos; }

    ypServerSet set;
};

TEST_F(ChatNetTest, JoinTalkAndLoseTheServer)
{
    uint32_t member = 0, pers = 0, account = 0;
    ycPersonality_t p;
    ASSERT_EQ(yuLogin(&member, "bob", "bobpw", &pers, &account, 0, &p, nullptr), 0);
    ycCommState.memberId = member;
    ycCommState.personalityId = pers;
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "%s", p.name);

    ypUser ann;
    ASSERT_EQ(ann.connect(set.app->port(), 5), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_EQ(ann.joinChat(set.chat->port(), 6, "Lobby"), 0);
    ypRec state(24);
    state.sets(0, ann.name).setf(3, 600000.0f).setf(4, 700000.0f);
    ASSERT_EQ(ann.chatSend(24, state), 0);

    ASSERT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 7), 0);
    ASSERT_TRUE(until([] { return ychInRoom() == 1; }));
    ASSERT_TRUE(until([] { return ycChatMemberCount() == 2; }));
    EXPECT_EQ(set.chat->members("Lobby"), (std::vector<std::string>{"Ann", "Bob"}));
    int at = ycChatFindMember("Ann");
    ASSERT_GE(at, 0);
    EXPECT_FLOAT_EQ(ycChatMemberAt(at)->y, 700000.0f);
    EXPECT_EQ(ycChatWindowVisible(), 1);

    // Bob to the room, Ann back; then Ann privately.
    ASSERT_EQ(ychCommand("hello Ann", nullptr), 0);
    ypRec text(27);
    ASSERT_EQ(ann.chatExpect(27, &text), 1);
    EXPECT_EQ(text.s(1), "Bob");
    EXPECT_EQ(text.s(2), "hello Ann");
    // The server hands Bob his own line back, and his window shows it.
    ASSERT_TRUE(until([this] { return printed("<Bob> hello Ann"); }));
    ASSERT_EQ(ann.chatSend(27, ypRec(27).sets(2, "hi Bob")), 0);
    ASSERT_TRUE(until([this] { return printed("<Ann> hi Bob"); }));
    ASSERT_EQ(ann.chatSend(27, ypRec(27).set(0, 2).sets(1, "Bob").sets(2, "psst")), 0);
    ASSERT_TRUE(until([this] { return printed("* <Message from Ann> psst"); }));

    // The chat server goes away: the room is left and the window reset.
    set.chat->dropConnections();
    ASSERT_TRUE(until([] { return ychInRoom() == 0; }));
    EXPECT_EQ(ycChatTitle(), "Friends Chat");
    EXPECT_EQ(ycChatMemberCount(), 0);
}

}   // namespace

TEST_F(ChatNetTest, AJoinAtAServerThatAcceptsNothingFailsAtTheBoundWhileTheViewDraws)
{
    // A chat server whose accept queue is full never answers the handshake.
    plSocket_t l = plNetTcpSocket();
    ASSERT_EQ(plNetBind(l, plNetAddr(127, 0, 0, 1), 0), PL_NET_OK);
    ASSERT_EQ(plNetListen(l, 0), 0);
    uint16_t port = 0;
    ASSERT_EQ(plNetLocalName(l, nullptr, &port), 0);
    plSocket_t fill = plNetConnectWithin(plNetAddr(127, 0, 0, 1), port, 1000, 0, 0);
    ASSERT_NE(fill, PL_SOCKET_NONE);

    static std::atomic<int> frames{0};
    frames = 0;
    ycChatHooks_t h = *ycChatGetHooks();
    h.repaint = [] { frames++; };
    ycChatSetHooks(&h);
    std::string address = "127.0.0.1:" + std::to_string(port);
    auto t0 = std::chrono::steady_clock::now();
    int rc = ychJoin("Lobby", "Bob", 7, 0, "", 5, 9, address.c_str());
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NE(rc, 0);
    EXPECT_EQ(ychInRoom(), 0);
    EXPECT_GE(took, PL_NET_CONNECT_MS / 1000.0 - 0.1);
    EXPECT_LT(took, PL_NET_CONNECT_MS / 1000.0 + 10);   // generous: the machine may be loaded
    EXPECT_GT(frames.load(), 20);                        // the view was drawn all along
    EXPECT_TRUE(logged("ychOpenChat: cannot connect to the chat server 127.0.0.1"));
    h.repaint = nullptr;
    ycChatSetHooks(&h);
    plNetClose(fill);
    plNetClose(l);
}
