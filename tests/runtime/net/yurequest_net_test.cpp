// Account requests against a loopback App Server: the bytes it receives, refusals, results passed
// through, time-outs on the manual clock, and replies from the wrong socket.
#include "runtime/net/yurequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "runtime/net/ymsocket.h"
#include "tests/peers/ypmsgserver.h"
#include "tests/runtime/net/ymtest_support.h"

namespace {

// The name is copied with strcpy, so it must fit its field; the record layout below gives it 32
// bytes, terminator included.
ycPersonality_t Pers(uint32_t profile, const char *name)
{
    ycPersonality_t p;
    // Clearing the whole record leaves word2, word4 and the bytes behind each text at 0. The login
    // test compares records with memcmp, where leftover stack bytes would make equal texts look
    // different.
    memset(&p, 0, sizeof p);
    p.profile = profile;
    p.avatar = 3;
    strcpy(p.description, "likes boats");
    strcpy(p.name, name);
    strcpy(p.interests, "sailing");
    strcpy(p.email, "p@x.org");
    return p;
}

ycAccountInfo_t Account()
{
    ycAccountInfo_t a;
    memset(&a, 0, sizeof a);
    strcpy(a.firstName, "Ann");
    strcpy(a.lastName, "Lee");
    strcpy(a.street1, "1 Main St");
    strcpy(a.city, "Springfield");
    strcpy(a.state, "IL");
    strcpy(a.zip, "62701");
    strcpy(a.region2, "none");
    strcpy(a.country, "USA");
    strcpy(a.phone, "H2175550100");
    strcpy(a.email, "ann@example.org");
    a.cardType = 2;
    strcpy(a.cardNumber, "x1234");
    return a;
}

// The wire-independent record layouts, written out by hand.
Rec &PersRec(Rec &r, const ycPersonality_t &p)
{
    // Four words and four fixed-width texts: 16 + 128 + 32 + 64 + 64 = 304 bytes. The record is
    // appended to what r already holds, so a test writes the leading ids or result first. The
    // order of the fields is the expectation itself and must not be taken from the struct.
    return r.u32(p.profile).u32(p.word2).u32(p.avatar).u32(p.word4).text(p.description, 128).text(p.name, 32)
        .text(p.interests, 64).text(p.email, 64);
}

Rec &AcctRec(Rec &r, const ycAccountInfo_t &a)
{
    // Comes to 448 bytes: 400 of texts up to the e-mail address, five words (20) and 28 of card
    // texts. The words stand between the e-mail and the card number, so moving one shifts
    // everything behind it.
    r.text(a.company, 64).text(a.firstName, 32).text(a.middleInitial, 4).text(a.lastName, 32).text(a.street1, 32);
    r.text(a.street2, 32).text(a.city, 32).text(a.state, 16).text(a.zip, 12).text(a.region2, 16).text(a.country, 32);
    r.text(a.phone, 32).text(a.email, 64).u32(a.word1).u32(a.cardType).u32(a.word3).u32(a.word4).u32(a.word5);
    return r.text(a.cardNumber, 8).text(a.cardExpiry, 8).text(a.spare, 12);
}

// Fixture that puts the request layer on top of the message layer and scripts the App Server's
// answers by request id. The server is not started in SetUp, because one test needs the channel
// closed; the others call startServer() first.
class RequestTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_TRUE(ymskIsStarted());   // ymInit starts the socket layer
        ASSERT_EQ(yuInit(), 0);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the request layer first, then the sockets it
        // works over, then the base fixture.
        yuDestroy();
        ymskDestroy();
        MsgLayerTest::TearDown();
    }
    // Starts the App Server; its answer to request id r is replies[r] (none: no answer).
    void startServer()
    {
        // The script is looked up when a frame arrives, so a test has to call reply() before it
        // makes the request. An id without an entry gets silence, which is what the time-out tests
        // rely on.
        server = std::make_unique<ypMsgServer>(ypKeyBlock(7), 5, [this](ypConn &c, const ypFrame &f) {
            std::lock_guard<std::mutex> g(lock);
            appConn.store(&c);
            auto it = replies.find(f.msgId);
            // A reply's id is one below its request's: 78 is answered with 77, 54 with 53.
            if (it != replies.end())
                c.send(f.msgId - 1, it->second.data());
        });
        ASSERT_EQ(ymOpenChannelToPeer(YU_CHANNEL, "127.0.0.1", server->port(), 0, YM_FLAG_CLIENT), YM_OK);
        // Requests made while the channel is not open come back with YM_CLOSED, so the tests may
        // go on only once the opening is through.
        ymAwaitOpened();
    }
    void reply(int requestId, const Bytes &record)
    {
        // An entry stays until it is replaced, so repeated requests with one id get the same
        // answer. The lock is needed because the server's handler reads the map while the test
        // changes it.
        std::lock_guard<std::mutex> g(lock);
        replies[requestId] = record;
    }
    // The record of the last frame the server received, which must be the request id.
    Bytes lastRequest(int requestId)
    {
        auto fr = server->frames();
        if (fr.empty() || fr.back().msgId != requestId) {
            // ASSERT macros return without a value and cannot be used in a function that returns
            // one. The failure is recorded here instead, and the empty record then makes the
            // caller's comparison fail too.
            ADD_FAILURE() << "server did not get request " << requestId;
            return {};
        }
        return fr.back().record;
    }

    std::unique_ptr<ypMsgServer> server;
    // Stays null until the server has handled a first frame; tests that send replies by hand check
    // it before use.
    std::atomic<ypConn *> appConn{nullptr};
    std::mutex lock;
    std::map<int, Bytes> replies;
};

}  // namespace

TEST_F(RequestTest, EachRequestSendsItsRecordAndPassesTheResultThrough)
{
    startServer();
    ycPersonality_t p = Pers(2, "Skipper");
    ycAccountInfo_t a = Account();
    struct Case {
        const char *name;
        int requestId;
        Bytes reply;
        std::function<int()> call;
        Bytes want;
        int result;
    };
    Rec r58, r56, r54, r70;
    // Most replies hold the result in their first word, but logout returns the second: 17, not 9.
    // A null new password travels as an empty field and only checks the old one. The overlong
    // password is cut to 31 characters, which leaves room for the terminator in its field of 32.
    std::vector<Case> cases = {
        {"logout", 78, Rec().u32(9).u32(17).b, [] { return yuLogout(5, 6); }, Rec().u32(5).u32(6).b, 17},
        {"verify", 66, Rec().u32(-41).b, [] { return yuVerifySecurityPassword(5, 6, "s3cret"); },
         Rec().u32(5).u32(6).text("s3cret", 32).b, -41},
        {"change security", 64, Rec().u32(0).b, [] { return yuChangeSecurityPassword(5, 6, "old", "new"); },
         Rec().u32(5).u32(6).text("old", 32).text("new", 32).b, 0},
        {"check password", 68, Rec().u32(4).b, [] { return yuChangePassword(5, 6, "pw", nullptr); },
         Rec().u32(5).u32(6).text("pw", 32).text("", 32).b, 4},
        {"change password", 68, Rec().u32(0).b,
         [] { return yuChangePassword(5, 6, "pw", "a-new-password-far-longer-than-its-field"); },
         Rec().u32(5).u32(6).text("pw", 32).text("a-new-password-far-longer-than-", 32).b, 0},
        {"delete", 62, Rec().u32(-3).b, [] { return yuDeletePersonality(5, 6, 2); }, Rec().u32(5).u32(6).u32(2).b, -3},
        {"set account", 58, Rec().u32(0).b, [&] { return yuSetAccountInfo(5, 6, "pw", &a); },
         AcctRec(r58.u32(5).u32(6).text("pw", 32).text("", 32), a).b, 0},
        {"upgrade", 56, Rec().u32(12).b,
         [&] { return yuUpgradeAccount(5, 6, "4111111111111111", "VISA", "12/2027", "Ann Lee", &a); },
         AcctRec(r56.u32(5).u32(6).text("4111111111111111", 32).text("VISA", 8).text("12/2027", 32).text("Ann Lee", 12), a).b,
         12},
        {"credit card", 54, Rec().u32(0).b, [&] { return yuSetCreditCard(5, 6, "378282246310005", "AMEX", "01/2028", "x", &a); },
         AcctRec(r54.u32(5).u32(6).u32(2).text("378282246310005", 32).text("AMEX", 8).text("01/2028", 32).text("x", 8), a).b,
         0},
        {"create", 70, Rec().u32(0).text("", 32).b, [&] { return yuCreatePersonality(5, 6, 1, p, nullptr); },
         PersRec(r70.u32(5).u32(6).u32(1), p).b, 0},
    };
    for (auto &c : cases) {
        // Logout aside, ids may repeat between cases (68 is used twice), so the scripted answer is
        // set anew right before each call.
        reply(c.requestId, c.reply);
        EXPECT_EQ(c.call(), c.result) << c.name;
        Bytes got = lastRequest(c.requestId);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(RequestTest, LoginSendsEncipheredFieldsAndReadsTheReply)
{
    startServer();
    ycPersonality_t back = Pers(4, "Navigator");
    Rec r79;
    // In order: member, personality, account, result, two words that no output shows, and the
    // flags. The result is the fourth word, as the replies with 32 and 7 further down confirm.
    r79.u32(1234).u32(4).u32(777).u32(0).u32(0xaa).u32(0xbb).u32(0x05);
    PersRec(r79, back);
    reply(80, r79.b);
    // The member and personality values go out with the request and are overwritten by the reply:
    // personality 2 is sent and 4 comes back. The account is output only; its 99 does not appear
    // in the expected request.
    uint32_t member = 1, pers = 2, account = 99, flags = 0;
    ycPersonality_t out;
    ASSERT_EQ(yuLogin(&member, "ann", "pw1", &pers, &account, 0x42, &out, &flags), 0);
    EXPECT_EQ(member, 1234u);
    EXPECT_EQ(pers, 4u);
    EXPECT_EQ(account, 777u);
    EXPECT_EQ(flags, 5u);
    EXPECT_EQ(memcmp(&out, &back, sizeof out), 0);
    // The server unpacks the e fields with code 8: it sees the texts again.
    Bytes got = lastRequest(80);
    EXPECT_EQ(got, Rec().u32(1).text("ann", 32).text("pw1", 32).u32(2).u32(0x42).b);
    // On the wire the password does not stand in the clear.
    ypBytes plain = server->frames().back().plain;
    const std::string_view pw = "pw1";
    // std::search gives the end iterator when nothing matches, so equality means the password is
    // absent from the frame's bytes. The log is checked for it as well.
    EXPECT_EQ(std::search(plain.begin(), plain.end(), pw.begin(), pw.end()), plain.end());
    EXPECT_FALSE(logged("pw1"));

    // Result 32 is a success too: the reply's fields are read and 32 comes back.
    Rec ok32;
    ok32.u32(1235).u32(6).u32(0).u32(32).u32(0).u32(0).u32(0x02);
    PersRec(ok32, back);
    reply(80, ok32.b);
    member = 0;
    EXPECT_EQ(yuLogin(&member, "ann", "pw1", &pers, &account, 0, &out, &flags), YU_LOGIN_OK2);
    EXPECT_EQ(member, 1235u);
    EXPECT_EQ(pers, 6u);
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(memcmp(&out, &back, sizeof out), 0);

    // A refusal from the server clears the outputs and comes back as it is.
    Rec bad;
    // The reply carries 1 in each id and a filled-in personality, so the zeros and the empty name
    // expected below can only come from clearing, not from copying the reply.
    bad.u32(1).u32(1).u32(1).u32(7).u32(0).u32(0).u32(0);
    PersRec(bad, back);
    reply(80, bad.b);
    member = 1;
    pers = 2;
    EXPECT_EQ(yuLogin(&member, "ann", "wrong", &pers, &account, 0, &out, &flags), 7);
    EXPECT_EQ(member, 0u);
    EXPECT_EQ(pers, 0u);
    EXPECT_EQ(account, 0u);
    EXPECT_EQ(out.name[0], 0);
}

TEST_F(RequestTest, RepliesWithRecordsAndSuggestedNames)
{
    startServer();
    // Seven personalities announced: five copied, seven reported.
    Rec r71;
    // The first word is the announced count. The record has room for five personalities whatever
    // that count says.
    r71.u32(7).u32(0);
    for (uint32_t i = 0; i < 5; i++) {
        char name[16];
        snprintf(name, sizeof name, "P%u", i);
        PersRec(r71, Pers(i + 1, name));
    }
    reply(72, r71.b);
    ycPersonality_t list[6];
    // The sixth element is a guard: its profile must still read 0x7e7e7e7e after the call. The
    // count comes back as 7, so a caller that loops over the list has to stop at five by itself.
    memset(list, 0x7e, sizeof list);
    uint32_t count = 0;
    EXPECT_EQ(yuGetPersonalities(5, 6, &count, list), 0);
    EXPECT_EQ(count, 7u);
    EXPECT_STREQ(list[4].name, "P4");
    EXPECT_EQ(list[5].profile, 0x7e7e7e7eu);
    EXPECT_EQ(lastRequest(72), Rec().u32(5).u32(6).b);

    // Switch: 32 is success and copies the record; other results pass through.
    Rec r73;
    // Unlike login, which hands 32 back to its caller, switching turns it into 0.
    r73.u32(32);
    PersRec(r73, Pers(9, "Nine"));
    reply(74, r73.b);
    ycPersonality_t got;
    EXPECT_EQ(yuSwitchPersonality(5, 6, 9, &got), 0);
    EXPECT_STREQ(got.name, "Nine");
    EXPECT_EQ(lastRequest(74), Rec().u32(5).u32(6).u32(9).b);
    // The filler is 128 + 32 + 64 + 64 + 16 = 304 bytes, the size of a personality record, so the
    // refusal is as long as a real reply.
    reply(74, Rec().u32(-5).text("", 128 + 32 + 64 + 64 + 16).b);
    EXPECT_EQ(yuSwitchPersonality(5, 6, 9, &got), -5);

    // Account info copied only with result 0.
    ycAccountInfo_t a = Account();
    Rec r59;
    r59.u32(0);
    AcctRec(r59, a);
    reply(60, r59.b);
    ycAccountInfo_t out;
    // Account() starts from zeros too, so bytes that the call might leave unwritten still match in
    // the memcmp.
    memset(&out, 0, sizeof out);
    EXPECT_EQ(yuGetAccountInfo(5, 6, &out), 0);
    EXPECT_EQ(memcmp(&out, &a, sizeof a), 0);
    EXPECT_EQ(lastRequest(60), Rec().u32(5).u32(6).b);
    // Any other result leaves the record as it was.
    Rec r59b;
    r59b.u32(-2);
    AcctRec(r59b, Account());
    reply(60, r59b.b);
    ycAccountInfo_t untouched;
    // The reply does hold a card type of 2; finding 0x33333333 afterwards shows that it was not
    // copied.
    memset(&untouched, 0x33, sizeof untouched);
    EXPECT_EQ(yuGetAccountInfo(5, 6, &untouched), -2);
    EXPECT_EQ(untouched.cardType, 0x33333333u);

    // Suggested names of registration and creation.
    struct {
        // The reply names nameA, then nameB, and the result decides which are handed out. With -34
        // only the first output is set, to nameB; with -35 both are, crossed over; with -36 only
        // the second is, to nameA; 0 sets neither.
        int result;
        const char *first, *second;
    } regs[] = {{-34, "nameB", ""}, {-35, "nameB", "nameA"}, {-36, "", "nameA"}, {0, "", ""}};
    ycPersonality_t p = Pers(0, "Skipper");
    for (const auto &c : regs) {
        reply(76, Rec().u32(4321).u32(c.result).text("nameA", 32).text("nameB", 32).b);
        char first[32] = "", second[32] = "";
        uint32_t member = 0;
        EXPECT_EQ(yuRegister(&member, "ann", "", &a, &p, first, second, "SRC"), c.result);
        // The member number is delivered with refusals as well, not just with result 0.
        EXPECT_EQ(member, 4321u);
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(second, c.second);
    }
    Rec r76;
    r76.text("ann", 32).text("", 32).text("SRC", 12);
    PersRec(r76, p);
    AcctRec(r76, a);
    EXPECT_EQ(lastRequest(76), r76.b);

    reply(70, Rec().u32(-36).text("Skipper2", 32).b);
    char suggested[32] = "";
    EXPECT_EQ(yuCreatePersonality(5, 6, 0, p, suggested), -36);
    EXPECT_STREQ(suggested, "Skipper2");
}

TEST_F(RequestTest, ArgumentsRefusedWithoutSending)
{
    startServer();
    ycPersonality_t p = Pers(1, "Skipper"), noName = Pers(1, "");
    ycAccountInfo_t a = Account(), noCity = Account(), noStreet2 = Account();
    noCity.city[0] = 0;
    noStreet2.street2[0] = 0;
    uint32_t m = 1, pe = 1, acc = 1;
    // Null arguments give -1. Empty required texts give -37 in registration, upgrade and credit
    // card calls, but -1 in the password calls. An empty new password is refused although a null
    // one is allowed.
    struct {
        const char *name;
        std::function<int()> call;
        int want;
    } cases[] = {
        {"login null personality", [&] { return yuLogin(&m, "a", "b", &pe, &acc, 0, nullptr, nullptr); }, -1},
        {"verify empty", [] { return yuVerifySecurityPassword(1, 1, ""); }, -1},
        {"change security empty", [] { return yuChangeSecurityPassword(1, 1, "a", ""); }, -1},
        {"password null", [] { return yuChangePassword(1, 1, nullptr, nullptr); }, -1},
        {"new password empty", [] { return yuChangePassword(1, 1, "a", ""); }, -1},
        {"register empty user", [&] { return yuRegister(&m, "", "", &a, &p, nullptr, nullptr, ""); }, -37},
        {"register null personality", [&] { return yuRegister(&m, "u", "", &a, nullptr, nullptr, nullptr, ""); }, -1},
        {"register empty name", [&] { return yuRegister(&m, "u", "", &a, &noName, nullptr, nullptr, ""); }, -37},
        {"register null account", [&] { return yuRegister(&m, "u", "", nullptr, &p, nullptr, nullptr, ""); }, -1},
        {"upgrade no first card text", [&] { return yuUpgradeAccount(1, 1, "", "V", "c", "d", &a); }, -37},
        {"upgrade no city", [&] { return yuUpgradeAccount(1, 1, "a", "V", "c", "d", &noCity); }, -37},
        {"credit card no fourth", [&] { return yuSetCreditCard(1, 1, "a", "b", "c", "", &a); }, -37},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.call(), c.want) << c.name;

    // Gives the valid address an answer, so that its registration does not have to wait for a
    // time-out.
    reply(76, Rec().u32(1).u32(0).text("", 32).text("", 32).b);
    // E-mail addresses: one letter, at, letter, full stop, letter is the shortest valid one.
    struct {
        const char *email;
        int valid;
    } mails[] = {{"a@b.c", 1}, {"@b.c", 0}, {"a@.c", 0}, {"a@b.", 0}, {"ab.c", 0}, {"a.b@c", 1}, {"", 0}};
    for (const auto &c : mails) {
        // Starting from a full account each time leaves the e-mail address as the only possible
        // cause of -38. In "a.b@c" the full stop comes before the at sign, and there is none after
        // it.
        ycAccountInfo_t e = Account();
        strcpy(e.email, c.email);
        int r = yuRegister(&m, "u", "", &e, &p, nullptr, nullptr, "");
        if (c.valid)
            EXPECT_NE(r, -38) << c.email;
        else
            EXPECT_EQ(r, -38) << c.email;
    }
    // Only the valid registrations and the optional street line went out.
    reply(56, Rec().u32(0).b);
    // The second card text is empty here too and the upgrade still goes through, while an empty
    // first one is refused with -37 above.
    EXPECT_EQ(yuUpgradeAccount(1, 1, "a", "", "c", "d", &noStreet2), 0);
    size_t sent = 0;
    for (const auto &f : server->frames())
        if (f.msgId != 97)
            sent++;
    EXPECT_EQ(sent, 3u);
}

TEST_F(RequestTest, TimeOutsOnTheClock)
{
    startServer();
    ManualClock clock;
    uint32_t m = 1, pe = 2, acc = 3;
    ycPersonality_t out = Pers(1, "x");
    std::atomic<int> result{99};
    std::thread t([&] { result = yuLogin(&m, "a", "b", &pe, &acc, 0, &out, nullptr); });
    // The clock may move only once the login is waiting on it. Moved earlier, the wait would start
    // from the later time and the single step at the end would not reach its limit.
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(9999);
    // Real time, not the manual clock: it gives the thread a chance to return too early. The 99
    // still standing means that it has not; the next step makes 9999 + 1 = 10000 and ends the
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 99);
    clock.advance(1);
    t.join();
    EXPECT_EQ(result.load(), YU_LOGIN_TIMEOUT);
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(out.name[0], 0);
    EXPECT_TRUE(logged("Response timed out for ID: 80"));

    ycAccountInfo_t a = Account();
    result = 99;
    std::thread u([&] { result = yuSetCreditCard(1, 1, "a", "b", "c", "d", &a); });
    ASSERT_TRUE(clock.waitForWaiters(1));
    // Credit card requests wait twelve times as long as a login: 119999 + 1 = 120000 on the clock.
    clock.advance(119999);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 99);
    clock.advance(1);
    u.join();
    EXPECT_EQ(result.load(), YU_TIMEOUT);

    // A reply after its request gave up is dropped, and does not answer the next request.
    uint32_t late = 77;
    ASSERT_NE(appConn.load(), nullptr);
    ASSERT_EQ(appConn.load()->send(53, &late), 0);
    // The log line is the only sign that the late reply has been dealt with. Without this wait, of
    // up to 5000 rounds, it could arrive during the next request and answer it with 77 instead of
    // 0.
    for (int i = 0; i < 5000 && !logged("unexpected reply 53 dropped"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(logged("unexpected reply 53 dropped"));
    reply(54, Rec().u32(0).b);
    EXPECT_EQ(yuSetCreditCard(1, 1, "a", "b", "c", "d", &a), 0);
}

TEST_F(RequestTest, ReplyFromAnotherSocketIsIgnored)
{
    startServer();
    char host[16];
    int port = 0;
    // Opens a second channel on the client's side, so that a reply with a valid id can come in
    // from somewhere other than the App Server.
    ASSERT_EQ(ymOpenListenChannel(23, 2, 0, host, &port), YM_OK);
    ypConn peer;
    ASSERT_EQ(peer.connect(port), 0);
    ASSERT_EQ(peer.handshake(6), 0);

    std::atomic<int> result{99};
    std::thread t([&] { result = yuVerifySecurityPassword(1, 1, "pw"); });
    // The request has to be out before the stray reply is sent; otherwise the reply could be
    // dropped because nothing waits for it, and the check of its channel would go untested.
    ASSERT_TRUE(server->waitFrames(2));
    uint32_t fake = 0;
    ASSERT_EQ(peer.send(65, &fake), 0);   // a stray "success" from a peer
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(result.load(), 99);
    EXPECT_TRUE(logged("yu_s_ResponseMessages: reply 65 from channel 23"));
    // The App Server's own answer is taken.
    uint32_t r = (uint32_t)-8;
    ASSERT_NE(appConn.load(), nullptr);
    ASSERT_EQ(appConn.load()->send(65, &r), 0);
    t.join();
    EXPECT_EQ(result.load(), -8);
}

TEST_F(RequestTest, ClosedAppServerChannelRefusesAtOnce)
{
    // No server is started, so the channel was never opened. The arguments are good ones, which
    // keeps the refusals for null or empty values from hiding the YM_CLOSED result.
    ycPersonality_t p = Pers(1, "x");
    ycAccountInfo_t a = Account();
    uint32_t m = 1, pe = 1, acc = 1, n = 0;
    EXPECT_EQ(yuLogin(&m, "a", "b", &pe, &acc, 0, &p, nullptr), YM_CLOSED);
    EXPECT_EQ(yuLogout(1, 1), YM_CLOSED);
    EXPECT_EQ(yuVerifySecurityPassword(1, 1, "x"), YM_CLOSED);
    EXPECT_EQ(yuGetPersonalities(1, 1, &n, nullptr), YM_CLOSED);
    EXPECT_EQ(yuGetAccountInfo(1, 1, &a), YM_CLOSED);
    EXPECT_EQ(yuSetCreditCard(1, 1, "a", "b", "c", "d", &a), YM_CLOSED);
}
