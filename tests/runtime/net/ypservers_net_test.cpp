// The loopback servers against the project's message layer: fixed byte vectors of one request and
// answer per family, both ways; logins through the client's request calls; friends, relays and
// presence between two users; chat rooms; leasing; publishing into the next update stream; the
// scripted second user's file transfer; the whole set and its time bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/kernel/plclock.h"
#include "runtime/net/ympacket.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/peers/ypuser.h"
#include "tests/runtime/net/ymtest_support.h"

namespace {

Bytes Hex(const std::string &hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((uint8_t)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const Bytes &b)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (uint8_t x : b)
        out += d[x >> 4], out += d[x & 15];
    return out;
}

Rec &F32(Rec &r, float v)
{
    return r.raw(&v, 4);
}

Rec &F64(Rec &r, double v)
{
    return r.raw(&v, 8);
}

// One record in memory, written field by field from the message tables, and its packed fields
// as the wire carries them (worked out by hand; `e` fields are DES with the all-zero key).
struct Vector {
    const char *name;
    int id;
    Bytes record;
    std::string wire;
};

Bytes ImageBlob()
{
    Rec r;
    r.raw("\x05\x00\x06" "1.gif", 8).raw("", 1).u32(3).raw("GIF", 3);
    return r.b;
}

const std::vector<Vector> &Vectors()
{
    static std::vector<Vector> v;
    if (!v.empty())
        return v;
    Rec login;
    login.u32(0).text("ann", 32).text("annpw", 32).u32(0).u32(1);
    v.push_back({"login request", 80, login.b,
                 "0000000093da6792b04b4c288ca64de9c1b123a78ca64de9c1b123a78ca64de9"
                 "c1b123a74753901475739e248ca64de9c1b123a78ca64de9c1b123a78ca64de9"
                 "c1b123a70000000001000000"});
    Rec reply;
    reply.u32(1001).u32(2001).u32(1).u32(0).u32(0).u32(0).u32(2);
    reply.u32(1).u32(2001).u32(3).u32(0).text("likes boats", 128).text("Ann", 32).text("", 64).text("ann@example.org", 64);
    v.push_back({"login reply", 79, reply.b,
                 "e9030000d1070000010000000000000201000000d10700000300000000000000"
                 "6c696b657320626f61747300416e6e0000616e6e406578616d706c652e6f7267"
                 "00"});
    Rec sent, relayed;
    sent.u32(12).text("Zed", 32).text("Bob", 32).text("127.0.0.1", 24).text("", 24).u32(0).u32(1000);
    sent.text("hi", 256).text("", 256).u32(0).u32(0).u32(0);
    relayed.u32(0).text("Ann", 32).text("Bob", 32).text("127.0.0.1", 24).text("", 24).u32(0).u32(1000);
    relayed.text("hi", 256).text("", 256).u32(0).u32(0).u32(0);
    v.push_back({"friend message sent", 33, sent.b,
                 "0c5a656400426f62003132372e302e302e31000000000000e803000068690000"
                 "000000000000000000000000"});
    v.push_back({"friend message relayed", 33, relayed.b,
                 "00416e6e00426f62003132372e302e302e31000000000000e803000068690000"
                 "000000000000000000000000"});
    Rec join, joined;
    join.text("Harbour", 32).text("Ann", 32).u32(2).u32(0).text("", 32).u32(1001).u32(2001);
    joined.u32(0).text("Harbour", 32).text("Boats and sails", 64).u32(2).u32(8);
    v.push_back({"chat join", 13, join.b, "486172626f757200416e6e00020000e9030000d1070000"});
    v.push_back({"chat join response", 23, joined.b, "00486172626f757200426f61747320616e64207361696c73000208"});
    Rec lease, leased;
    lease.u32(0).u32(1001).u32(2001).u32(0x20010100).u32(1).u32(128).text("Dock", 32);
    F32(F32(F32(lease, 0), 0), 0).u32(1).u32(25).u32(1);
    leased.u32(0).u32(0x20010100).u32(0).u32(25).u32(1).u32(0);
    v.push_back({"lease parcel", 113, lease.b,
                 "0000e9030000d1070000000101200100000080000000446f636b000000000000"
                 "00000000000000010000001900000001"});
    v.push_back({"lease result", 114, leased.b, "00000001012000000000190000000100000000"});
    Rec packet, stored;
    Bytes blob = ImageBlob();
    packet.u32(7).u32(1001).u32(2001).u32(0x20010040).u32(1).u32(0).u32(0).text("gif", 8).u32(1).u32(16);
    packet.u32(1).u32(1).u32(16).raw(blob.data(), blob.size());
    packet.b.resize(packet.b.size() + 10000 - blob.size(), 0);
    stored.u32(7).u32(1).u32(1);
    v.push_back({"publish packet", 134, packet.b,
                 "0700e9030000d107000040000120010000006769660001000000100000000100"
                 "01001000050006312e6769660003000000474946"});
    v.push_back({"blob stored", 135, stored.b, "07000100000001000000"});
    Rec locate, located;
    locate.text("http://www.example.org/", 256).u32(5).u32(9);
    F64(F64(F64(located, 600000.0), 700000.0), 120.0).u32(5).u32(0).u32(9);
    v.push_back({"locate URL", 169, locate.b, "687474703a2f2f7777772e6578616d706c652e6f72672f000500000009000000"});
    v.push_back({"located URL", 170, located.b,
                 "00000000804f224100000000c05c25410000000000005e400500000000000000"
                 "09000000"});
    return v;
}

const Vector &V(const char *name)
{
    for (const Vector &v : Vectors())
        if (strcmp(v.name, name) == 0)
            return v;
    static Vector none;
    ADD_FAILURE() << "no vector " << name;
    return none;
}

class ServersTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_EQ(ypRegisterFormats(), 0);
    }
    void TearDown() override
    {
        set.stop();
        ymskDestroy();
        MsgLayerTest::TearDown();
    }
    void startSet(int boundMs = 60000)
    {
        ypServerOptions o;
        o.world = ypWorldFixturePath();
        o.folder = dir.path();
        o.pages = std::filesystem::path(o.world).parent_path().string() + "/pages";
        o.boundMs = boundMs;
        std::string error;
        ASSERT_EQ(set.start(o, &error), 0) << error;
    }
    // The client's App Server channel to the set's App Server, with the request calls ready.
    void openAppChannel()
    {
        ASSERT_EQ(yuInit(), 0);
        ASSERT_EQ(ymOpenChannelToPeer(YU_CHANNEL, "127.0.0.1", set.app->port(), 0, YM_FLAG_CLIENT), YM_OK);
        bool opened = false;
        for (int i = 0; i < 5000 && !opened; i++) {
            int ch, id, len;
            int32_t w;
            void *rec;
            if (ymGetNextMessage(0, &ch, &w, &id, &rec, &len) == YM_DELIVERED) {
                free(rec);
                opened = id == YM_MSG_OPENED;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(opened);
    }
    // A user logged in on the App Server of the set.
    void logIn(ypUser &u, const char *login, const char *password)
    {
        ASSERT_EQ(u.connect(set.app->port(), 5), 0);
        ASSERT_EQ(u.login(login, password), 0);
    }
    ypServerSet set;
};

TEST_F(ServersTest, FixedByteVectorsPackAndUnpackBothWays)
{
    for (const Vector &v : Vectors()) {
        SCOPED_TRACE(v.name);
        Bytes wire = Hex(v.wire);
        // Record to wire.
        uint8_t *frame = nullptr;
        int len = 0;
        ASSERT_EQ(ympkPackMessage(0, YM_CIPHER_MEMCOPY, v.id, v.record.data(), &frame, &len, 1), 0);
        ASSERT_EQ((uint32_t)len, YMPK_FRAME_BOUND(wire.size()));
        Bytes packed(frame + YMPK_HEADER_LEN, frame + YMPK_HEADER_LEN + wire.size());
        Bytes padding(frame + YMPK_HEADER_LEN + wire.size(), frame + len);
        free(frame);
        EXPECT_EQ(ToHex(packed), v.wire);
        EXPECT_EQ(padding, Bytes(padding.size(), 0));
        // Wire to record.
        void *rec = nullptr;
        int recLen = 0;
        ASSERT_EQ(s_ympkUnPackData(v.id, wire.data(), (int)wire.size(), &rec, &recLen), 0);
        EXPECT_EQ(Bytes((uint8_t *)rec, (uint8_t *)rec + recLen), v.record);
        free(rec);
        // The servers' record helper lays the record out the same way.
        EXPECT_TRUE(ypRec(v.id, v.record).ok());
    }
}

TEST_F(ServersTest, ServersAnswerWithTheFixedVectors)
{
    startSet();
    ypUser ann, bob;
    ASSERT_EQ(ann.connect(set.app->port(), 5), 0);
    ASSERT_EQ(ann.send(80, ypRec(80, V("login request").record)), 0);
    ypRec got(0);
    ASSERT_EQ(ann.expect(79, &got), 1);
    EXPECT_EQ(got.bytes(), V("login reply").record);
    logIn(bob, "bob", "bobpw");

    ASSERT_EQ(ann.send(33, ypRec(33, V("friend message sent").record)), 0);
    ASSERT_EQ(bob.expect(33, &got), 1);
    EXPECT_EQ(got.bytes(), V("friend message relayed").record);

    ASSERT_EQ(ann.connectChat(set.chat->port(), 6), 0);
    ASSERT_EQ(ann.chatSend(13, ypRec(13, V("chat join").record)), 0);
    ASSERT_EQ(ann.chatExpect(23, &got), 1);
    EXPECT_EQ(got.bytes(), V("chat join response").record);

    const char *pairs[][2] = {{"lease parcel", "lease result"}, {"publish packet", "blob stored"}, {"locate URL", "located URL"}};
    for (auto &p : pairs) {
        SCOPED_TRACE(p[0]);
        const Vector &req = V(p[0]), &ans = V(p[1]);
        ASSERT_EQ(ann.send(req.id, ypRec(req.id, req.record)), 0);
        ASSERT_EQ(ann.expect(ans.id, &got), 1);
        EXPECT_EQ(got.bytes(), ans.record);
    }
}

// The client's own login call against the App Server: a member, a guest with a new anonymous
// account and again with it, a bad password, and the time-out of a login the server never answers.
TEST_F(ServersTest, LoginsThroughTheClientRequests)
{
    startSet();
    openAppChannel();

    uint32_t member = 0, pers = 0, account = 0;
    ycPersonality_t p;
    EXPECT_EQ(yuLogin(&member, "ann", "annpw", &pers, &account, 2, &p, nullptr), 0);
    EXPECT_EQ(member, 1001u);
    EXPECT_EQ(pers, 2002u);   // profile 2 asked for
    EXPECT_STREQ(p.name, "Captain");
    EXPECT_TRUE(set.app->isLoggedIn("Captain", 1001, 2002));
    EXPECT_EQ(yuLogout(1001, 2002), 0);
    EXPECT_FALSE(set.app->isLoggedIn("Captain", 1001, 2002));

    member = 0;
    EXPECT_EQ(yuLogin(&member, "", "", &pers, &account, 0, &p, nullptr), 0);
    uint32_t anon = member;
    EXPECT_NE(anon, 0u);
    member = anon;
    EXPECT_EQ(yuLogin(&member, "", "", &pers, &account, 0, &p, nullptr), 0);
    EXPECT_EQ(member, anon);

    member = 0;
    EXPECT_EQ(yuLogin(&member, "ann", "wrong", &pers, &account, 0, &p, nullptr), 256 - 82);

    // Usage reports get no answer: the version answer is the next thing that arrives.
    Rec usage;
    usage.u32(1).u32(2).u32(3).u32(anon);
    ASSERT_EQ(ymSendChannel(YU_CHANNEL, 0, 0, 108, usage.b.data()), YM_OK);
    Rec version;
    version.u32(5).text("W32_CLIENT", 16);
    ASSERT_EQ(ymSendChannel(YU_CHANNEL, 0, 0, 40, version.b.data()), YM_OK);
    int id = 0;
    for (int i = 0; i < 5000 && id == 0; i++) {
        int ch, len;
        int32_t w;
        void *rec;
        if (ymGetNextMessage(0, &ch, &w, &id, &rec, &len) == YM_DELIVERED) {
            EXPECT_EQ(ypRec(41, Bytes((uint8_t *)rec, (uint8_t *)rec + len)).i(1), 0);   // no update
            free(rec);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(id, 41);
    EXPECT_EQ(set.app->framesOf(108).size(), 1u);

    set.app->noReply(80);
    {
        ManualClock clock;
        std::atomic<int> result{99};
        std::thread t([&] { result = yuLogin(&member, "ann", "annpw", &pers, &account, 0, &p, nullptr); });
        ASSERT_TRUE(clock.waitForWaiters(1));
        clock.advance(YU_WAIT_S * 1000);
        t.join();
        EXPECT_EQ(result.load() - 256, YU_TIMEOUT);
    }
    yuDestroy();
}

// Personalities, passwords, account and card through the client's own request calls, as the
// logged-in member of the connection.
TEST_F(ServersTest, AccountsAndPersonalitiesThroughTheClientRequests)
{
    startSet();
    openAppChannel();
    uint32_t member = 0, pers = 0, account = 0;
    ycPersonality_t p, list[5];
    ASSERT_EQ(yuLogin(&member, "ann", "annpw", &pers, &account, 0, &p, nullptr), 0);

    uint32_t count = 0;
    ASSERT_EQ(yuGetPersonalities(member, pers, &count, list), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(list[1].name, "Captain");
    ycPersonality_t np;
    memset(&np, 0, sizeof np);
    strcpy(np.name, "Bob");
    char suggested[32] = "";
    EXPECT_EQ(yuCreatePersonality(member, pers, 0, np, suggested), -36);
    EXPECT_STREQ(suggested, "Bob2");
    strcpy(np.name, "Skipper");
    np.avatar = 7;
    EXPECT_EQ(yuCreatePersonality(member, pers, 0, np, suggested), 0);
    ASSERT_EQ(yuGetPersonalities(member, pers, &count, list), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[2].profile, 3u);
    EXPECT_EQ(list[2].avatar, 7u);
    ASSERT_EQ(yuSwitchPersonality(member, pers, 3, &p), 0);
    EXPECT_STREQ(p.name, "Skipper");
    EXPECT_TRUE(set.app->isLoggedIn("Skipper", member, p.word2));
    EXPECT_EQ(yuDeletePersonality(member, p.word2, 3), -99);   // the current one
    EXPECT_EQ(yuDeletePersonality(member, p.word2, 2), 0);
    EXPECT_EQ(yuDeletePersonality(member, p.word2, 2), -98);

    EXPECT_EQ(yuChangePassword(member, pers, "wrong", "newpw"), -91);
    EXPECT_EQ(yuChangePassword(member, pers, "annpw", "newpw"), 0);
    EXPECT_EQ(yuVerifySecurityPassword(member, pers, "annsec"), 0);
    EXPECT_EQ(yuVerifySecurityPassword(member, pers, "nope"), -88);
    EXPECT_EQ(yuChangeSecurityPassword(member, pers, "annsec", "sec2"), 0);

    ycAccountInfo_t a;
    ASSERT_EQ(yuGetAccountInfo(member, pers, &a), 0);
    EXPECT_STREQ(a.email, "ann@example.org");
    strcpy(a.firstName, "Ann"), strcpy(a.lastName, "Lee"), strcpy(a.street1, "1 Quay"), strcpy(a.city, "Port");
    strcpy(a.state, "ME"), strcpy(a.zip, "04101"), strcpy(a.region2, "none"), strcpy(a.country, "USA");
    strcpy(a.phone, "H2075550100");
    EXPECT_EQ(yuSetAccountInfo(member, pers, "annsec", &a), -87);
    EXPECT_EQ(yuSetAccountInfo(member, pers, "sec2", &a), 0);
    EXPECT_EQ(yuUpgradeAccount(member, pers, "sec2", "VISA", "4111111111111111", "19991", &a), -63);
    EXPECT_EQ(yuUpgradeAccount(member, pers, "sec2", "VISA", "4111111111111111", "202712", &a), 0);
    EXPECT_EQ(yuSetCreditCard(member, pers, "sec2", "AMEX", "37828224631", "202801", &a), 0);
    ycAccountInfo_t back;
    ASSERT_EQ(yuGetAccountInfo(member, pers, &back), 0);
    EXPECT_STREQ(back.city, "Port");
    EXPECT_EQ(log().find("4111111111111111"), std::string::npos);

    // Every call acts on the member logged in on this connection, whatever member id it names.
    ASSERT_EQ(yuLogout(member, p.word2), 0);
    EXPECT_EQ(yuGetAccountInfo(1002, 2011, &back), -85);
    yuDestroy();
}

TEST_F(ServersTest, FriendsPresenceAndRelaysByName)
{
    startSet();
    ypUser ann, bob, cy;
    logIn(bob, "bob", "bobpw");
    logIn(ann, "ann", "annpw");
    ypRec got(0);
    ASSERT_EQ(bob.expect(30, &got), 1);   // Ann came on line
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(got.s(1), "Ann");

    ASSERT_EQ(ann.send(16, ypRec(16).set(0, 1001).set(1, 2001).sets(2, "Ann")), 0);
    ASSERT_EQ(ann.expect(28, &got), 1);
    EXPECT_EQ(got.s(2), "Bob");
    EXPECT_EQ(got.u(0) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(got.u(1), 0u);

    // Friend-list changes: a known name, and one nobody has.
    struct {
        const char *name;
        uint32_t flags;
    } adds[] = {{"cy", 0}, {"Nobody", 0x00100000u}};
    for (auto &a : adds) {
        SCOPED_TRACE(a.name);
        ASSERT_EQ(ann.send(17, ypRec(17).sets(0, a.name).sets(1, "Ann").set(2, 1).set(3, 1001)), 0);
        ASSERT_EQ(ann.expect(28, &got), 1);
        EXPECT_EQ(got.u(1), 17u);
        EXPECT_EQ(got.u(0), a.flags);
    }

    // An instant message by name, and a status whose sender names a third user.
    ASSERT_EQ(ann.message("bob", 12, "ahoy"), 0);
    ASSERT_EQ(bob.expect(33, &got), 1);
    EXPECT_EQ(got.u(0), 0u);
    EXPECT_EQ(got.s(1), "Ann");
    EXPECT_EQ(got.s(7), "ahoy");
    ASSERT_EQ(ann.send(32, ypRec(32).sets(0, "Bob").sets(1, "Cy").set(3, 12).setf(4, 5.5f).sets(11, "out")), 0);
    ASSERT_EQ(bob.expect(32, &got), 1);
    EXPECT_EQ(got.s(1), "Ann");
    EXPECT_EQ(got.f(4), 5.5f);
    ASSERT_EQ(bob.leader("Ann", 3, "http://boats.example.org/"), 0);
    ASSERT_EQ(ann.expect(34, &got), 1);
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(got.s(5), "http://boats.example.org/");

    // Messages to a user off line wait for the next login.
    ASSERT_EQ(ann.message("Cy", 2, "see you"), 0);
    ASSERT_TRUE(set.app->waitFor(33, 2));
    logIn(cy, "cy", "cypw");
    ASSERT_EQ(cy.expect(29, &got), 1);
    EXPECT_EQ(got.s(0), "Ann");
    EXPECT_EQ(got.s(2), "see you");

    // The calling card of a user.
    ASSERT_EQ(bob.send(15, ypRec(15).sets(0, "Ann")), 0);
    ASSERT_EQ(bob.expect(35, &got), 1);
    EXPECT_EQ(got.s(5), "Ann");
    EXPECT_EQ(got.s(4), "likes boats");

    // A record from a connection that never logged in is not relayed.
    ypUser stranger;
    ASSERT_EQ(stranger.connect(set.app->port(), 5), 0);
    stranger.name = "Ann";
    ASSERT_EQ(stranger.message("Bob", 12, "fake"), 0);
    ASSERT_TRUE(set.app->waitFor(33, 3));

    // Going off line: friends on line hear GOODBYE.
    ann.disconnect();
    ASSERT_EQ(bob.expect(31, &got), 1);
    EXPECT_EQ(got.s(1), "Ann");
    EXPECT_EQ(got.u(3), 0u);
    EXPECT_EQ(bob.expect(33, &got, 0), 0);   // the stranger's message, handled before, never came
}

// A friend added while on line shows off line (so the adder's client offers friendship) until they
// add the adder back; then both see each other on line at once.
TEST_F(ServersTest, AFriendAddedIsOffLineUntilAddedBack)
{
    startSet();
    ypUser ann, cy;
    logIn(ann, "ann", "annpw");
    logIn(cy, "cy", "cypw");
    ypRec got(0);
    ASSERT_EQ(ann.send(17, ypRec(17).sets(0, "cy").sets(1, "Ann").set(2, 1).set(3, 1001)), 0);
    ASSERT_EQ(ann.expect(28, &got), 1);
    EXPECT_EQ(got.s(2), "Cy");
    EXPECT_EQ(got.u(0), 0u);
    EXPECT_EQ(cy.expect(30, &got, 300), 0);

    ASSERT_EQ(cy.send(17, ypRec(17).sets(0, "Ann").sets(1, "Cy").set(2, 1).set(3, 1003)), 0);
    ASSERT_EQ(cy.expect(28, &got), 1);
    EXPECT_EQ(got.s(2), "Ann");
    EXPECT_EQ(got.u(0) & 0x80000000u, 0x80000000u);
    ASSERT_EQ(ann.expect(30, &got), 1);
    EXPECT_EQ(got.s(0), "Ann");
    EXPECT_EQ(got.s(1), "Cy");

    // Friends both ways now: a change again answers on line.
    ASSERT_EQ(ann.send(17, ypRec(17).sets(0, "cy").sets(1, "Ann").set(2, 1).set(3, 1001)), 0);
    ASSERT_EQ(ann.expect(28, &got), 1);
    EXPECT_EQ(got.u(0) & 0x80000000u, 0x80000000u);
}

TEST_F(ServersTest, ChatRoomJoinMembersTextAndLeave)
{
    startSet();
    ypUser ann, bob, cy;
    logIn(ann, "ann", "annpw");
    logIn(bob, "bob", "bobpw");
    ypRec got(0);
    ASSERT_EQ(ann.send(11, ypRec(11).sets(0, "Harbour")), 0);
    ASSERT_EQ(ann.expect(12, &got), 1);
    EXPECT_EQ(got.u(0), 0u);
    EXPECT_EQ(got.s(2), set.chat->address());

    ASSERT_EQ(ann.joinChat(set.chat->port(), 6, "Harbour"), 0);
    ASSERT_EQ(ann.chatExpect(22, &got), 1);
    EXPECT_EQ(got.u(0), 12u);
    EXPECT_EQ(got.s(7), "Boats and sails");
    ASSERT_EQ(ann.chatExpect(25, &got), 1);
    EXPECT_EQ(got.s(1), "Ann");
    // The first in the room learns that it is the room's owner.
    ASSERT_EQ(ann.chatExpect(24, &got), 1);
    EXPECT_EQ(got.s(0), "Ann");
    EXPECT_EQ(got.u(1), 20u);
    ASSERT_EQ(ann.chatSend(24, ypRec(24).sets(0, "Somebody").set(1, 20).setf(3, 1.0f).setf(4, 2.0f)), 0);

    ASSERT_EQ(bob.joinChat(set.chat->port(), 6, "Harbour"), 0);
    ASSERT_EQ(bob.chatExpect(22, &got), 1);
    ASSERT_EQ(ann.chatExpect(25, &got), 1);
    EXPECT_EQ(got.s(1), "Bob");
    ASSERT_EQ(bob.chatExpect(24, &got), 1);   // his own, as an ordinary member
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(got.u(1), 5u);
    ASSERT_EQ(bob.chatExpect(24, &got), 1);   // Ann's state, under her joined name and the server's rank
    EXPECT_EQ(got.s(0), "Ann");
    EXPECT_EQ(got.u(1), 20u);
    EXPECT_EQ(got.f(4), 2.0f);
    ASSERT_EQ(bob.chatSend(24, ypRec(24).sets(0, "Bob").setf(3, 7.0f)), 0);
    ASSERT_EQ(ann.chatExpect(24, &got), 1);
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(got.u(1), 5u);
    EXPECT_EQ(set.chat->members("Harbour"), (std::vector<std::string>{"Ann", "Bob"}));

    ASSERT_EQ(ann.send(10, ypRec(10).sets(0, "Ann")), 0);
    bool seen = false;
    for (int i = 0; i < 3 && !seen; i++) {
        ASSERT_EQ(ann.expect(22, &got), 1);
        seen = got.s(5) == "Harbour";
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(got.u(2), 2u);

    // A room line reaches every member, its speaker too.
    ASSERT_EQ(ann.chatSend(27, ypRec(27).sets(2, "hello room")), 0);
    for (ypUser *u : {&bob, &ann}) {
        ASSERT_EQ(u->chatExpect(27, &got), 1);
        EXPECT_EQ(got.u(0), 0u);
        EXPECT_EQ(got.s(1), "Ann");
        EXPECT_EQ(got.s(2), "hello room");
    }
    ASSERT_EQ(bob.chatSend(27, ypRec(27).sets(1, "ann").sets(2, "psst")), 0);
    ASSERT_EQ(ann.chatExpect(27, &got), 1);
    EXPECT_EQ(got.u(0), 2u);
    EXPECT_EQ(got.s(1), "Bob");

    // An ordinary member's topic is refused; the operator's reaches every member.
    // Bob's line after his topic: once it is heard his topic was handled.
    ASSERT_EQ(bob.chatSend(14, ypRec(14).set(0, 3).sets(4, "High tide")), 0);
    ASSERT_EQ(bob.chatSend(27, ypRec(27).sets(2, "tide?")), 0);
    for (ypUser *u : {&bob, &ann})
        ASSERT_EQ(u->chatExpect(27, &got), 1);
    ASSERT_EQ(ann.chatSend(14, ypRec(14).set(0, 3).sets(4, "Low tide")), 0);
    for (ypUser *u : {&bob, &ann}) {
        ASSERT_EQ(u->chatExpect(22, &got), 1);
        EXPECT_EQ(got.u(0), 12u);
        EXPECT_EQ(got.s(7), "Low tide");
    }

    // A join under a name that is not logged in with those ids is refused.
    ASSERT_EQ(cy.connectChat(set.chat->port(), 6), 0);
    ASSERT_EQ(cy.chatSend(13, ypRec(13).sets(0, "Harbour").sets(1, "Cy").set(5, 1003).set(6, 2021)), 0);
    ASSERT_EQ(cy.chatExpect(23, &got), 1);
    EXPECT_EQ(got.u(0), 6u);

    // A ping on route 1 reaches the member it names, under the real sender's name.
    ASSERT_EQ(bob.chatSend(18, ypRec(18).set(0, 55).set(1, 1).sets(2, "Cy").sets(3, "Ann")), 0);
    ASSERT_EQ(ann.chatExpect(18, &got), 1);
    EXPECT_EQ(got.s(2), "Bob");
    EXPECT_EQ(got.u(0), 55u);

    bob.leaveChat();
    ASSERT_EQ(ann.chatExpect(26, &got), 1);
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(set.chat->members("Harbour"), (std::vector<std::string>{"Ann"}));

    // Only an operator kicks: Bob, back as an ordinary member, cannot; Ann can. Bob hears that he
    // left and his chat connection ends (his client leaves the room only then); Ann hears him leave.
    ASSERT_EQ(bob.joinChat(set.chat->port(), 6, "Harbour"), 0);
    ASSERT_EQ(ann.chatExpect(25, &got), 1);
    ASSERT_EQ(bob.chatSend(14, ypRec(14).set(0, 5).sets(4, "Ann")), 0);
    ASSERT_EQ(ann.chatSend(14, ypRec(14).set(0, 5).sets(4, "Bob")), 0);
    ASSERT_EQ(bob.chatExpect(26, &got), 1);
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(bob.chatExpect(27, &got, 2000), -1) << "the kicked member's chat connection stayed open";
    ASSERT_EQ(ann.chatExpect(26, &got), 1);
    EXPECT_EQ(got.s(0), "Bob");
    EXPECT_EQ(set.chat->members("Harbour"), (std::vector<std::string>{"Ann"}));

    // Banned, and in a room its operator closes, a member is put out the same way; closing the room
    // puts out the operator too.
    bob.leaveChat();
    ASSERT_EQ(bob.joinChat(set.chat->port(), 6, "Harbour"), 0);
    ASSERT_EQ(ann.chatExpect(25, &got), 1);
    ASSERT_EQ(ann.chatSend(14, ypRec(14).set(0, 4).set(1, 1).set(2, 1).sets(4, "Bob")), 0);
    ASSERT_EQ(bob.chatExpect(26, &got), 1);
    EXPECT_EQ(bob.chatExpect(27, &got, 2000), -1) << "the banned member's chat connection stayed open";
    bob.leaveChat();
    cy.leaveChat();
    logIn(cy, "cy", "cypw");
    ASSERT_EQ(cy.joinChat(set.chat->port(), 6, "Harbour"), 0);
    ASSERT_EQ(ann.chatSend(14, ypRec(14).set(0, 7)), 0);
    for (ypUser *u : {&ann, &cy}) {
        ASSERT_EQ(u->chatExpect(26, &got), 1);
        EXPECT_EQ(u->chatExpect(27, &got, 2000), -1) << "a member of the closed room kept its chat connection";
    }
    EXPECT_EQ(set.chat->memberCount("Harbour"), 0);
}

TEST_F(ServersTest, LeasingAUnitAndItsPush)
{
    startSet();
    ypUser ann, bob, guest;
    logIn(ann, "ann", "annpw");
    logIn(bob, "bob", "bobpw");
    ypRec got(0);
    ASSERT_EQ(ann.send(115, ypRec(115).set(1, 1001).set(2, 2001)), 0);
    ASSERT_EQ(ann.expect(116, &got), 1);
    EXPECT_GT(got.i(1), 0);
    ASSERT_EQ(ann.send(109, ypRec(109).set(1, 0x20010000).set(2, 1)), 0);
    ASSERT_EQ(ann.expect(110, &got), 1);
    EXPECT_EQ(got.u(1), 0x20010000u);
    EXPECT_EQ(got.u(2), 1u);
    EXPECT_EQ(got.u(6 + 5), 0x2000u);
    EXPECT_EQ(got.u(6 + 6), 0x4000u);
    EXPECT_EQ(got.u(6 + 7), 0u);
    ASSERT_EQ(ann.send(111, ypRec(111).set(2, 0x20010000).set(3, 0x200101c0)), 0);
    ASSERT_EQ(ann.expect(112, &got), 1);
    EXPECT_EQ(got.i(1), 25);

    Rec lease;
    ypRec q(113);
    q.set(1, 1001).set(2, 2001).set(3, 0x200101c0).set(4, 1).set(5, 128).sets(6, "Quay").set(11, 25).set(12, 1);
    ASSERT_EQ(ann.send(113, q), 0);
    ASSERT_EQ(ann.expect(114, &got), 1);
    EXPECT_EQ(got.i(5), 0);
    ASSERT_EQ(bob.expect(119, &got), 1);
    EXPECT_EQ(got.u(1), 0x200101c0u);
    ASSERT_EQ(bob.send(113, q), 0);   // Bob is no leasing member
    ASSERT_EQ(bob.expect(114, &got), 1);
    EXPECT_EQ(got.i(5), -4);
    ASSERT_EQ(ann.send(113, q), 0);   // taken now
    ASSERT_EQ(ann.expect(114, &got), 1);
    EXPECT_EQ(got.i(5), -1);
    ASSERT_EQ(ann.send(120, ypRec(120).set(1, 0x200101c0)), 0);
    ASSERT_EQ(ann.expect(121, &got), 1);
    EXPECT_EQ(got.u(2) & 0x2000u, 0x2000u);

    ASSERT_EQ(ann.send(126, ypRec(126).set(1, 1001).set(2, 2001)), 0);
    std::vector<std::string> names;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(ann.expect(127, &got), 1);
        EXPECT_EQ(got.u(8), 3u);
        names.push_back(got.s(5));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Boathouse", "Shed", "Quay"}));

    ASSERT_EQ(guest.connect(set.app->port(), 5), 0);
    ASSERT_EQ(guest.login("", ""), 0);
    ASSERT_EQ(guest.send(115, ypRec(115)), 0);
    ASSERT_EQ(guest.expect(116, &got), 1);
    EXPECT_EQ(got.i(1), -4);
}

// Sends a blob as publish packets of 4000 bytes, in the packet order given.
void SendBlob(ypUser &u, uint32_t serial, uint32_t kind, uint32_t location, uint32_t blobNo, const std::string &ext,
              const Bytes &blob, std::vector<uint32_t> order)
{
    uint32_t count = (uint32_t)((blob.size() + 3999) / 4000);
    for (uint32_t k : order) {
        size_t from = (k - 1) * 4000, n = std::min<size_t>(4000, blob.size() - from);
        ypRec p(134);
        p.set(0, serial).set(1, u.member).set(2, u.personality).set(3, location).set(4, kind).sets(7, ext);
        p.set(8, blobNo).set(9, (uint32_t)blob.size()).set(10, k).set(11, count);
        p.setr(12, Bytes(blob.begin() + (long)from, blob.begin() + (long)(from + n)));
        ASSERT_EQ(u.send(134, p), 0);
    }
}

// Reads an update answer from the Update Server: the blob packets reassembled, and the date.
void ReadUpdate(ypConn &c, Bytes *stream, uint32_t *date)
{
    std::map<uint32_t, Bytes> packets;
    for (int i = 0; i < 100; i++) {
        ypFrame f;
        ASSERT_EQ(c.read(&f), 1);
        if (f.msgId == 153) {
            *date = f.u32(0);
            stream->clear();
            for (auto &p : packets)
                stream->insert(stream->end(), p.second.begin(), p.second.end());
            return;
        }
        ASSERT_EQ(f.msgId, 150);
        ypRec r(150, f.record);
        packets[r.u(0)] = r.r(3);
    }
    FAIL() << "no end of update";
}

TEST_F(ServersTest, PublishedSiteComesInTheNextUpdateStream)
{
    startSet();
    ypUser ann;
    logIn(ann, "ann", "annpw");
    ypRec got(0);
    ASSERT_EQ(ann.send(140, ypRec(140).set(0, 1)), 0);
    ASSERT_EQ(ann.expect(141, &got), 1);
    uint32_t blobNo = got.u(1);
    ASSERT_NE(blobNo, 0u);

    // An image blob of 4001 bytes: two packets, the short one first.
    Bytes image;
    ypUpdtFeed::appendFile(image, 5, std::to_string(blobNo) + ".gif", Bytes(4001 - 12 - std::to_string(blobNo).size(), 'g'));
    ASSERT_EQ(image.size(), 4001u);
    SendBlob(ann, 2, 1, 0xc0025280, blobNo, "gif", image, {2, 1});
    ASSERT_EQ(ann.expect(135, &got), 1);
    EXPECT_EQ(got.u(1), blobNo);
    EXPECT_EQ(got.u(2), 1u);

    // Names from the client that are not of the expected form are refused and stored nowhere.
    struct {
        const char *name, *ext;
        uint32_t kind;
    } bad[] = {{"../../evil.gif", "gif", 1}, {"2.g/f", "g/f", 1}, {"2...", "..", 1}, {"..\\x.yai", "", 0},
               {"12345678.yai", "", 0}};
    for (auto &b : bad) {
        SCOPED_TRACE(b.name);
        Bytes blob;
        ypUpdtFeed::appendFile(blob, b.kind ? 5 : 10, b.name, Bytes(10, 'x'));
        SendBlob(ann, 3, b.kind, 0xc0025280, b.kind ? 2 : 0, b.ext, blob, {1});
        ASSERT_EQ(ann.expect(135, &got), 1);
        EXPECT_EQ(got.u(2), 0u);
    }
    std::filesystem::path here(dir.path());
    EXPECT_FALSE(std::filesystem::exists(here.parent_path() / "evil.gif"));
    EXPECT_FALSE(std::filesystem::exists(here.parent_path().parent_path() / "evil.gif"));
    for (auto &e : std::filesystem::directory_iterator(here))   // only names of the server's making
        EXPECT_TRUE(e.path().filename().string().rfind("blob-", 0) == 0 || e.path().filename() == "ylerror.log")
            << e.path();

    Bytes site;
    ypUpdtFeed::appendFile(site, 10, "524288524.yai", Bytes(100, 's'));
    SendBlob(ann, 4, 0, 0xc0025280, 0, "", site, {1});
    ASSERT_EQ(ann.expect(135, &got), 1);
    EXPECT_EQ(got.u(2), 1u);
    ASSERT_EQ(ann.send(128, ypRec(128).set(0, 5).set(1, 0xc0025280).sets(5, "http://quay.example.org/")), 0);
    ASSERT_EQ(ann.expect(129, &got), 1);
    EXPECT_EQ(got.u(2), 1u);

    // The site update is held back 180 s: the client's time-out can be tried on the clock.
    {
        ManualClock clock;
        set.app->delay(136, 180000);
        ASSERT_EQ(ann.send(136, ypRec(136).set(0, 6).set(3, 0xc0025280).setf(4, 524544.f).setf(5, 524800.f)), 0);
        // A blob-number request is answered at once, so its answer marks that 136 was taken.
        ASSERT_EQ(ann.send(140, ypRec(140).set(0, 7)), 0);
        ASSERT_EQ(ann.expect(141, &got), 1);
        clock.advance(179999);
        ASSERT_EQ(ann.send(140, ypRec(140).set(0, 8)), 0);
        ASSERT_EQ(ann.expect(141, &got), 1);
        EXPECT_EQ(ann.expect(137, &got, 0), 0);
        clock.advance(1);
        ASSERT_EQ(ann.expect(137, &got), 1);
        EXPECT_EQ(got.u(2), 1u);
    }
    // Ann's list now marks the Shed, where the site went, published.
    ASSERT_EQ(ann.send(126, ypRec(126).set(1, 1001).set(2, 2001)), 0);
    std::map<std::string, uint32_t> flags;
    uint32_t rows = 1;
    for (uint32_t i = 0; i < rows; i++) {
        ASSERT_EQ(ann.expect(127, &got), 1);
        rows = got.u(8);
        flags[got.s(5)] = got.u(10);
    }
    EXPECT_EQ(flags["Shed"] & 0x10u, 0x10u) << "the published property is not marked";

    ypConn updt;
    ASSERT_EQ(updt.connect(set.updt->port()), 0);
    ASSERT_EQ(updt.handshake(7), 0);
    Bytes stream;
    uint32_t date = 0;
    ASSERT_EQ(updt.send(149, Rec().u32(0).u32(0).u32(1).u32(0).b), 0);
    ReadUpdate(updt, &stream, &date);
    Bytes expected = image;
    expected.insert(expected.end(), site.begin(), site.end());
    EXPECT_EQ(stream, expected);
    EXPECT_NE(date, 0u);
    ASSERT_EQ(updt.send(149, Rec().u32(0).u32(0).u32(2).u32(date).b), 0);   // nothing new now
    ReadUpdate(updt, &stream, &date);
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(date, 0u);

    // The published link can be located.
    ASSERT_EQ(ann.send(169, ypRec(169).sets(0, "http://quay.example.org").set(1, 1).set(2, 2)), 0);
    ASSERT_EQ(ann.expect(170, &got), 1);
    EXPECT_EQ(got.u(4), 0u);
    EXPECT_EQ(got.d(0), 524544.0);
    ASSERT_EQ(ann.send(171, ypRec(171).sets(0, "Boats").set(1, 0x20010000)), 0);
    ASSERT_EQ(ann.expect(172, &got), 1);
    EXPECT_EQ(got.r(0), Rec().u32(0xc0025240).u32(0xc0025280).b);
    ASSERT_EQ(ann.send(138, ypRec(138).set(0, 8)), 0);
    ASSERT_EQ(ann.expect(139, &got), 1);
    EXPECT_EQ(got.u(2), blobNo);
    EXPECT_EQ(got.s(3), "gif");
}

// The seed locates every site of the default world: its address as a user types it (no scheme,
// any case, http for an https site) gives the place in front of its sign, facing it.
TEST_F(ServersTest, DefaultWorldSitesAreLocatedInFrontOfTheirSigns)
{
    startSet();
    ypUser ann;
    logIn(ann, "ann", "annpw");
    struct {
        const char *typed;
        double x, y;
        uint32_t status;
    } asks[] = {
        {"http://library.example.com", 1057900 - 120, 1058020, 0},
        {"http://NEWS.example.org", 1057960 - 120, 1057700, 0},     // an https site
        {"https://museum.example/", 1058120 - 120, 1057640, 0},
        {"http://www.example.org/park", 1057700 - 120, 1058150, 0},
        {"http://nowhere.example.com", 0, 0, 1},
    };
    uint32_t token = 10;
    for (auto &a : asks) {
        SCOPED_TRACE(a.typed);
        ypRec got(0);
        ASSERT_EQ(ann.send(169, ypRec(169).sets(0, a.typed).set(1, 3).set(2, ++token)), 0);
        ASSERT_EQ(ann.expect(170, &got), 1);
        EXPECT_EQ(got.u(4), a.status);
        EXPECT_EQ(got.u(5), token);
        if (a.status == 0) {
            EXPECT_NEAR(got.d(0), a.x, 0.01);
            EXPECT_NEAR(got.d(1), a.y, 0.01);
            EXPECT_EQ(got.d(2), 0.0);   // the signs' heading: look along +x at the logo
        }
    }
}

TEST_F(ServersTest, UpdateServerAnswersScriptedStreamsAndEmptyMenus)
{
    startSet();
    Bytes lots;
    ypUpdtFeed::appendFile(lots, 10, "3145728.yai", Bytes(9000, 'l'));   // three packets
    set.feed->add(4, 3u << 24, lots, 77);
    ypConn c;
    ASSERT_EQ(c.connect(set.updt->port()), 0);
    ASSERT_EQ(c.handshake(7), 0);
    struct {
        uint32_t area, kind;
        bool scripted;
    } asks[] = {{0, 1, false}, {2u << 24, 4, false}, {3u << 24, 3, false}, {3u << 24, 4, true}, {3u << 24, 4, false}};
    for (auto &a : asks) {
        SCOPED_TRACE(a.area + a.kind);
        ASSERT_EQ(c.send(149, Rec().u32(a.area).u32(1).u32(a.kind).u32(0).b), 0);
        Bytes stream;
        uint32_t date = 9;
        ReadUpdate(c, &stream, &date);
        EXPECT_EQ(stream, a.scripted ? lots : Bytes());
        EXPECT_EQ(date, a.scripted ? 77u : 0u);
    }
    // FindCat keeps the version asked for and ends with an end of update; NamCom ends the sequence.
    ASSERT_EQ(c.send(154, Rec().u32(12).b), 0);
    ypFrame f;
    ASSERT_EQ(c.read(&f), 1);
    ASSERT_EQ(f.msgId, 155);
    EXPECT_EQ(ypRec(155, f.record).r(2), Rec().u32(12).u32(0).b);
    ASSERT_EQ(c.read(&f), 1);
    EXPECT_EQ(f.msgId, 153);
    ASSERT_EQ(c.send(156, Rec().u32(12).b), 0);
    ASSERT_EQ(c.read(&f), 1);
    ASSERT_EQ(f.msgId, 157);
    EXPECT_EQ(ypRec(157, f.record).r(2), Rec().u32(0).b);
}

// Test hooks: a fixed answer in place of the server's, and a push to one user by name.
TEST_F(ServersTest, ScriptedAnswersAndPushes)
{
    startSet();
    ypUser ann, bob;
    logIn(ann, "ann", "annpw");
    logIn(bob, "bob", "bobpw");
    set.app->replyWith(40, 41, ypRec(41).set(1, 300).set(2, 1).sets(3, "client-2").bytes());
    ASSERT_EQ(ann.send(40, ypRec(40).set(0, 5).sets(1, "W32_CLIENT")), 0);
    ypRec got(0);
    ASSERT_EQ(ann.expect(41, &got), 1);
    EXPECT_EQ(got.i(1), 300);
    EXPECT_EQ(got.s(3), "client-2");
    ASSERT_EQ(ann.send(42, ypRec(42).sets(0, "client-2")), 0);
    ASSERT_EQ(ann.expect(43, &got), 1);
    EXPECT_EQ(ann.expect(41, &got, 0), 0);   // the server's own answer did not go out as well

    set.app->push("ann", 117, ypRec(117).set(1, 0xc0025240).bytes());
    set.app->push("", 118, ypRec(118).set(1, 0xc0025280).bytes());
    ASSERT_EQ(ann.expect(117, &got), 1);
    EXPECT_EQ(got.u(1), 0xc0025240u);
    ASSERT_EQ(ann.expect(118, &got), 1);
    ASSERT_EQ(bob.expect(118, &got), 1);
    EXPECT_EQ(got.u(1), 0xc0025280u);
    EXPECT_EQ(bob.expect(117, &got, 0), 0);   // pushed before 118, so it would be here
}

TEST_F(ServersTest, RegistrationMailsThePasswordToAPrivateFile)
{
    startSet();
    ypUser u;
    ASSERT_EQ(u.connect(set.app->port(), 5), 0);
    auto reg = [&](const char *login, const char *name, const char *email) {
        ypRec q(76);
        q.sets(0, login).sets(8, name);
        Bytes b = q.bytes();
        ypRec acct(59, Bytes(4 + 448, 0));
        acct.sets(13, email);
        std::copy(acct.bytes().begin() + 4, acct.bytes().end(), b.end() - 448);
        return ypRec(76, b);
    };
    struct {
        const char *login, *name, *email;
        int result;
    } cases[] = {{"ann", "Newbie", "n@x.org", -34}, {"dee", "Ann", "n@x.org", -36}, {"dee", "Dee", "bad", -38},
                 {"", "Dee", "n@x.org", -37},      {"de e", "Dee", "n@x.org", -31}, {"dee", "Dee", "dee@x.org", 0}};
    ypRec got(0);
    for (auto &c : cases) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(u.send(76, reg(c.login, c.name, c.email)), 0);
        ASSERT_EQ(u.expect(75, &got), 1);
        EXPECT_EQ(got.i(1), c.result);
    }
    std::string mail = set.app->mailFile("dee");
    ASSERT_TRUE(std::filesystem::exists(mail));
    EXPECT_EQ(std::filesystem::status(mail).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string text = dir.read(std::filesystem::path(mail).filename().string());
    size_t at = text.find("password ");
    ASSERT_NE(at, std::string::npos);
    std::string password = text.substr(at + 9, text.find('\n', at) - at - 9);
    EXPECT_EQ(u.login("dee", password), 0);
    EXPECT_EQ(u.name, "Dee");
    EXPECT_EQ(log().find(password), std::string::npos);
}

TEST_F(ServersTest, ScriptedUserTransfersAFileInAcknowledgedChunks)
{
    ypUser a, b;
    a.name = "Ann", b.name = "Bob";
    int port = a.serveFile(7, 99);
    ASSERT_GT(port, 0);
    Bytes file(8000);
    for (size_t i = 0; i < file.size(); i++)
        file[i] = (uint8_t)(i * 7);
    ASSERT_EQ(b.sendFile(port, 7, file), 0);
    Bytes got;
    ASSERT_TRUE(a.takeFile(&got));
    EXPECT_EQ(got, file);
}

TEST_F(ServersTest, WholeSetServesPagesAndStopsWithinItsBound)
{
    startSet(1500);
    ypUser u;
    logIn(u, "bob", "bobpw");
    ASSERT_EQ(u.send(40, ypRec(40).set(0, 5).sets(1, "W32_CLIENT")), 0);
    ypRec got(0);
    ASSERT_EQ(u.expect(41, &got), 1);
    EXPECT_EQ(got.i(1), 0);   // no update

    struct {
        const char *path, *status;
    } pages[] = {{"/", "200"}, {"/boats.html?x=1", "200"}, {"/../yaroworld.txt", "404"}, {"/missing.html", "404"}};
    for (auto &p : pages) {
        SCOPED_TRACE(p.path);
        ypConn c;
        ASSERT_EQ(c.connect(set.page->port()), 0);
        std::string req = std::string("GET ") + p.path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(c.sendRaw(req.data(), req.size()), 0);
        std::string answer;
        while (c.readRaw(&answer) > 0 && answer.size() < 100000) {
        }
        EXPECT_EQ(answer.substr(9, 3), p.status);
    }

    // After the bound nothing answers a key exchange any more.
    bool stopped = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stopped && std::chrono::steady_clock::now() < until) {
        ypConn c;
        stopped = c.connect(set.app->port()) != 0 || c.handshake(5, nullptr, 500) != 0;
    }
    EXPECT_TRUE(stopped);
}

TEST(ServersWorld, FixtureLinesAreCheckedWithTheirNumbers)
{
    ypWorld w;
    std::string error;
    ASSERT_EQ(w.load(ypWorldFixturePath(), &error), 0) << error;
    EXPECT_EQ(w.friendsOf("bob").size(), 2u);
    struct {
        const char *text, *error;
    } bad[] = {{"member a b c 0 0 e@x", "line 1"},
               {"member a b c 1 0 e@x\npersonality zz 1 1 1 X", "line 2"},
               {"tract 0x20010001 1 1 0", "line 1"},
               {"tract 0x20010000 1 1 0 64=1", "line 1"},
               {"# fine\n\nwhat is this", "line 3"},
               {"sites tests/peers/no-such-list.csv", "line 1"},
               {"sites tests/peers/yaroworld.txt", "line 1"}};
    for (auto &b : bad) {
        SCOPED_TRACE(b.text);
        ypWorld x;
        EXPECT_EQ(x.parse(b.text, &error), -1);
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
    }
}

}   // namespace
