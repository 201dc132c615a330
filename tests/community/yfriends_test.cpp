// Friends list and presence: start and end, the list answers, the state codes, statuses from
// friends and the greeting, the user's own position reports, away and idle, and the friends lock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "runtime/net/ycomm.h"
#include "tests/community/yftest_support.h"
#include "tests/peers/ypmsgformats.h"

namespace {

yfStatus_t StatusFrom(const char *sender, float x, float y, float z = 0)
{
    yfStatus_t s = {};
    strcpy(s.recipient, "Ann");
    strcpy(s.sender, sender);
    s.x = x, s.y = y, s.z = z;
    s.heading = 90, s.pitch = 5;
    s.avatar = 3, s.playMode = 5, s.sceneId = 7;
    return s;
}

ycChatMember_t InfoOf(const char *name)
{
    ycChatMember_t r[YF_INFO_MAX] = {};
    int n = yfGetFriendInfo(r, 1, nullptr);
    for (int i = 0; i < n; i++)
        if (strcmp(r[i].name, name) == 0)
            return r[i];
    ADD_FAILURE() << "no friend " << name;
    return ycChatMember_t{};
}

} // namespace

// The friends formats as the client registers them are those the loopback servers speak, in the
// order the module registers them.
TEST_F(FriendsTest, FormatsAreRegisteredAsTheServersSpeakThem)
{
    start();
    int n = 0, m = 0;
    const yfMsgFormat_t *ours = yfMsgFormatTable(&n);
    const ycMsgFormatEntry_t *theirs = ypCommunityFormatTable(&m);
    const int order[] = {16, 28, 30, 31, 33, 17, 29, 32, 34, 19, 20, 15, 35, 36};
    ASSERT_EQ(n, (int)(sizeof order / sizeof order[0]));
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(ours[i].id, order[i]);
        const char *want = nullptr;
        for (int j = 0; j < m; j++)
            if (theirs[j].id == ours[i].id)
                want = theirs[j].format;
        ASSERT_NE(want, nullptr) << ours[i].id;
        EXPECT_STREQ(ours[i].format, want) << ours[i].id;
        ymMsgFormat_t reg;
        ASSERT_EQ(ymGetMessageFormat(ours[i].id, &reg), 0) << ours[i].id;
        EXPECT_STREQ(reg.format, want);
    }
}

TEST_F(FriendsTest, InitAsksForTheListAndDestroyEndsOnce)
{
    // Without the peer listen channel friends stay off.
    ymClearChannel(23);
    EXPECT_EQ(yfInit(1001, 2001, "Ann"), YF_INACTIVE);
    EXPECT_TRUE(logged("yfInit: the peer listen channel is not open"));
    ymChannelLock();
    ymChannelEntry(23)->type = YM_CHANNEL_LISTENING;
    ymChannelUnlock();

    EXPECT_EQ(yfInit(1001, 2001, nullptr), YF_INACTIVE);
    EXPECT_EQ(yfDestroy(), 0);
    // An anonymous user asks for nothing and has no friends: no account, and a guest's account,
    // which the App Server numbers from the top bit up (a negative member id on the wire).
    for (uint32_t guest : {0u, 0x80000000u, 2147487890u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(guest);
        EXPECT_EQ(yfInit(guest, 0, "not assigned"), 0);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(yfActive(), 0);
        EXPECT_EQ(yfAddFriend(YF_ONLINE, "Bob", ""), YF_INACTIVE);
        EXPECT_EQ(yfDestroy(), 0);
    }

    // A member's own name is cut to 31 characters in the request.
    std::string longName(40, 'n');
    ASSERT_EQ(yfInit(1001, 2001, longName.c_str()), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 10);
    EXPECT_EQ(sent[0].priority, 1);
    EXPECT_EQ(sent[0].record, Rec().u32(1001).u32(2001).text(std::string(31, 'n').c_str(), 32).b);
    EXPECT_EQ(yfDestroy(), 0);
    EXPECT_EQ(yfDestroy(), YF_NOT_INIT);
}

// GOODBYE from yfDestroy ends only the session (bit 31) and goes only to friends with one.
TEST_F(FriendsTest, DestroySaysGoodbyeWithTheSessionBitToSessionsOnly)
{
    start();
    add("Bob", YF_REACHABLE, "10.0.0.2");
    add("Cy", YF_ONLINE, "10.0.0.3");
    add("Dee", 0, "");
    // A running send to Cy: its thread is asked to stop.
    ytThreadId_t t = ytCreateThread(
        [](void *) -> uint32_t {
            while (*ytGetThreadSignal() != YT_SIGNAL_STOP)
                std::this_thread::yield();
            return 0;
        },
        nullptr);
    ASSERT_NE(t, 0u);
    ASSERT_EQ(yfLock(), 0);
    yfFindFriend("Cy")->sendThread = t;
    yfUnlock();
    sent.clear();
    ASSERT_EQ(yfDestroy(), 0);
    EXPECT_EQ(ytJoinThread(t, 10000), 0);
    EXPECT_TRUE(logged("yfDestroy: shutting down send thread from Cy"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgId, YF_MSG_GOODBYE);
    EXPECT_EQ(sent[0].record, Rec().text("Bob", 32).text("Ann", 32).text("10.0.0.2", 24).u32(0x80000000u).b);
    EXPECT_EQ(yfIsFriend("Bob"), 0);
    EXPECT_EQ(yfAddFriend(0, "Bob", ""), YF_INACTIVE);
}

TEST_F(FriendsTest, ListAnswerForAKnownNameReplacesFlagsAndKeepsPosition)
{
    start();
    add("Bob", YF_REACHABLE | YF_USER_MUTES, "10.0.0.2");
    place("Bob", 100, 200, 30);
    sent.clear();
    // Name compared without case; an empty host keeps the one known.
    ASSERT_EQ(yfAddFriend(YF_ONLINE, "BOB", ""), 0);
    EXPECT_EQ(yfGetFriendFlags("Bob"), YF_ONLINE);
    ycChatMember_t r = InfoOf("Bob");
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 200);
    EXPECT_EQ(r.z, 30);
    char host[YF_HOST_LEN];
    ASSERT_EQ(yfGetFriendHost("Bob", host), 0);
    EXPECT_STREQ(host, "10.0.0.2");
    EXPECT_TRUE(sent.empty());

    // A new friend with a host hears the user's position; one without a host hears nothing.
    add("Cy", YF_ONLINE, "10.0.0.3");
    add("Dee", 0, "");
    ASSERT_EQ(sent.size(), 1u);
    yfStatus_t s = sent[0].as<yfStatus_t>();
    EXPECT_STREQ(s.recipient, "Cy");
    EXPECT_STREQ(s.sender, "Ann");
    EXPECT_STREQ(s.host, "10.0.0.3");
    EXPECT_EQ(s.code, 0u);
    EXPECT_EQ(yfGetFriendHost("Zed", host), YF_NOT_FRIEND);

    // Removal unlinks in the middle and at the tail; appending goes on after it.
    EXPECT_EQ(yfRemoveFriend("cy"), 0);
    EXPECT_EQ(yfRemoveFriend("Dee"), 0);
    EXPECT_EQ(yfRemoveFriend("Dee"), YF_NOT_FRIEND);
    add("Eve", 0, "");
    ycChatMember_t all[YF_INFO_MAX];
    ASSERT_EQ(yfGetFriendInfo(all, 1, nullptr), 2);
    EXPECT_STREQ(all[0].name, "Bob");
    EXPECT_STREQ(all[1].name, "Eve");
}

// Each state code moves its bits and nothing else.
TEST_F(FriendsTest, StateCodes)
{
    start();
    add("Bob", YF_REACHABLE, "10.0.0.2");
    const uint32_t all = YF_REACHABLE | YF_MUTES_USER | YF_USER_MUTES | YF_FOLLOWS_USER | YF_USER_FOLLOWS | YF_AWAY |
                         YF_IDLE | YF_RELATION | YF_LEADER_POS;
    struct {
        int code;
        uint32_t from, to;
    } rows[] = {
        {2, all, all & ~(YF_SESSION | YF_FOLLOWS_USER | YF_USER_FOLLOWS | YF_AWAY)},
        {3, 0, YF_USER_MUTES},         {5, all, all & ~YF_USER_MUTES},
        {4, 0, YF_MUTES_USER},         {6, all, all & ~YF_MUTES_USER},
        {7, 0, YF_USER_FOLLOWS},       {8, all, all & ~YF_USER_FOLLOWS},
        {9, 0, YF_FOLLOWS_USER},       {10, all, all & ~YF_FOLLOWS_USER},
        {11, all, all & ~(YF_REACHABLE | YF_FOLLOWS_USER | YF_USER_FOLLOWS)},
        {12, 0, YF_AWAY},              {13, all, all & ~YF_AWAY},
        {14, all, all & ~YF_IDLE},     {15, 0, YF_IDLE},
        {17, 0, YF_RELATION},          {18, all, all & ~YF_RELATION},
        {19, 0, YF_LEADER_POS},
        {16, all, all},                {0, all, all},          {99, 0, 0},
    };
    for (auto &r : rows) {
        ASSERT_EQ(yfAddFriend(r.from, "Bob", ""), 0);
        EXPECT_EQ(yfSetFriendState(r.code, "bob", nullptr, "gone fishing"), 0) << r.code;
        EXPECT_EQ(yfGetFriendFlags("Bob"), r.to) << r.code;
    }
    // A new follower is invited by the chat room the user is in; out of a room nobody is invited
    // (the invitation inside a room: ChatTest.FollowersAreToldAndInvited).
    sent.clear();
    EXPECT_EQ(yfSetFriendState(9, "BOB", nullptr, nullptr), 0);
    EXPECT_TRUE(sentOf(YF_MSG_LEADER).empty());
    EXPECT_NE(yfGetFriendFlags("Bob") & YF_FOLLOWS_USER, 0u);
    EXPECT_EQ(yfSetFriendState(12, "Bob", nullptr, "gone fishing"), 0);
    EXPECT_STREQ(InfoOf("Bob").text, "gone fishing");
    EXPECT_EQ(yfSetFriendState(13, "Bob", nullptr, nullptr), 0);
    EXPECT_STREQ(InfoOf("Bob").text, "");
    // Off line empties the host; on line needs one.
    char host[YF_HOST_LEN];
    ASSERT_EQ(yfAddFriend(YF_ONLINE, "Bob", "10.0.0.2"), 0);
    EXPECT_EQ(yfSetFriendState(11, "Bob", nullptr, nullptr), 0);
    ASSERT_EQ(yfGetFriendHost("Bob", host), 0);
    EXPECT_STREQ(host, "");
    sent.clear();
    EXPECT_EQ(yfSetFriendState(1, "Bob", "", nullptr), YF_BADARG);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(yfSetFriendState(1, "Zed", "10.0.0.9", nullptr), YF_NOT_FRIEND);
}

TEST_F(FriendsTest, StatusFromAFriendOffLineChangesNothing)
{
    start();
    add("Bob", 0, "");
    place("Bob", 1, 2, 3);
    sent.clear();
    yfStatus_t s = StatusFrom("Bob", 500, 600);
    EXPECT_EQ(yfUpdateFriendStatus(&s), YF_NOT_ONLINE);
    EXPECT_EQ(InfoOf("Bob").x, 1);
    EXPECT_EQ(yfGetFriendFlags("Bob"), 0u);
    EXPECT_TRUE(sent.empty());
    s = StatusFrom("Zed", 0, 0);
    EXPECT_EQ(yfUpdateFriendStatus(&s), YF_NOT_FRIEND);
}

// The first status of an on-line friend opens the session with a local HELLO; the HELLO handler's
// state code 1 then sends the user's status back, once.
TEST_F(FriendsTest, FirstStatusOpensTheSessionAndTheGreetingGoesBackOnce)
{
    start();
    add("Bob", YF_ONLINE, "10.0.0.2");
    sent.clear();
    yfStatus_t s = StatusFrom("Bob", 500, 600, 70);
    ASSERT_EQ(yfUpdateFriendStatus(&s), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 0);
    EXPECT_EQ(sent[0].msgId, YF_MSG_HELLO);
    EXPECT_EQ(sent[0].record, Rec().text("Ann", 32).text("Bob", 32).text("10.0.0.2", 24).b);
    EXPECT_EQ(yfGetFriendFlags("Bob"), YF_REACHABLE);
    ycChatMember_t r;
    ASSERT_EQ(yfGetFriendInfo(&r, 0, "Bob"), 1);
    EXPECT_EQ(r.x, 500);
    EXPECT_EQ(r.heading, 90);
    EXPECT_EQ(r.avatar, 3u);
    EXPECT_EQ(r.sceneId, 7u);

    ASSERT_EQ(yfSetFriendState(1, "Bob", "10.0.0.2", nullptr), 0);
    ASSERT_EQ(yfUpdateFriendStatus(&s), 0);
    auto statuses = sentOf(YF_MSG_STATUS);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_STREQ(statuses[0].as<yfStatus_t>().recipient, "Bob");
    EXPECT_EQ(statuses[0].as<yfStatus_t>().code, 0u);
    EXPECT_EQ(sentOf(YF_MSG_HELLO).size(), 1u);

    // While away the greeting carries the away status and text.
    ASSERT_EQ(yfSetAway(1, "at sea"), 0);
    sent.clear();
    ASSERT_EQ(yfSetFriendState(1, "Bob", "10.0.0.2", nullptr), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as<yfStatus_t>().code, 12u);
    EXPECT_STREQ(sent[0].as<yfStatus_t>().text, "at sea");
}

TEST_F(FriendsTest, StatusFromTheLeaderIsStoredAndFlagged)
{
    start();
    add("Bob", YF_REACHABLE | YF_USER_FOLLOWS | YF_LEADER_POS, "10.0.0.2");
    yfStatus_t s = StatusFrom("Bob", 5, 6);
    EXPECT_EQ(yfUpdateFriendStatus(&s), YF_FROM_LEADER);
    EXPECT_EQ(InfoOf("Bob").x, 5);
    EXPECT_EQ(yfGetFriendFlags("Bob") & YF_LEADER_POS, 0u);
}

TEST_F(FriendsTest, FriendInfoByNameAndForAll)
{
    start();
    add("Bob", YF_REACHABLE, "10.0.0.2");
    add("Cy", YF_REACHABLE, "10.0.0.3");   // no position yet
    add("Dee", YF_ONLINE, "10.0.0.4");
    place("Bob", 1, 2);
    place("Dee", 3, 4);
    ycChatMember_t r[YF_INFO_MAX];
    EXPECT_EQ(yfGetFriendInfo(r, 0, "Cy"), 0);
    EXPECT_EQ(yfGetFriendInfo(r, 0, "Dee"), 0);
    EXPECT_EQ(yfGetFriendInfo(r, 0, nullptr), 1);
    EXPECT_STREQ(r[0].name, "Bob");
    EXPECT_EQ(yfGetFriendInfo(r, 1, nullptr), 3);
    // A running receive shows in the flags of the record by name and in the flag query.
    ASSERT_EQ(yfLock(), 0);
    yfFindFriend("Bob")->receiveThread = 9;
    yfUnlock();
    ASSERT_EQ(yfGetFriendInfo(r, 0, "Bob"), 1);
    EXPECT_EQ(r[0].mode, YF_REACHABLE | YF_RECEIVING);
    EXPECT_EQ(yfGetFriendFlags("Bob"), YF_REACHABLE | YF_RECEIVING);
    ASSERT_EQ(yfLock(), 0);
    yfFindFriend("Bob")->receiveThread = 0;
    yfUnlock();
    // At most 20 records.
    for (int i = 0; i < 25; i++)
        add(("F" + std::to_string(i)).c_str(), 0, "");
    EXPECT_EQ(yfGetFriendInfo(r, 1, nullptr), YF_INFO_MAX);
}

// Own position reports: to every friend with a session, or with a limit to those strictly nearer
// than it in x and y; the first failed send ends the report.
TEST_F(FriendsTest, PositionReportsAndTheirLimit)
{
    start();
    add("AtLimit", YF_REACHABLE, "10.0.0.1");
    add("Inside", YF_REACHABLE, "10.0.0.2");
    add("Above", YF_REACHABLE, "10.0.0.3");
    add("NoSession", YF_ONLINE, "10.0.0.4");
    place("AtLimit", 1100, 2000);       // exactly 100 from the user
    place("Inside", 1000, 2099.5f);
    place("Above", 1000, 2000, 9000);  // far only in height
    place("NoSession", 1000, 2000);
    sent.clear();
    yfStatus_t own = StatusFrom("", 1000, 2000, 50);
    ASSERT_EQ(yfFriendPosition(&own, 100), 0);
    std::vector<std::string> to;
    for (const yfSent &s : sent)
        to.push_back(s.as<yfStatus_t>().recipient);
    EXPECT_EQ(to, (std::vector<std::string>{"Inside", "Above"}));
    yfStatus_t s = sent[0].as<yfStatus_t>();
    EXPECT_EQ(s.code, 0u);
    EXPECT_EQ(s.z, 50);
    EXPECT_EQ(s.heading, 90);
    EXPECT_EQ(s.sceneId, 7u);
    EXPECT_STREQ(s.sender, "Ann");

    sent.clear();
    ASSERT_EQ(yfFriendPosition(&own, 0), 0);
    EXPECT_EQ(sent.size(), 3u);

    sent.clear();
    failWith = -10;
    EXPECT_EQ(yfFriendPosition(&own, 0), -10);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(logged("yfFriendPosition: Send error"));
}

// Before the session's first own report the user has no place and no figure to tell: a friend
// listed or greeted then hears nothing, and the first report reaches it wherever it stands, once,
// with the real fields (while away: the away status). Each start of the session waits again.
TEST_F(FriendsTest, GreetingsWaitForTheFirstOwnReport)
{
    for (int away : {0, 1}) {
        SCOPED_TRACE(away);
        ASSERT_EQ(yfInit(1001, 2001, "Ann"), 0);
        if (away)
            ASSERT_EQ(yfSetAway(1, "at sea"), 0);
        sent.clear();
        add("Bob", YF_ONLINE, "10.0.0.2");   // the list answer of a friend on line
        add("Cy", YF_ONLINE, "10.0.0.3");
        place("Cy", 900000, 0);
        yfStatus_t s = StatusFrom("Cy", 900000, 0);
        ASSERT_EQ(yfUpdateFriendStatus(&s), 0);   // Cy greets first: the local HELLO
        ASSERT_EQ(yfSetFriendState(YF_ST_ONLINE, "Cy", "10.0.0.3", nullptr), 0);
        add("Dee", YF_ONLINE, "");   // no host: owed nothing
        add("Eve", YF_ONLINE, "10.0.0.5");
        ASSERT_EQ(yfSetFriendState(YF_ST_OFFLINE, "Eve", nullptr, nullptr), 0);   // gone again: owed nothing
        EXPECT_TRUE(sentOf(YF_MSG_STATUS).empty());

        yfStatus_t own = StatusFrom("", 1000, 2000, 50);
        ASSERT_EQ(yfFriendPosition(&own, 100), 0);   // Cy far beyond the limit all the same
        std::vector<std::string> to;
        for (const yfSent &m : sentOf(YF_MSG_STATUS)) {
            yfStatus_t st = m.as<yfStatus_t>();
            to.push_back(st.recipient);
            EXPECT_EQ(st.code, away ? (uint32_t)YF_ST_AWAY : (uint32_t)YF_ST_POSITION);
            EXPECT_EQ(st.x, 1000);
            EXPECT_EQ(st.avatar, 3u);
            EXPECT_EQ(st.sceneId, 7u);
        }
        EXPECT_EQ(to, (std::vector<std::string>{"Bob", "Cy"}));
        sent.clear();
        ASSERT_EQ(yfFriendPosition(&own, 100), 0);   // paid: Cy far, Bob without a session
        EXPECT_TRUE(sentOf(YF_MSG_STATUS).empty());
        ASSERT_EQ(yfDestroy(), 0);
    }
}

TEST_F(FriendsTest, AwayIdleAndGoToAnswer)
{
    start();
    add("Bob", YF_REACHABLE, "10.0.0.2");
    add("Cy", YF_ONLINE, "10.0.0.3");
    yfStatus_t own = StatusFrom("", 10, 20, 30);
    ASSERT_EQ(yfFriendPosition(&own, 0), 0);
    sent.clear();
    struct {
        const char *what;
        std::function<void()> act;
        uint32_t code;
        const char *text;
        int away;
    } rows[] = {
        {"away", [] { EXPECT_EQ(yfSetAway(1, "at sea"), 0); }, 12, "at sea", 1},
        {"back", [] { EXPECT_EQ(yfSetAway(0, "ignored"), 0); }, 13, "", 0},
        {"idle", [] { yfSendActiveState(0); }, 15, "", 0},
        {"active", [] { yfSendActiveState(1); }, 14, "", 0},
        {"go-to answer", [] { EXPECT_EQ(yfSendGoToAnswer("Bob"), 0); }, 20, "", 0},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        sent.clear();
        r.act();
        ASSERT_EQ(sent.size(), 1u);
        yfStatus_t s = sent[0].as<yfStatus_t>();
        EXPECT_STREQ(s.recipient, "Bob");
        EXPECT_EQ(s.code, r.code);
        EXPECT_STREQ(s.text, r.text);
        EXPECT_EQ(s.y, 20);
        EXPECT_EQ(yfIsAway(), r.away);
    }
    EXPECT_EQ(yfSendGoToAnswer("Cy"), YF_NOT_FRIEND);
    ASSERT_EQ(yfDestroy(), 0);
    sent.clear();
    yfSendActiveState(0);
    EXPECT_EQ(yfSetAway(1, "x"), YF_INACTIVE);
    EXPECT_TRUE(sent.empty());
}

TEST_F(FriendsTest, RelationQueries)
{
    start();
    add("Bob", YF_REACHABLE, "10.0.0.2");
    EXPECT_EQ(yfIsFriend("bOB"), 1);
    EXPECT_EQ(yfIsFriend("Zed"), 0);
    EXPECT_EQ(yfIsFriendOnLine("Bob"), 1);
    EXPECT_EQ(yfIsFollowing(), 0);
    EXPECT_EQ(yfIsLeading(), 0);
    ASSERT_EQ(yfSetFriendState(7, "Bob", nullptr, nullptr), 0);
    EXPECT_EQ(yfIsFollowing(), 1);
    ASSERT_EQ(yfSetFriendState(9, "Bob", nullptr, nullptr), 0);
    EXPECT_EQ(yfIsLeading(), 1);
    ASSERT_EQ(yfSetFriendState(11, "Bob", nullptr, nullptr), 0);
    EXPECT_EQ(yfIsFriendOnLine("Bob"), 0);
    // Gone off line, he neither leads nor follows the user.
    EXPECT_EQ(yfIsFollowing(), 0);
    EXPECT_EQ(yfIsLeading(), 0);
}

// With the friends lock held by another thread, operations give the lock's time-out and change
// nothing, and queries answer 0.
TEST_F(FriendsTest, LockHeldElsewhereGivesTheTimeOut)
{
    start();
    add("Bob", YF_REACHABLE, "10.0.0.2");
    sent.clear();
    std::atomic<int> stage{0};
    std::thread holder([&] {
        ytMutex_t m = ytCreateMutex(YF_MUTEX_ID);
        ASSERT_EQ(ytLockMutex(m, -1), 0);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        ytUnlockMutex(m);
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    yfStatus_t own = StatusFrom("", 1, 2);
    EXPECT_EQ(yfFriendPosition(&own, 0), YF_LOCK_TIMEOUT);
    EXPECT_TRUE(logged("yfFriendPosition: Unable to obtain mutex"));
    EXPECT_EQ(yfAddFriend(0, "Cy", ""), YF_LOCK_TIMEOUT);
    EXPECT_EQ(yfIsFriend("Bob"), 0);
    EXPECT_EQ(yfSendFriendMessage("hi", 0, "Bob"), YF_LOCK_TIMEOUT);
    EXPECT_TRUE(logged("yfSendFriendMessage: can't get mutex"));
    stage = 2;
    holder.join();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(yfIsFriend("Bob"), 1);
    EXPECT_EQ(yfIsFriend("Cy"), 0);
}
