// A chat room over loopback sockets: the client logs in to the loopback App Server as Bob, asks it
// for the chat server and joins there; a scripted second user (Ann) is in the room. Received
// records go through the connection manager's dispatch, channel rule and handler table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "community/chat/ycchatrooms.h"
#include "community/chat/ycchatwin.h"
#include "community/chat/ychatsession.h"
#include "community/ycommunity.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymsocket.h"
#include "platform/net/plnet.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/yphttpserver.h"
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
    // Bob logs in at the App Server, and the connection manager takes him as its user.
    void logInAsBob()
    {
        uint32_t member = 0, pers = 0, account = 0;
        ycPersonality_t p;
        ASSERT_EQ(yuLogin(&member, "bob", "bobpw", &pers, &account, 0, &p, nullptr), 0);
        ycCommState.memberId = member;
        ycCommState.personalityId = pers;
        snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "%s", p.name);
    }

    ypServerSet set;
};

TEST_F(ChatNetTest, JoinTalkAndLoseTheServer)
{
    ASSERT_NO_FATAL_FAILURE(logInAsBob());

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

// The room's owner names himself in a kick and a ban: he stays in the room, and after leaving it
// he may come back while another member holds it.
TEST_F(ChatNetTest, AnOperatorWhoNamesHimselfInAKickOrABanStays)
{
    ASSERT_NO_FATAL_FAILURE(logInAsBob());
    ASSERT_EQ(ycChatJoinRoom("Solo", nullptr, nullptr, 7), 0);
    ASSERT_TRUE(until([] { return ychInRoom() == 1 && ycChatIsOperator() == 1; }));
    ypUser ann;
    ASSERT_EQ(ann.connect(set.app->port(), 5), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_EQ(ann.joinChat(set.chat->port(), 6, "Solo"), 0);
    ASSERT_EQ(ann.chatSend(24, ypRec(24).sets(0, ann.name)), 0);
    ASSERT_TRUE(until([] { return ycChatMemberCount() == 2; }));

    ASSERT_EQ(ychCommand("/KICK Bob", nullptr), 0);
    ASSERT_EQ(ychCommand("/MODE +b bob", nullptr), 0);
    ASSERT_EQ(ychCommand("still here", nullptr), 0);
    ASSERT_TRUE(until([this] { return printed("<Bob> still here"); }));
    EXPECT_EQ(ychInRoom(), 1);
    EXPECT_EQ(set.chat->members("Solo"), (std::vector<std::string>{"Ann", "Bob"}));

    ASSERT_EQ(ychCommand("/PART", nullptr), 0);
    ASSERT_TRUE(until([this] { return set.chat->members("Solo") == std::vector<std::string>{"Ann"}; }));
    ASSERT_EQ(ycChatJoinRoom("Solo", nullptr, nullptr, 7), 0);
    EXPECT_TRUE(until([] { return ychInRoom() == 1; })) << "refused after banning himself";
}

}   // namespace

// What the wait hook saw: its turns, the first and last, and what a join asked for from inside it
// (a typed /join, a room of the area, a leader's room) and a close of the chat window gave.
struct WaitProbe {
    int turns = 0;
    std::chrono::steady_clock::time_point first, last;
    int joinRoom = 0, join = 0, command = 0;
};
static WaitProbe s_probe;

TEST_F(ChatNetTest, AJoinAtAServerThatAnswersNothingRunsTheProgramOnAndEndsAtTheBound)
{
    ASSERT_NO_FATAL_FAILURE(logInAsBob());

    // The main loop's turn while the channel opens: the probe in place of the program's.
    ychSetConnectWait([] {
        auto now = std::chrono::steady_clock::now();
        if (s_probe.turns++ == 0)
            s_probe.first = now;
        s_probe.last = now;
        if (s_probe.turns == 5) {
            s_probe.joinRoom = ycChatJoinRoom("Other", nullptr, nullptr, 7);
            s_probe.join = ychJoin("Other", "Bob", 7, 0, "", 5, 9, "127.0.0.1:9");
            s_probe.command = ychCommand("/join Other", nullptr);
            ycChatWindowClose();
        }
    });

    const struct {
        bool full;
        const char *failure;
        int boundMs;
    } cases[] = {
        {true, "ychOpenChat: cannot connect to the chat server 127.0.0.1", PL_NET_CONNECT_MS},
        {false, "did not take the join", YMSK_EXCHANGE_WAIT_MS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.full ? "accept queue full" : "accepts, never answers");
        // A chat server that answers nothing: its accept queue full (the connect never completes), or
        // it takes the connection and never answers its key exchange (the join cannot be sent).
        ypSilentPort silent(c.full);
        ASSERT_NE(silent.port(), 0);
        set.app->setChat("127.0.0.1:" + std::to_string(silent.port()));
        s_probe = WaitProbe();
        ASSERT_EQ(ycChatJoinRoom("Nowhere", nullptr, nullptr, 7), 0);
        // The App Server's answer opens the channel; its handler returns once the open gave up.
        ASSERT_TRUE(until([] { return s_probe.turns > 0 && !ychConnecting(); }));
        double waited = std::chrono::duration<double>(s_probe.last - s_probe.first).count();
        EXPECT_GE(waited, c.boundMs / 1000.0 - 0.2);
        EXPECT_LT(waited, c.boundMs / 1000.0 + 10);   // generous: the machine may be loaded
        EXPECT_GT(s_probe.turns, 20);                  // the program ran on all along
        EXPECT_TRUE(logged(c.failure)) << log();
        // Nothing asked for meanwhile started a second join.
        EXPECT_EQ(s_probe.joinRoom, YCH_BUSY);
        EXPECT_EQ(s_probe.join, YCH_BUSY);
        EXPECT_EQ(s_probe.command, YCH_BUSY);
        ychSession_t session;
        ychGetSession(&session);
        EXPECT_STREQ(session.join.room, "Nowhere");
        EXPECT_EQ(ychInRoom(), 0);
        ymChannel_t ch;
        ASSERT_EQ(ymGetChannel(YCH_CHANNEL, &ch), YM_OK);
        EXPECT_EQ(ch.type, YM_CHANNEL_CLOSED);
    }

    // The failed joins leave nothing behind: the next one goes through.
    set.app->setChat(set.chat->address());
    ASSERT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 7), 0);
    ASSERT_TRUE(until([] { return ychInRoom() == 1; }));
    EXPECT_EQ(set.chat->members("Lobby"), (std::vector<std::string>{"Bob"}));
    ychSetConnectWait(ycChatWaitTurn);
}
