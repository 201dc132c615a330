// Chat protocol: the slash-command parser, the join's address and state rules, leaving, and what
// goes on the wire, read back from the recorded sends.
#include <string>

#include "tests/community/ychtest_support.h"

// Each typed line, in a room unless noted, and what it sends: the room command fields, a room
// text, a leave, a friend message, or a refusal.
TEST_F(ChatTest, SlashCommandParser)
{
    struct Row {
        const char *line;
        bool inRoom;
        int result;
        int msgId;   // the one record sent, 0 for none
        uint32_t op, code, sign, number;
        const char *text;
    } rows[] = {
        {"/part", true, 0, 0, 0, 0, 0, 0, nullptr},
        {"  /PaRt ", true, 0, 0, 0, 0, 0, 0, nullptr},
        {"/partx", true, 0, 27, 0, 0, 0, 0, "/partx"},
        {"/MODE +o Bob", true, 0, 14, 4, 5, 1, 0, "Bob"},
        {"/mode -l 25", true, 0, 14, 4, 3, 2, 25, "25"},
        {"/MODE +x Bob", true, YCH_SYNTAX, 0, 0, 0, 0, 0, nullptr},
        {"/MODE", true, YCH_SYNTAX, 0, 0, 0, 0, 0, nullptr},
        {"/MODE +o Bob", false, YCH_NOT_IN_ROOM, 0, 0, 0, 0, 0, nullptr},
        {"/MSG Bob", true, YCH_SYNTAX, 0, 0, 0, 0, 0, nullptr},
        {"/list", true, 0, 14, 1, 0, 0, 0, ""},
        {"/listen", true, 0, 27, 0, 0, 0, 0, "/listen"},
        {"/TOPIC  New topic", true, 0, 14, 3, 0, 0, 0, "New topic"},
        {"/KICKBob", true, 0, 14, 5, 0, 0, 0, "Bob"},
        {"/JOIN", false, YCH_SYNTAX, 0, 0, 0, 0, 0, nullptr},
        {"  hello there", true, 0, 27, 0, 0, 0, 0, "  hello there"},
        {"/unknown", true, 0, 27, 0, 0, 0, 0, "/unknown"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        if (r.inRoom && !ychInRoom())
            enterRoom();
        if (!r.inRoom)
            ychLeave();
        sent.clear();
        EXPECT_EQ(ychCommand(r.line, nullptr), r.result);
        if (r.msgId == 0) {
            EXPECT_TRUE(sentOf(14).empty() && sentOf(27).empty());
            continue;
        }
        auto recs = sentOf(r.msgId);
        ASSERT_EQ(recs.size(), 1u);
        if (r.msgId == 14) {
            auto c = recs[0].as<ychRoomCmd_t>();
            EXPECT_EQ(c.op, r.op);
            EXPECT_EQ(c.code, r.code);
            EXPECT_EQ(c.sign, r.sign);
            EXPECT_EQ(c.number, r.number);
            EXPECT_STREQ(c.text, r.text);
            EXPECT_EQ(recs[0].channel, 3);
        } else {
            auto t = recs[0].as<ychText_t>();
            EXPECT_EQ(t.kind, 0u);
            EXPECT_STREQ(t.text, r.text);
        }
    }
    // The /part rows left the room: the channel was closed and the followers told.
    EXPECT_GE(closed, 2);
}

TEST_F(ChatTest, MsgAwayAndPlainTextGoToFriends)
{
    add("Bob", YF_REACHABLE);
    // A recipient word of 64 characters is refused; 63 are taken.
    EXPECT_EQ(ychCommand(("/MSG " + std::string(64, 'b') + " hi").c_str(), nullptr), YCH_SYNTAX);
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());
    EXPECT_EQ(ychCommand("/MSG Bob  see you", nullptr), 0);
    auto m = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_USER);
    EXPECT_STREQ(m[0].as<yfFriendMsg_t>().text2, "see you");

    // Out of a room, plain text goes to the friends as kind 0.
    sent.clear();
    EXPECT_EQ(ychCommand("hello friends", nullptr), 0);
    EXPECT_TRUE(sentOf(27).empty());
    m = sentOf(YF_MSG_FRIEND);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_ALL);

    // /AWAYtext sets away with the text, /AWAY alone clears it; in a room each also sends op 2.
    enterRoom();
    EXPECT_EQ(ychCommand("/AWAYlunch", nullptr), 0);
    EXPECT_EQ(yfIsAway(), 1);
    EXPECT_EQ(ychCommand("/AWAY", nullptr), 0);
    EXPECT_EQ(yfIsAway(), 0);
    auto c = roomCommands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].op, 2u);
    EXPECT_STREQ(c[0].text, "lunch");
    EXPECT_STREQ(c[1].text, "");
}

TEST_F(ChatTest, JoinAddressesAndStates)
{
    ychSession_t s;
    // No colon, port 0: refused with the fields stored and the state left idle.
    for (const char *address : {"127.0.0.1", "127.0.0.1:0", ":5000"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(ychJoin("Lobby", "Ann", 3, 0, "pw", 1001, 2001, address), YCH_BADARG);
        ychGetSession(&s);
        EXPECT_EQ(s.state, YCH_IDLE);
        EXPECT_STREQ(s.join.room, "Lobby");
        EXPECT_STREQ(s.join.password, "pw");
    }
    EXPECT_TRUE(opened.empty());
    // A host with colons of its own splits at the last one.
    EXPECT_EQ(ychJoin("Lobby", "Ann", 3, 0, "", 1001, 2001, "fe80::1:6001"), 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "fe80::1:6001");
    ASSERT_EQ(sentOf(13).size(), 1u);
    EXPECT_EQ(sentOf(13)[0].channel, 3);
    EXPECT_EQ(sentOf(13)[0].as<ychJoinReq_t>().number, 3u);
    // Leaving while joining does nothing.
    ychLeave();
    ychGetSession(&s);
    EXPECT_EQ(s.state, YCH_JOINING);
    EXPECT_EQ(closed, 0);
    // Bad arguments.
    EXPECT_EQ(ychJoin("", "Ann", 0, 0, "", 1001, 2001, nullptr), YCH_BADARG);
    EXPECT_EQ(ychJoin("Lobby", "Ann", 0, 0, "", 0, 2001, nullptr), YCH_BADARG);
    EXPECT_EQ(ychJoin("Lobby", "Ann", 0, 0, "", 1001, 0, nullptr), YCH_BADARG);
    // Joined: a second join is refused; mode changes, topic and close go to the room.
    EXPECT_EQ(ychJoined(9), 0);
    EXPECT_EQ(ychInRoom(), 1);
    EXPECT_EQ(ychIsCurrentRoom("Lobby"), 1);
    EXPECT_EQ(ychIsCurrentRoom("lobby"), 0);
    EXPECT_EQ(ychJoin("Other", "Ann", 0, 0, "", 1001, 2001, nullptr), YCH_IN_ROOM_ALREADY);
    EXPECT_EQ(ychKick(""), YCH_INACTIVE);
    EXPECT_EQ(ychSetTopic(nullptr), YCH_INACTIVE);
    EXPECT_EQ(ychPing(3, "Bob"), YCH_BADARG);
    sent.clear();
    EXPECT_EQ(ychPing(1, "Bob"), 0);
    ASSERT_EQ(sentOf(18).size(), 1u);
    EXPECT_STREQ(sentOf(18)[0].as<ychPing_t>().sender, "Ann");
    ychLeave();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ychCloseRoom(), YCH_NOT_IN_ROOM);
    // Before ychInit.
    ychReset();
    EXPECT_EQ(ychCommand("/part", nullptr), YCH_NOINIT);
    EXPECT_EQ(ychJoin("Lobby", "Ann", 0, 0, "", 1001, 2001, nullptr), YCH_NOINIT);
}

// Followers hear of the join and the leave; a new follower is invited to the room.
TEST_F(ChatTest, FollowersAreToldAndInvited)
{
    add("Bob", YF_REACHABLE | YF_FOLLOWS_USER, "10.0.0.2");
    add("Cy", YF_REACHABLE, "10.0.0.3");
    EXPECT_EQ(ychJoin("Lobby", "Ann", 0, 0, "", 1001, 2001, "127.0.0.1:7000"), 0);
    sent.clear();
    ychJoined(12);
    auto l = sentOf(YF_MSG_LEADER);
    ASSERT_EQ(l.size(), 1u);
    auto c = l[0].as<yfLeaderCmd_t>();
    EXPECT_EQ(c.command, 1u);
    EXPECT_STREQ(c.recipient, "Bob");
    EXPECT_STREQ(c.address, "127.0.0.1:7000");
    EXPECT_EQ(c.roomNumber, 12u);
    EXPECT_STREQ(c.room, "Lobby");

    sent.clear();
    ASSERT_EQ(yfSetFriendState(YF_ST_FOLLOWED, "Cy", nullptr, nullptr), 0);
    l = sentOf(YF_MSG_LEADER);
    ASSERT_EQ(l.size(), 1u);
    c = l[0].as<yfLeaderCmd_t>();
    EXPECT_STREQ(c.recipient, "Cy");
    EXPECT_STREQ(c.host, "10.0.0.3");
    EXPECT_EQ(c.roomNumber, 12u);

    // Leaving tells every follower (Bob, and Cy once the friends protocol marks it as one).
    sent.clear();
    ychLeave();
    l = sentOf(YF_MSG_LEADER);
    ASSERT_FALSE(l.empty());
    for (const yfSent &x : l)
        EXPECT_EQ(x.as<yfLeaderCmd_t>().command, 2u);
    EXPECT_STREQ(l[0].as<yfLeaderCmd_t>().recipient, "Bob");
}
