// Shared set-up of the chat tests (see ychtest_support.h).
#include "tests/community/ychtest_support.h"

#include "community/friends/yfractivate.h"
#include "community/friends/yfrwindow.h"
#include "platform/store/plstore.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"

// Replaces the chat transport with recorders, so a test drives the real chat code and reads back
// what it tried to send, open or close. Server answers never arrive by themselves: enterRoom and
// memberState build the records and feed them straight to the handlers. The recorders are plain
// functions, so their results and counters are static and outlive a test; SetUp has to reset them
// before each one.
std::vector<std::string> ChatTest::opened;
int ChatTest::closed, ChatTest::beeps, ChatTest::openResult, ChatTest::askAnswer, ChatTest::asked;
std::function<void()> ChatTest::duringOpen;

static int s_Send(int channel, int32_t, int priority, int msgId, const void *record)
{
    ymMsgFormat_t f;
    EXPECT_EQ(ymGetMessageFormat(msgId, &f), 0) << msgId;
    const uint8_t *p = (const uint8_t *)record;
    // Copies as many bytes as the registered format gives, so the record must be at least that
    // long and may go away after the call.
    FriendsTest::sent.push_back({channel, priority, msgId, Bytes(p, p + f.size)});
    return FriendsTest::failWith;
}

static int s_Open(int, const char *host, int port, int, uint32_t)
{
    ChatTest::opened.push_back(std::string(host) + ":" + std::to_string(port));
    if (ChatTest::duringOpen)
        ChatTest::duringOpen();
    // Read after the callback, so duringOpen can still change the outcome of this open.
    return ChatTest::openResult;
}

static int s_Close(int)
{
    ChatTest::closed++;
    return 0;
}

void ChatTest::SetUp()
{
    FriendsTest::SetUp();
    start();
    opened.clear();
    plStoreSetUserDir(dir.file("user").c_str());
    closed = beeps = openResult = asked = 0;
    askAnswer = 1;
    ychReset();
    ASSERT_EQ(ychInit(), 0);
    ychSetTransport(s_Send, s_Open, s_Close);
    ycCommState.memberId = 1001;
    ycCommState.personalityId = 2001;
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
    ycChatView_t v = {};
    v.beep = [] { beeps++; };
    v.askYesNo = [](const char *, const char *) {
        asked++;
        return askAnswer;
    };
    ycChatSetView(&v);
    ycChatResetRooms();
    ycChatSetEnterMsgs(0);
    ycChatWindowReset();
    ycChatWindowDestroy();
    ycChatInputSet("");
    // Last, so that nothing sent during set-up shows in a test's log.
    sent.clear();
}

void ChatTest::TearDown()
{
    // Leaves while the recorders are still installed, so the close of a joined room lands in
    // s_Close.
    ychLeave();
    duringOpen = nullptr;
    ychSetTransport(nullptr, nullptr, nullptr);
    ycChatSetView(nullptr);
    ycChatResetRooms();
    yfrWinClearSelection();
    yfrClearList();
    plStoreSetUserDir(nullptr);
    if (boxDouble)
        plWindowShutdown();
    memset(&ycCommState, 0, sizeof ycCommState);
    ychReset();
    FriendsTest::TearDown();
}

void ChatTest::enterRoom(const char *room, uint32_t number)
{
    ASSERT_EQ(ycChatJoinRoom(room, nullptr, nullptr, number), 0);
    ychServerResp_t reply = {};
    snprintf(reply.room, sizeof reply.room, "%s", room);
    snprintf(reply.address, sizeof reply.address, "127.0.0.1:7000");
    feed(ycChatServerRespProc, reply, 10);
    ycChatRoom_t joined = {};
    snprintf(joined.room, sizeof joined.room, "%s", room);
    snprintf(joined.description, sizeof joined.description, "Welcome");
    joined.number = number;
    feed(ycChatJoinRespProc, joined);
    ASSERT_EQ(ychInRoom(), 1);
    sent.clear();
}

void ChatTest::memberState(const char *name, uint32_t rank, uint32_t mode)
{
    ychMemberState_t s = {};
    snprintf(s.name, sizeof s.name, "%s", name);
    s.rank = rank;
    s.mode = mode;
    s.x = 1, s.y = 2, s.z = 3;
    feed(ycChatMemberStateProc, s);
}

std::vector<ychRoomCmd_t> ChatTest::roomCommands() const
{
    std::vector<ychRoomCmd_t> out;
    for (const yfSent &s : sentOf(14))
        out.push_back(s.as<ychRoomCmd_t>());
    return out;
}

void ChatTest::useBoxDouble()
{
    ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
    boxDouble = true;
    // The double's count is cumulative; errorBoxes subtracts this baseline.
    boxesBefore = plWindowDoubleMessageBoxes();
}

int ChatTest::errorBoxes() const
{
    return plWindowDoubleMessageBoxes() - boxesBefore;
}

std::string ChatTest::lastError() const
{
    const char *text = nullptr, *caption = nullptr;
    unsigned flags = 0;
    plWindowDoubleLastMessageBox(&text, &caption, &flags);
    EXPECT_STREQ(caption, "Room Transition Error");
    // A std::string cannot be built from null, so a missing text becomes an empty one.
    return text ? text : "";
}
