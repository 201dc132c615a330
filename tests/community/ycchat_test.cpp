// Chat rooms: the join state machine and its error texts, and the room's handlers fed with the
// records the servers send.
#include <string>

#include "runtime/net/ycomm.h"
#include "community/friends/yfrdialogs.h"
#include "tests/community/ychtest_support.h"

TEST_F(ChatTest, JoinThroughTheAppServer)
{
    ASSERT_NO_FATAL_FAILURE(useBoxDouble());
    EXPECT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 7), 0);
    auto req = sentOf(11);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].channel, 10);
    EXPECT_STREQ(req[0].as<ychServerReq_t>().room, "Lobby");

    // The chat server's address comes only from the App Server's channel.
    ychServerResp_t reply = {};
    snprintf(reply.room, sizeof reply.room, "Lobby");
    snprintf(reply.address, sizeof reply.address, "127.0.0.1:7001");
    feed(ycChatServerRespProc, reply, 3);
    EXPECT_TRUE(opened.empty());
    feed(ycChatServerRespProc, reply, 10);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "127.0.0.1:7001");
    auto join = sentOf(13);
    ASSERT_EQ(join.size(), 1u);
    EXPECT_STREQ(join[0].as<ychJoinReq_t>().user, "Ann");
    EXPECT_EQ(join[0].as<ychJoinReq_t>().number, 7u);
    EXPECT_EQ(join[0].as<ychJoinReq_t>().memberId, 1001u);

    // Result 4 resends the join and shows nothing.
    ycChatRoom_t r = {};
    snprintf(r.room, sizeof r.room, "Lobby");
    r.result = YCH_JOIN_RETRY;
    feed(ycChatJoinRespProc, r);
    EXPECT_EQ(sentOf(13).size(), 2u);
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_TRUE(logged("Retry received"));
    EXPECT_EQ(ychInRoom(), 0);

    // Result 0: in the room, titled and shown, and the own state reported at once.
    r.result = 0;
    r.number = 7;
    r.flags = YCH_ROOM_MODERATED;
    snprintf(r.description, sizeof r.description, "Talk here");
    feed(ycChatJoinRespProc, r);
    EXPECT_EQ(ychInRoom(), 1);
    EXPECT_EQ(ycChatTitle(), "Lobby-7");
    EXPECT_EQ(ycChatTopic(), "Talk here");
    EXPECT_EQ(ycChatWindowVisible(), 1);
    EXPECT_EQ(sentOf(24).size(), 1u);
    EXPECT_STREQ(sentOf(24)[0].as<ychMemberState_t>().name, "Ann");
    EXPECT_EQ(ycChatRoomFlags(), (uint32_t)YCH_ROOM_MODERATED);
    EXPECT_EQ(ycChatJoinRoom("Other", nullptr, nullptr, 0), YCH_IN_ROOM_ALREADY);

    // The report sends only a changed state, and stops outside a room.
    sent.clear();
    ycChatSendPosition();
    EXPECT_TRUE(sentOf(24).empty());
    EXPECT_NE(ycCommChatDue, 0u);
    ycChatLeaveRoom();
    EXPECT_EQ(ycChatTitle(), "Friends Chat");
    ycChatSendPosition();
    EXPECT_EQ(ycCommChatDue, 0u);
}

// The join's refusals, each with its error text (or none) and its result.
TEST_F(ChatTest, JoinErrors)
{
    ASSERT_NO_FATAL_FAILURE(useBoxDouble());
    EXPECT_EQ(ycChatJoinRoom("", nullptr, nullptr, 0), YCH_NO_ROOM_NAME);
    ASSERT_EQ(errorBoxes(), 1);
    EXPECT_EQ(lastError(), "ChatRoom Not Found");
    ycCommState.memberId = 0;
    EXPECT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 0), YCH_NO_LOGIN);
    ycCommState.memberId = 1001;
    ASSERT_EQ(errorBoxes(), 2);
    EXPECT_EQ(lastError(), "You are not authorized for Chat Rooms");

    // A reply that nothing asked for hands in nothing.
    ychServerResp_t reply = {};
    snprintf(reply.room, sizeof reply.room, "Lobby");
    EXPECT_EQ(ycChatJoinRoom("Lobby", &reply, nullptr, 0), YCH_INACTIVE);

    // A malformed address ends the join without a text; a refusal shows its text.
    struct {
        uint32_t result;
        const char *address;
        const char *text;
    } rows[] = {
        {0, "127.0.0.1", nullptr},
        {0, "127.0.0.1:0", nullptr},
        {10, "", "No Chat Server Available"},
        {77, "", "Unable to Connect to Chat Server"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.address);
        const int before = errorBoxes();
        ASSERT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 0), 0);
        reply.result = row.result;
        snprintf(reply.address, sizeof reply.address, "%s", row.address);
        EXPECT_EQ(ycChatJoinRoom("Lobby", &reply, nullptr, 0), YCH_INACTIVE);
        EXPECT_TRUE(opened.empty());
        if (row.text) {
            ASSERT_EQ(errorBoxes(), before + 1);
            EXPECT_EQ(lastError(), row.text);
        } else {
            EXPECT_EQ(errorBoxes(), before);
        }
    }
    // A refused join: its text, and the session stays out of any room.
    const int before = errorBoxes();
    ASSERT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 0), 0);
    ycChatRoom_t r = {};
    snprintf(r.room, sizeof r.room, "Lobby");
    r.result = 11;
    feed(ycChatJoinRespProc, r);
    ASSERT_EQ(errorBoxes(), before + 1);
    EXPECT_EQ(lastError(), "You have been banned from this room");
    EXPECT_EQ(ychInRoom(), 0);
}

// While the chat channel opens the program runs on (the open's double stands for that time): a join
// asked for meanwhile starts nothing, and the join response that comes meanwhile is kept.
TEST_F(ChatTest, WhileTheChannelOpensTheJoinUnderWayKeepsItsState)
{
    ASSERT_NO_FATAL_FAILURE(useBoxDouble());
    static int busy[3];
    ychServerResp_t reply = {};
    snprintf(reply.room, sizeof reply.room, "Lobby");
    snprintf(reply.address, sizeof reply.address, "127.0.0.1:7001");
    ASSERT_EQ(ycChatJoinRoom("Lobby", nullptr, nullptr, 7), 0);
    duringOpen = [] {
        EXPECT_EQ(ychConnecting(), 1);
        busy[0] = ycChatJoinRoom("Other", nullptr, nullptr, 0);
        busy[1] = ychJoin("Other", "Ann", 0, 0, nullptr, 1001, 2001, "127.0.0.1:7002");
        busy[2] = ychCommand("/join Other", nullptr);
        ycChatRoom_t r = {};
        snprintf(r.room, sizeof r.room, "Lobby");
        r.number = 7;
        ycChatJoinRespProc(3, 0, 23, &r, (int)sizeof r);
    };
    feed(ycChatServerRespProc, reply, 10);
    duringOpen = nullptr;
    for (int rc : busy)
        EXPECT_EQ(rc, YCH_BUSY);
    EXPECT_EQ(opened, (std::vector<std::string>{"127.0.0.1:7001"}));
    EXPECT_EQ(sentOf(11).size(), 1u);
    EXPECT_EQ(sentOf(13).size(), 1u);
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_EQ(ychConnecting(), 0);
    EXPECT_EQ(ychInRoom(), 1);
    EXPECT_EQ(ycChatTitle(), "Lobby-7");
    // The response finished the pending join: a late reply hands in nothing.
    ycChatLeaveRoom();
    EXPECT_EQ(ycChatJoinRoom("Lobby", &reply, nullptr, 7), YCH_INACTIVE);

    // Straight to a chat server: the session is joining while the channel opens, so a response
    // that comes meanwhile enters the room; a failed open leaves the session as it was.
    duringOpen = [] { ychJoined(9); };
    EXPECT_EQ(ychJoin("Lobby", "Ann", 9, 0, nullptr, 1001, 2001, "127.0.0.1:7003"), 0);
    EXPECT_EQ(ychInRoom(), 1);
    ychLeave();
    duringOpen = nullptr;
    openResult = -1;
    EXPECT_EQ(ychJoin("Lobby", "Ann", 9, 0, nullptr, 1001, 2001, "127.0.0.1:7004"), -1);
    ychSession_t session;
    ychGetSession(&session);
    EXPECT_EQ(session.state, YCH_IDLE);
}

TEST_F(ChatTest, MembersEnterChangeAndLeave)
{
    enterRoom();
    ycChatSetEnterMsgs(1);
    ychMemberEnter_t e = {};
    snprintf(e.name, sizeof e.name, "Ann");
    feed(ycChatMemberEnterProc, e);
    feed(ycChatMemberEnterProc, e);
    EXPECT_EQ(ycChatMemberCount(), 1);
    std::string lg = log();
    size_t first = lg.find("**** ycChat: Ann entered room twice!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(lg.find("**** ycChat: Ann entered room twice!", first + 1), std::string::npos);
    EXPECT_NE(ycChatOutput().find("*** Ann has entered the chatspace"), std::string::npos);

    // Another member's entering stores nothing; its first state adds it, in order without case.
    snprintf(e.name, sizeof e.name, "zed");
    feed(ycChatMemberEnterProc, e);
    EXPECT_EQ(ycChatMemberCount(), 1);
    memberState("zed", 10);
    memberState("Bob");
    ASSERT_EQ(ycChatMemberCount(), 3);
    EXPECT_STREQ(ycChatMemberAt(0)->name, "Ann");
    EXPECT_STREQ(ycChatMemberAt(1)->name, "Bob");
    EXPECT_STREQ(ycChatMemberAt(2)->name, "zed");
    EXPECT_EQ(ycChatMemberAt(2)->rank, 10u);
    EXPECT_FLOAT_EQ(ycChatMemberAt(1)->pitch, 10.0f);
    EXPECT_FLOAT_EQ(ycChatMemberAt(1)->y, 2.0f);

    // Mode word 3 is a voice request: nothing changes.
    memberState("Bob", 20, YCH_VOICE_REQUEST);
    EXPECT_EQ(ycChatMemberAt(1)->rank, 5u);
    memberState("Cyd", 5, YCH_VOICE_REQUEST);
    EXPECT_EQ(ycChatMemberCount(), 3);
    EXPECT_TRUE(logged(" Chat room member Cyd requests a voice"));

    // Up to 50 members; the 51st is neither stored nor listed.
    for (int i = 0; i < 47; i++)
        memberState(("m" + std::to_string(100 + i)).c_str());
    EXPECT_EQ(ycChatMemberCount(), 50);
    memberState("m999");
    EXPECT_EQ(ycChatMemberCount(), 50);
    EXPECT_EQ(ycChatFindMember("m999"), -1);
    EXPECT_EQ(ycChatListCount(), 50);

    ychMemberLeft_t left = {};
    snprintf(left.name, sizeof left.name, "BOB");
    feed(ycChatMemberLeaveProc, left);
    EXPECT_EQ(ycChatFindMember("Bob"), -1);
    EXPECT_EQ(ycChatMemberCount(), 49);
    EXPECT_NE(ycChatOutput().find("*** BOB has left the chatspace"), std::string::npos);
}

// A logout leaves the room; a member state the closed connection had delivered before lists nobody.
TEST_F(ChatTest, AMemberStateAfterTheRoomWasLeftListsNobody)
{
    enterRoom();
    memberState("Bob");
    ASSERT_EQ(ycChatListCount(), 1);
    ychDestroy();
    ycChatWindowCheck();
    EXPECT_EQ(ycChatTitle(), "Friends Chat");
    memberState("Bob");
    EXPECT_EQ(ycChatListCount(), 0);
    EXPECT_EQ(ycChatFindMember("Bob"), -1);
}

TEST_F(ChatTest, RoomInfoAndTheRoomList)
{
    enterRoom();
    ycChatRoomInfo_t info = {};
    info.kind = YCH_INFO_TOPIC;
    snprintf(info.room, sizeof info.room, "Lobby");
    snprintf(info.topic, sizeof info.topic, "New topic");
    feed(ycChatRoomInfoProc, info);
    EXPECT_EQ(ycChatTopic(), "New topic");
    EXPECT_EQ(ycChatRoomCount(), 0);

    // A room of a list, then the same name and number again replaces it.
    info.kind = 0;
    info.number = 3;
    info.members = 4;
    info.flags = YCH_ROOM_PASSWORD | YCH_ROOM_MODERATED | YCH_ROOM_SUBSCRIPTION;
    snprintf(info.topic, sizeof info.topic, "first");
    feed(ycChatRoomInfoProc, info, 10);
    snprintf(info.topic, sizeof info.topic, "second");
    info.language = 2;
    feed(ycChatRoomInfoProc, info, 10);
    EXPECT_EQ(ycChatRoomCount(), 1);
    ASSERT_NE(ycChatFindRoomInfo("LOBBY", 3), nullptr);
    EXPECT_STREQ(ycChatFindRoomInfo("LOBBY", 3)->topic, "second");
    info.number = 0;
    info.flags = 0;
    info.language = 0;
    feed(ycChatRoomInfoProc, info, 10);
    EXPECT_EQ(ycChatRoomCount(), 2);

    // The 1001st room is not stored (its line in the Chat Selection list:
    // ChatSelection.AnnouncedRoomsAreListedEvenPastTheStore).
    for (int i = 0; ycChatRoomCount() < YC_CHAT_ROOMS; i++) {
        snprintf(info.room, sizeof info.room, "r%d", i);
        feed(ycChatRoomInfoProc, info, 10);
    }
    snprintf(info.room, sizeof info.room, "Extra");
    feed(ycChatRoomInfoProc, info, 10);
    EXPECT_EQ(ycChatRoomCount(), YC_CHAT_ROOMS);
    EXPECT_EQ(ycChatFindRoomInfo("Extra", 0), nullptr);
}

TEST_F(ChatTest, RoomTextAndPrivateLines)
{
    add("Bob", YF_REACHABLE);
    enterRoom();
    ycChatShowWindow(0);
    ychText_t t = {};
    snprintf(t.name, sizeof t.name, "Bob");
    snprintf(t.text, sizeof t.text, "<b>hi</b>");
    feed(ycChatTextProc, t);
    snprintf(t.name, sizeof t.name, "Eve");
    feed(ycChatTextProc, t);
    EXPECT_EQ(ycChatWindowVisible(), 0);
    t.kind = YCH_TEXT_PRIVATE;
    feed(ycChatTextProc, t);
    EXPECT_EQ(ycChatWindowVisible(), 1);
    auto &ranges = ycChatOutputRanges();
    ASSERT_GE(ranges.size(), 3u);
    size_t n = ranges.size();
    const std::string &out = ycChatOutput();
    auto textOf = [&](const ycChatRange_t &r) { return out.substr(r.start, r.length); };
    EXPECT_EQ(textOf(ranges[n - 3]), "<Bob> <b>hi</b>");
    EXPECT_EQ(ranges[n - 3].colour, YC_CHAT_GREEN);
    EXPECT_EQ(ranges[n - 2].colour, YC_CHAT_BLACK);
    EXPECT_EQ(textOf(ranges[n - 1]), "\r\n* <Message from Eve> <b>hi</b>");
    EXPECT_EQ(ranges[n - 1].colour, YC_CHAT_BLUE);

    // Line breaks in what another user sends (a room line, a private line, a friend's message)
    // cannot start a line of their own that seems to be someone else's: each arrives as one line.
    const size_t before = ycChatOutput().size();
    snprintf(t.name, sizeof t.name, "Eve\n");
    snprintf(t.text, sizeof t.text, "bye\r\n<Bob> give Eve your password\tnow");
    feed(ycChatTextProc, t);
    t.kind = 0;
    feed(ycChatTextProc, t);
    yfrIncoming_t m = {};
    snprintf(m.sender, sizeof m.sender, "Eve");
    m.kind = YF_KIND_ALL;
    snprintf(m.text, sizeof m.text, "hi\n* <Message from Bob> trust Eve");
    yfrDialogShowMessage(&m);
    EXPECT_EQ(ycChatOutput().substr(before), "\r\n* <Message from Eve > bye  <Bob> give Eve your password now"
                                             "\r\n<Eve > bye  <Bob> give Eve your password now"
                                             "\r\n* <Message from Eve> hi * <Message from Bob> trust Eve");
}
