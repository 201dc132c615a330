// The friends protocol against the loopback App Server: the client logs in as Bob through the
// message layer, and a scripted second user (Ann) logs in beside it. The records are checked as
// the server receives them (byte vectors) and as Ann gets them relayed; what the server sends the
// client is read from the receive queue and handed to the protocol as its handlers would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/kernel/plfile.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "tests/community/yftest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/peers/ypuser.h"

namespace {

struct Got {
    int channel, msgId;
    Bytes record;
};

class FriendsNetTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(yfStartLoopback(set, dir.path()));
        ASSERT_TRUE(waitFor(YM_MSG_OPENED));
        char host[16];
        int port = 0;
        ASSERT_EQ(ymOpenListenChannel(YC_LISTEN_CHANNEL, 2, 0, host, &port), YM_OK);
    }
    void TearDown() override
    {
        yfDestroy();
        yuDestroy();
        set.stop();
        ymskDestroy();
        MsgLayerTest::TearDown();
    }
    // Drains receive queue 0 until n records of that id have come (real time, at most 10 s: a
    // bound for a loaded machine).
    bool waitFor(int msgId, size_t n = 1)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            size_t have = 0;
            for (const Got &g : got)
                have += g.msgId == msgId;
            if (have >= n)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            int ch, id, len;
            int32_t w;
            void *rec;
            if (ymGetNextMessage(0, &ch, &w, &id, &rec, &len) == YM_DELIVERED) {
                got.push_back({ch, id, Bytes((uint8_t *)rec, (uint8_t *)rec + len)});
                free(rec);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // The records of that id received so far, taken out of the list.
    std::vector<Got> take(int msgId)
    {
        std::vector<Got> out, rest;
        for (Got &g : got)
            (g.msgId == msgId ? out : rest).push_back(g);
        got = rest;
        return out;
    }
    // Answers of the friend list, handed to the list as the answer's handler does.
    std::vector<std::string> addListAnswers(size_t n)
    {
        std::vector<std::string> names;
        EXPECT_TRUE(waitFor(YF_MSG_LIST_RESP, n));
        for (const Got &g : take(YF_MSG_LIST_RESP)) {
            yfFriendsListResp_t r;
            memcpy(&r, g.record.data(), sizeof r);
            EXPECT_EQ(yfAddFriend(r.flags, r.name, r.host), 0);
            names.push_back(r.name);
        }
        return names;
    }

    ypServerSet set;
    std::vector<Got> got;
};

TEST_F(FriendsNetTest, ListPresenceAndMessagesThroughTheAppServer)
{
    uint32_t member = 0, pers = 0, account = 0;
    ycPersonality_t p;
    ASSERT_EQ(yuLogin(&member, "bob", "bobpw", &pers, &account, 0, &p, nullptr), 0);
    ASSERT_EQ(member, 1002u);
    ASSERT_EQ(yfInit(member, pers, p.name), 0);
    ASSERT_TRUE(set.app->waitFor(16));
    EXPECT_EQ(set.app->framesOf(16)[0].record, Rec().u32(1002).u32(2011).text("Bob", 32).b);
    EXPECT_EQ(addListAnswers(2), (std::vector<std::string>{"Ann", "Cy"}));
    EXPECT_EQ(yfIsFriendOnLine("Ann"), 0);

    // Ann comes on line: the server's HELLO, whose handler greets her with the user's status.
    ypUser ann;
    ASSERT_EQ(ann.connect(set.app->port(), 5), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_TRUE(waitFor(YF_MSG_HELLO));
    Got hello = take(YF_MSG_HELLO)[0];
    EXPECT_EQ(hello.channel, YC_APP_CHANNEL);
    EXPECT_EQ(hello.record, Rec().text("Bob", 32).text("Ann", 32).text("127.0.0.1", 24).b);
    ASSERT_EQ(yfSetFriendState(YF_ST_ONLINE, "Ann", "127.0.0.1", nullptr), 0);
    // The greeting waits for the user's first report: the first status Ann gets carries the place
    // and figure reported.
    yfStatus_t own = {};
    own.x = 1234, own.y = 4321, own.avatar = 5;
    ASSERT_EQ(yfFriendPosition(&own, 0), 0);
    ypRec r(0);
    ASSERT_EQ(ann.expect(YF_MSG_STATUS, &r), 1);
    EXPECT_EQ(r.s(1), "Bob");
    EXPECT_EQ(r.u(3), 0u);
    EXPECT_EQ(r.f(4), 1234.0f);
    EXPECT_EQ(r.f(5), 4321.0f);
    EXPECT_EQ(r.u(9), 5u);

    // Her status moves her; an instant message reaches her as an ordinary one.
    ASSERT_EQ(ann.status("Bob", 0, 1500.0f, 2500.0f, 30.0f), 0);
    ASSERT_TRUE(waitFor(YF_MSG_STATUS));
    yfStatus_t st;
    memcpy(&st, take(YF_MSG_STATUS)[0].record.data(), sizeof st);
    EXPECT_EQ(yfUpdateFriendStatus(&st), 0);
    ycChatMember_t info;
    ASSERT_EQ(yfGetFriendInfo(&info, 0, "Ann"), 1);
    EXPECT_EQ(info.x, 1500.0f);
    ASSERT_EQ(yfSendFriendMessage("ahoy", YF_KIND_ALL, "Ann"), 0);
    ASSERT_EQ(ann.expect(YF_MSG_FRIEND, &r), 1);
    EXPECT_EQ(r.u(0), 0u);
    EXPECT_EQ(r.s(1), "Bob");
    EXPECT_EQ(r.s(7), "ahoy");
    ASSERT_TRUE(set.app->waitFor(YF_MSG_FRIEND));
    Bytes sent = set.app->framesOf(YF_MSG_FRIEND)[0].record;
    ASSERT_EQ(sent.size(), 648u);
    Rec want;
    want.u32(12).text("Bob", 32).text("Ann", 32).text("127.0.0.1", 24).text("", 24).u32(0).u32(rd32(&sent[120]));
    want.text("ahoy", 256).text("", 256).u32(0).u32(0).u32(0);
    EXPECT_EQ(sent, want.b);

    // A third friend by a friend-list change, answered with reason 17.
    ASSERT_EQ(yfMakeFriend("Captain"), 0);
    ASSERT_TRUE(set.app->waitFor(YF_MSG_LIST_CHANGE));
    EXPECT_EQ(set.app->framesOf(YF_MSG_LIST_CHANGE)[0].record,
              Rec().text("Captain", 32).text("Bob", 32).u32(1).u32(1002).u32(0).text("", 24).b);
    ASSERT_TRUE(waitFor(YF_MSG_LIST_RESP));
    EXPECT_EQ(rd32(&got.back().record[4]), 17u);
    addListAnswers(1);

    // Logging out of friends ends Ann's session only.
    ASSERT_EQ(yfDestroy(), 0);
    ASSERT_EQ(ann.expect(YF_MSG_GOODBYE, &r), 1);
    EXPECT_EQ(r.s(1), "Bob");
    ASSERT_TRUE(set.app->waitFor(YF_MSG_GOODBYE));
    EXPECT_EQ(set.app->framesOf(YF_MSG_GOODBYE)[0].record,
              Rec().text("Ann", 32).text("Bob", 32).text("127.0.0.1", 24).u32(0x80000000u).b);

    // Started again: the list of three, Ann on line with her host, who hears the user's position
    // once the user reports it in this session (the last session's place is not told).
    ASSERT_EQ(yfInit(member, pers, p.name), 0);
    EXPECT_EQ(addListAnswers(3), (std::vector<std::string>{"Ann", "Cy", "Captain"}));
    EXPECT_EQ(yfGetFriendFlags("Ann"), YF_ONLINE);
    own.x = 55, own.avatar = 6;
    ASSERT_EQ(yfFriendPosition(&own, 0), 0);
    ASSERT_EQ(ann.expect(YF_MSG_STATUS, &r), 1);
    EXPECT_EQ(r.s(1), "Bob");
    EXPECT_EQ(r.f(4), 55.0f);
    EXPECT_EQ(r.u(9), 6u);

    // Ann goes away: the server's GOODBYE without the session bit takes her off line.
    ann.disconnect();
    ASSERT_TRUE(waitFor(YF_MSG_GOODBYE));
    yfGoodbye_t bye;
    memcpy(&bye, take(YF_MSG_GOODBYE)[0].record.data(), sizeof bye);
    EXPECT_STREQ(bye.sender, "Ann");
    EXPECT_EQ(bye.flags, 0u);
    ASSERT_EQ(yfSetFriendState(YF_ST_OFFLINE, bye.sender, nullptr, nullptr), 0);
    EXPECT_EQ(yfIsFriendOnLine("Ann"), 0);
}

// A file offer and an acceptance as the App Server receives them, the offer relayed to Ann.
TEST_F(FriendsNetTest, FileOfferAndAcceptanceOnTheWire)
{
    uint32_t member = 0, pers = 0, account = 0;
    ycPersonality_t p;
    ASSERT_EQ(yuLogin(&member, "bob", "bobpw", &pers, &account, 0, &p, nullptr), 0);
    ASSERT_EQ(yfInit(member, pers, p.name), 0);
    addListAnswers(2);
    ypUser ann;
    ASSERT_EQ(ann.connect(set.app->port(), 5), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_TRUE(waitFor(YF_MSG_HELLO));
    ASSERT_EQ(yfSetFriendState(YF_ST_ONLINE, "Ann", "127.0.0.1", nullptr), 0);
    yfStatus_t own = {};
    ASSERT_EQ(yfFriendPosition(&own, 0), 0);   // the first report pays the greeting
    ypRec r(0);
    ASSERT_EQ(ann.expect(YF_MSG_STATUS, &r), 1);

    std::string path = dir.file("map.txt");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("seventeen bytes!!", fp);
    fclose(fp);
    int64_t size = 0, created = 0;
    ASSERT_EQ(plFileOfferInfo(path.c_str(), &size, &created), 0);
    ASSERT_EQ(yfOfferFile(path.c_str(), "Ann"), 0);
    ASSERT_EQ(ann.expect(YF_MSG_FRIEND, &r), 1);
    EXPECT_EQ(r.u(0), 5u);
    EXPECT_EQ(r.s(1), "Bob");
    EXPECT_EQ(r.s(8), path);
    ASSERT_TRUE(set.app->waitFor(YF_MSG_FRIEND));
    Rec want;
    want.u32(5).text("Bob", 32).text("Ann", 32).text("127.0.0.1", 24).text("", 24).u32(0).u32((uint32_t)created);
    want.text("", 256).text(path.c_str(), 256).u32(17).u32(0).u32(0);
    EXPECT_EQ(set.app->framesOf(YF_MSG_FRIEND)[0].record, want.b);
    EXPECT_EQ(yfPendingRequests("Ann"), YF_ASKED_FILE);

    ASSERT_EQ(yfSendFileAcceptance("/home/ann/a.txt", "Ann", "127.0.0.1", 4100), 0);
    ASSERT_TRUE(set.app->waitFor(YF_MSG_FRIEND, 2));
    Rec accept;
    accept.u32(6).text("Bob", 32).text("Ann", 32).text("127.0.0.1", 24).text("127.0.0.1", 24).u32(4100).u32(0);
    accept.text("", 256).text("/home/ann/a.txt", 256).u32(0).u32(0).u32(0);
    EXPECT_EQ(set.app->framesOf(YF_MSG_FRIEND)[1].record, accept.b);
}

} // namespace

// A guest (an anonymous account, numbered from the top bit up) asks the App Server for no friend
// list. The server refuses a list request that is not the logged-in member's own with one answer
// "no user of that name" (flags bit 20) for the name asked: a guest's, one before any login, one
// naming another member or personality; the member's own request gets the list.
TEST_F(FriendsNetTest, AGuestAsksForNoListAndTheServerRefusesAnyButTheMembersOwn)
{
    uint32_t member = 0, pers = 0, account = 0;
    ycPersonality_t p;
    ASSERT_EQ(yuLogin(&member, "", "", &pers, &account, 0, &p, nullptr), 0);
    ASSERT_GE(member, 0x80000000u);   // the anonymous account
    ASSERT_EQ(yfInit(member, pers, "not assigned"), 0);
    EXPECT_FALSE(set.app->waitFor(16, 1, 500));

    ypUser guest, ann;
    ASSERT_EQ(guest.connect(set.app->port(), 5), 0);
    ASSERT_EQ(ann.connect(set.app->port(), 5), 0);
    auto ask = [](ypUser &u, uint32_t id, uint32_t personality, const std::string &name) {
        EXPECT_EQ(u.send(16, ypRec(16).set(0, id).set(1, personality).sets(2, name)), 0);
        ypRec a(28);
        EXPECT_EQ(u.expect(28, &a), 1);
        return a;
    };
    auto refused = [](const ypRec &a, const std::string &name) {
        return a.u(0) == 0x00100000u && a.u(1) == 0 && a.s(2) == name && a.s(3).empty();
    };
    EXPECT_TRUE(refused(ask(ann, 1001, 2001, "Ann"), "Ann")) << "before any login";
    ASSERT_EQ(guest.login("", "", 0), 0);
    EXPECT_TRUE(refused(ask(guest, guest.member, 0, "not assigned"), "not assigned"));
    EXPECT_TRUE(refused(ask(guest, 2147487890u, 0, "not assigned"), "not assigned"));
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    EXPECT_TRUE(refused(ask(ann, 1002, 2011, "Bob"), "Bob"));
    EXPECT_TRUE(refused(ask(ann, 1001, 2011, "Ann"), "Ann"));
    EXPECT_TRUE(refused(ask(ann, 1001, 2001, "Bob"), "Bob"));
    // Her own: her friend Bob.
    ypRec a = ask(ann, 1001, 2001, "Ann");
    EXPECT_EQ(a.u(0) & 0x00100000u, 0u);
    EXPECT_EQ(a.s(2), "Bob");
}
