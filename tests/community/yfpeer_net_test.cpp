// Peer file transfer over loopback: the client (Ann) sends to and receives from a scripted second
// user (Bob) whose side is played by the loopback peers of tests/peers. The client's peer listen
// channel is real; what arrives is dispatched through the connection manager's handler table as
// the program does. Time-outs run on the manual clock; every wait is bounded in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "community/friends/yfpeer.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrdialogs.h"
#include "platform/kernel/plclock.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ystring.h"
#include "tests/community/yftest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypuser.h"

namespace {

struct Ctl {
    int channel;
    std::string name;
    uint32_t code;
};

// What a receiver saw of the client's send.
struct Seen {
    std::vector<uint32_t> states, lengths;
    ypBytes data;
};

std::vector<Ctl> g_controls;   // controls dispatched to the client, main thread only

int s_ChunkProc(int, int32_t socketWord, int, void *record, int recordLen)
{
    const yfChunk_t *c = (const yfChunk_t *)record;
    if (recordLen < (int)sizeof *c)
        return 0;
    char sender[YF_NAME_LEN];
    ysCopyField(sender, c->sender, sizeof sender);
    yfReceiveFile(socketWord, sender, (int)c->length, (int)c->state, c->data);
    return 0;
}

int s_ControlProc(int channel, int32_t, int msgId, void *record, int)
{
    const yfControl_t *c = (const yfControl_t *)record;
    g_controls.push_back({channel, std::string(c->name, strnlen(c->name, 32)), c->code});
    yfFileAck(channel, msgId, c);
    return 0;
}

class PeerTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        g_controls.clear();
        ASSERT_EQ(ypRegisterFormats(), 0);
        FriendsTest::sent.clear();
        yfSetSendFunction([](int, int32_t, int, int msgId, const void *record) {
            ymMsgFormat_t f;
            ymGetMessageFormat(msgId, &f);
            const uint8_t *p = (const uint8_t *)record;
            FriendsTest::sent.push_back({YF_APP_CHANNEL, 1, msgId, Bytes(p, p + f.size)});
            return 0;
        });
        ASSERT_EQ(ymOpenListenChannel(YC_LISTEN_CHANNEL, 2, 0, host, &listenPort), YM_OK);
        ASSERT_EQ(yfPeerInit(YC_PEER_FIRST, YC_PEER_LAST, YC_LISTEN_CHANNEL, host, &listenPort), 0);
        ycCommHooks_t h = {};
        h.yfPeerConnected = yfPeerConnected;
        h.yfPeerChannelClosed = yfPeerChannelClosed;
        h.yfPeerSocketClosed = yfPeerSocketClosed;
        ycCommSetHooks(&h);
        ycMsgInitHandlers();
        ycMsgSetHandler(YF_MSG_CHUNK, s_ChunkProc);
        ycMsgSetHandler(YF_MSG_CONTROL, s_ControlProc);
        plClockSetManual(1, 1000);
        ASSERT_EQ(yfInit(1001, 2001, "Ann"), 0);
        ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Bob", "127.0.0.1"), 0);
        ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Cy", "127.0.0.1"), 0);
        offerFrom("Bob", 1 << 21);
        offerFrom("Cy", 1 << 21);
        path = dir.path() + "/out.bin";
    }
    void TearDown() override
    {
        // Every transfer ends (lingers and dead-man run out) before the friends go.
        pump([] {
            plClockAdvance(YF_DEADMAN_MS);
            return yfPeerJoinThreads(0) == 0;
        });
        EXPECT_EQ(yfPeerJoinThreads(5000), 0);
        plClockSetManual(0, 0);
        yfDestroy();
        yfSetSendFunction(nullptr);
        ycCommSetHooks(nullptr);
        ymskDestroy();
        MsgLayerTest::TearDown();
    }

    // Dispatches what the client receives until cond holds (real time, at most `seconds` times the
    // slowdown factor).
    bool pump(const std::function<bool()> &cond, int seconds = 20)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(seconds * 1000));
        for (;;) {
            ycCommDispatchQueue(0);
            if (cond())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static uint32_t flags(const char *name = "Bob") { return yfGetFriendFlags(name); }
    // The friend offered the user a file of that size (what the offer message records).
    static void offerFrom(const char *name, uint32_t size)
    {
        yfLockGuard g;
        yfFriend_t *f = yfFindFriend(name);
        ASSERT_NE(f, nullptr);
        f->offerSize = size;
    }
    // Pool entries connecting, connected or closing.
    static int busyEntries()
    {
        int n = 0;
        for (int ch = YC_PEER_FIRST; ch < YC_PEER_LAST; ch++) {
            int st = yfPeerState(ch);
            n += st != YF_PEER_FREE && st != YF_PEER_CLOSED;
        }
        return n;
    }
    bool sending(const char *name = "Bob") const { return flags(name) & YF_SENDING; }
    bool receiving(const char *name = "Bob") const { return flags(name) & YF_RECEIVING; }
    bool controlSeen(int channel, const std::string &name, uint32_t code) const
    {
        for (const Ctl &c : g_controls)
            if (c.channel == channel && c.name == name && c.code == code)
                return true;
        return false;
    }
    std::string offered(const char *name = "Bob")
    {
        yfLockGuard g;
        yfFriend_t *f = yfFindFriend(name);
        return f ? f->offeredPath : "?";
    }
    // A file of n bytes of a pattern in the scratch folder, offered to Bob.
    std::string offer(size_t n, const char *file = "send.bin")
    {
        std::string p = dir.path() + "/" + file;
        std::ofstream o(p, std::ios::binary);
        for (size_t i = 0; i < n; i++)
            o.put((char)(i * 13 + i / 251));
        o.close();
        EXPECT_EQ(yfOfferFile(p.c_str(), "Bob"), 0);
        return p;
    }
    static ypBytes bytesOf(const std::string &p)
    {
        std::ifstream i(p, std::ios::binary);
        return ypBytes((std::istreambuf_iterator<char>(i)), std::istreambuf_iterator<char>());
    }
    // A receiver that records every chunk and acknowledges data chunks unless told otherwise.
    std::unique_ptr<ypMsgServer> receiver(std::function<uint32_t(const ypRec &, int)> answer = nullptr)
    {
        return std::make_unique<ypMsgServer>(ypKeyBlock(31), 7, [this, answer](ypConn &c, const ypFrame &f) {
            if (f.msgId != YF_MSG_CHUNK)
                return;
            ypRec r(YF_MSG_CHUNK, f.record);
            std::lock_guard<std::mutex> g(seenLock);
            seen.states.push_back(r.u(1));
            ypBytes d = r.r(2);
            seen.lengths.push_back((uint32_t)d.size());
            seen.data.insert(seen.data.end(), d.begin(), d.end());
            uint32_t code = answer ? answer(r, (int)seen.states.size()) : (r.u(1) <= 2 ? YF_CTL_WRITTEN : 0);
            if (code)
                c.send(YF_MSG_CONTROL, ypRec(YF_MSG_CONTROL).sets(0, "Bob").set(1, code).bytes(), 0, 2);
        });
    }
    bool seenState(uint32_t state)
    {
        std::lock_guard<std::mutex> g(seenLock);
        return std::find(seen.states.begin(), seen.states.end(), state) != seen.states.end();
    }
    Seen seenNow()
    {
        std::lock_guard<std::mutex> g(seenLock);
        return seen;
    }
    // The scripted sender's connection to the client's listen port, key exchange done.
    // Connections open at the same time need codes of their own (5, 6 or 7).
    void connectPeer(ypConn &c, int code = 7)
    {
        ASSERT_EQ(c.connect(listenPort), 0);
        ASSERT_EQ(c.handshake(code), 0);
    }
    static int sendChunk(ypConn &c, const char *name, uint32_t state, const std::string &data)
    {
        return c.send(YF_MSG_CHUNK, ypRec(YF_MSG_CHUNK).sets(0, name).set(1, state).setr(2, ypBytes(data.begin(), data.end())).bytes(), 0, 2);
    }
    // The next control that reaches the scripted sender, while the client keeps dispatching.
    bool readControl(ypConn &c, ypRec *out)
    {
        std::atomic<int> got{0};
        ypFrame f;
        std::thread t([&] { got = c.read(&f, 20000); });
        bool ok = pump([&] { return got.load() != 0; });
        t.join();
        if (!ok || got.load() != 1 || f.msgId != YF_MSG_CONTROL)
            return false;
        *out = ypRec(YF_MSG_CONTROL, f.record);
        return true;
    }
    // The connection was closed by the client.
    bool closedByClient(ypConn &c)
    {
        std::atomic<int> got{0};
        ypFrame f;
        std::thread t([&] {
            int r;
            while ((r = c.read(&f, 20000)) == 1) {
            }
            got = r == -1 ? 1 : 2;
        });
        bool ok = pump([&] { return got.load() != 0; });
        t.join();
        return ok && got.load() == 1;
    }

    char host[16] = "";   // the connection manager's words the pool reads
    int listenPort = 0;
    std::string path;
    std::mutex seenLock;
    Seen seen;
};

}  // namespace

// ---- the client sends ----

TEST_F(PeerTest, SendsChunksOfAtMost3996BytesAndEndsAfterItsLinger)
{
    struct {
        size_t size;
        std::vector<uint32_t> states, lengths;
    } cases[] = {
        {0, {3}, {0}},
        {3996, {1, 3}, {3996, 0}},
        {3997, {1, 2, 3}, {3996, 1, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.size);
        seen = Seen();
        g_controls.clear();
        auto srv = receiver();
        std::string p = offer(c.size);
        ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
        ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_END); }));
        Seen s = seenNow();
        EXPECT_EQ(s.states, c.states);
        EXPECT_EQ(s.lengths, c.lengths);
        EXPECT_EQ(s.data, bytesOf(p));
        // The final chunk is not acknowledged: the sender lingers 5 s on its own clock, then ends.
        EXPECT_TRUE(sending());
        plClockAdvance(YF_LINGER_MS - 1);
        pump([] { return false; }, 0);
        EXPECT_TRUE(sending());
        plClockAdvance(1);
        ASSERT_TRUE(pump([&] { return !sending() && controlSeen(0, "Bob", YF_CTL_ENDED); }));
        EXPECT_EQ(offered(), "");
        ASSERT_TRUE(pump([] { return busyEntries() == 0; }));
        EXPECT_EQ(yfPeerJoinThreads(5000), 0);
    }
}

TEST_F(PeerTest, AMebibyteArrivesByteForByteAtTheScriptedUser)
{
    ypUser bob;
    bob.name = "Bob";   // the receiver stamps its own name on its acknowledgements
    int port = bob.serveFile(7, 5);
    ASSERT_GT(port, 0);
    std::string p = offer(1 << 20);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", port), 0);
    std::atomic<int> done{0};
    ypBytes got;
    std::thread t([&] { done = bob.takeFile(&got, 60000) ? 1 : -1; });
    bool ok = pump([&] { return done.load() != 0; }, 70);
    t.join();
    ASSERT_TRUE(ok);
    ASSERT_EQ(done.load(), 1);
    EXPECT_EQ(got, bytesOf(p));
}

TEST_F(PeerTest, SendFileRefusals)
{
    std::string p = offer(10);
    std::string other = dir.path() + "/other.bin", missing = dir.path() + "/missing";
    std::ofstream(other) << "x";
    ASSERT_EQ(yfAddFriend(YF_ONLINE, "Dee", "127.0.0.1"), 0);
    struct {
        const char *path, *name, *address;
        int port, rc;
    } cases[] = {
        {other.c_str(), "Bob", "127.0.0.1", 8001, YF_BADARG},   // not the offered path
        {p.c_str(), "Bob", "127.0.0.1", 0, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0.1", 65536, YF_BADARG},
        {p.c_str(), "Bob", "localhost", 8001, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0", 8001, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0.1.5", 8001, YF_BADARG},
        {p.c_str(), "Bob", "256.0.0.1", 8001, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0.1 ", 8001, YF_BADARG},
        {missing.c_str(), "Bob", "127.0.0.1", 8001, YF_BADARG},
        {p.c_str(), "Zed", "127.0.0.1", 8001, YF_NOT_FRIEND},
        {p.c_str(), "Dee", "127.0.0.1", 8001, YF_NOT_REACHABLE},
        {p.c_str(), "Cy", "127.0.0.1", 8001, YF_BADARG},   // nothing offered to Cy
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.address + " " + std::to_string(c.port));
        EXPECT_EQ(yfSendFile(c.path, c.name, c.address, c.port), c.rc);
        EXPECT_FALSE(sending(c.name));
    }
    EXPECT_EQ(yfPeerJoinThreads(0), 0);
    EXPECT_EQ(offered(), p);

    // Once a send runs, another for the same friend is refused.
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    EXPECT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), YF_TRANSFER_RUNS);
}

TEST_F(PeerTest, ReceiverCancelMakesTheSenderAbortWithinOneChunk)
{
    // The receiver takes the first chunk and then answers 6: the next chunk is the abort.
    auto srv = receiver([](const ypRec &r, int n) { return r.u(1) <= 2 ? (n == 1 ? YF_CTL_WRITTEN : YF_CTL_FAILED) : 0u; });
    std::string p = offer(5 * YF_CHUNK_MAX);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_ABORT); }));
    Seen s = seenNow();
    EXPECT_EQ(s.states, (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(s.lengths.back(), 0u);
    plClockAdvance(YF_LINGER_MS);
    EXPECT_TRUE(pump([&] { return !sending(); }));
}

// The friends handlers drive the transfer: Bob's acceptance (message 33) starts the send only for
// the very file the user offered Bob, to the host and port the acceptance names; the controls Bob's
// receiver answers come back through the control handler (message 20) to the send, and a failure
// tells the user.
TEST_F(PeerTest, TheFriendsHandlersStartTheSendAndCarryItsControls)
{
    yfrDialogReset();
    ycMsgSetHandler(YF_MSG_CONTROL, yfrFileControlProc);
    auto srv = receiver([](const ypRec &r, int n) { return r.u(1) <= 2 ? (n == 1 ? YF_CTL_WRITTEN : YF_CTL_FAILED) : 0u; });
    auto accept = [&](const std::string &file) {
        yfFriendMsg_t m = {};
        m.kind = YF_KIND_FILE_ACCEPT;
        strcpy(m.sender, "Bob");
        strcpy(m.recipient, "Ann");
        strcpy(m.host2, "127.0.0.1");
        m.number = (uint32_t)srv->port();
        ysCopyField(m.text2, file.c_str(), sizeof m.text2);
        return yfrFriendMessageProc(YF_APP_CHANNEL, 0, 33, &m, (int)sizeof m);
    };
    const std::string other = dir.path() + "/other.bin";
    std::ofstream(other) << "x";
    accept(other);   // nothing was offered
    EXPECT_FALSE(sending());
    std::string p = offer(5 * YF_CHUNK_MAX);
    accept(other);   // another file than the one offered
    EXPECT_FALSE(sending());
    accept(p);
    EXPECT_TRUE(sending());
    // The first chunk is written (its control lets the send go on), the second fails: the abort.
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_ABORT); }));
    EXPECT_EQ(seenNow().states, (std::vector<uint32_t>{1, 2, 4}));
    ASSERT_GE(yfrDialogCount(), 1);
    EXPECT_STREQ(yfrDialogAt(yfrDialogCount() - 1)->text,
                 "The file transfer to Bob failed.\nPerhaps the user is behind a firewall.");
    plClockAdvance(YF_LINGER_MS);
    EXPECT_TRUE(pump([&] { return !sending(); }));
    yfrDialogReset();
}

TEST_F(PeerTest, SixtySecondsWithoutAnAcknowledgementAbortTheSend)
{
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));
    plClockAdvance(YF_DEADMAN_MS - 1);
    pump([] { return false; }, 0);
    EXPECT_FALSE(seenState(YF_CHUNK_ABORT));
    plClockAdvance(1);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_ABORT); }));
    plClockAdvance(YF_LINGER_MS);
    EXPECT_TRUE(pump([&] { return !sending(); }));
}

TEST_F(PeerTest, ASendWhoseReceiverVanishedNeverTouchesTheChannelALaterSendTook)
{
    // Bob's receiver takes the first chunk and vanishes; his channel closes and is later taken again,
    // by Dan's send. At Bob's deadline his send ends without an abort on, or a close of, Dan's channel.
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Dan", "127.0.0.1"), 0);
    auto bobSrv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", bobSrv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));
    bobSrv->dropConnections();
    ASSERT_TRUE(pump([] { return yfPeerState(YC_PEER_FIRST) == YF_PEER_CLOSED; }));

    // Cy's send passes the closed entry (it becomes free) and takes the next one; Dan's takes it.
    auto cySrv = receiver([](const ypRec &, int) { return 0u; });
    ASSERT_EQ(yfOfferFile(p.c_str(), "Cy"), 0);
    ASSERT_EQ(yfSendFile(p.c_str(), "Cy", "127.0.0.1", cySrv->port()), 0);
    ASSERT_TRUE(pump([] { return yfPeerState(YC_PEER_FIRST + 1) == YF_PEER_CONNECTED; }));
    plClockAdvance(10000);
    std::mutex danLock;
    std::vector<uint32_t> danStates;
    ypMsgServer danSrv(ypKeyBlock(31), 7, [&](ypConn &, const ypFrame &f) {
        if (f.msgId != YF_MSG_CHUNK)
            return;
        std::lock_guard<std::mutex> g(danLock);
        danStates.push_back(ypRec(YF_MSG_CHUNK, f.record).u(1));
    });
    auto danSaw = [&] {
        std::lock_guard<std::mutex> g(danLock);
        return danStates;
    };
    ASSERT_EQ(yfOfferFile(p.c_str(), "Dan"), 0);
    ASSERT_EQ(yfSendFile(p.c_str(), "Dan", "127.0.0.1", danSrv.port()), 0);
    ASSERT_TRUE(pump([&] { return !danSaw().empty(); }));
    {
        yfLockGuard g;
        ASSERT_EQ(yfFindFriend("Dan")->sendChannel, (uint32_t)YC_PEER_FIRST);   // the number reused
    }

    // Bob's deadline and linger run out; Dan's deadline is 10 s later.
    plClockAdvance(YF_DEADMAN_MS - 10000);
    pump([] { return false; }, 1);
    plClockAdvance(YF_LINGER_MS);
    ASSERT_TRUE(pump([&] { return !sending("Bob"); }));
    pump([] { return false; }, 1);
    EXPECT_EQ(danSaw(), (std::vector<uint32_t>{YF_CHUNK_FIRST}));
    EXPECT_EQ(yfPeerState(YC_PEER_FIRST), YF_PEER_CONNECTED);
    EXPECT_TRUE(sending("Dan"));
}

TEST_F(PeerTest, ControlsOnlyFromTheFriendsOwnChannel)
{
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));
    yfControl_t c = {};
    ysCopyField(c.name, "Bob", sizeof c.name);
    c.code = YF_CTL_FAILED;
    EXPECT_EQ(yfFileAck(YC_PEER_FIRST + 5, YF_MSG_CONTROL, &c), YF_BADARG);
    EXPECT_EQ(yfFileAck(YC_PEER_FIRST, 21, &c), YF_INACTIVE);
    c.code = YF_CTL_WRITTEN;
    EXPECT_EQ(yfFileAck(YC_PEER_FIRST, YF_MSG_CONTROL, &c), 0);   // Bob's send channel
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_END); }));
    EXPECT_EQ(seenNow().states, (std::vector<uint32_t>{1, 3}));
}

TEST_F(PeerTest, AllPeerChannelsBusyEndsTheSendAtOnceWithControl6)
{
    // 36 senders wait for a key exchange the receiver holds back; the manual clock stands still,
    // so none of them gives up its channel however long the others take to start.
    auto srv = receiver();
    srv->holdKeyReply(true);
    std::string p = offer(10);
    char name[16];
    for (int i = 0; i < 37; i++) {
        snprintf(name, sizeof name, "F%d", i);
        ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, name, "127.0.0.1"), 0);
        ASSERT_EQ(yfOfferFile(p.c_str(), name), 0);
    }
    for (int i = 0; i < 36; i++) {
        snprintf(name, sizeof name, "F%d", i);
        ASSERT_EQ(yfSendFile(p.c_str(), name, "127.0.0.1", srv->port()), 0);
    }
    ASSERT_TRUE(pump([] {
        for (int ch = YC_PEER_FIRST; ch < YC_PEER_LAST; ch++)
            if (yfPeerState(ch) != YF_PEER_CONNECTING)
                return false;
        return true;
    }));
    ASSERT_EQ(yfSendFile(p.c_str(), "F36", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return controlSeen(0, "F36", YF_CTL_FAILED); }));
    EXPECT_TRUE(pump([&] { return !sending("F36"); }));
    EXPECT_EQ(offered("F36"), "");
    EXPECT_TRUE(logged("yFriendC: no peer connections available"));
    EXPECT_TRUE(sending("F0"));   // still waiting for its connection
}

// ---- the client receives ----

TEST_F(PeerTest, ReceivesFromTheScriptedUser)
{
    struct {
        size_t size;
    } cases[] = {{0}, {YF_CHUNK_MAX}, {1 << 20}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.size);
        ypBytes data(c.size);
        for (size_t i = 0; i < c.size; i++)
            data[i] = (uint8_t)(i * 7 + i / 4093);
        std::ofstream(path) << "old contents";
        FriendsTest::sent.clear();
        offerFrom("Bob", (uint32_t)c.size);   // exactly the offered size is taken
        ASSERT_EQ(yfAcceptFile("C:\\docs\\a.bin", path.c_str(), "Bob"), 0);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        // The acceptance tells Bob where to connect.
        ASSERT_EQ(FriendsTest::sent.size(), 1u);
        yfFriendMsg_t m = FriendsTest::sent[0].as<yfFriendMsg_t>();
        EXPECT_EQ(m.kind, (uint32_t)YF_KIND_FILE_ACCEPT);
        EXPECT_EQ(m.number, (uint32_t)listenPort);
        EXPECT_STREQ(m.text2, "C:\\docs\\a.bin");

        ypUser bob;
        bob.name = "Bob";
        std::atomic<int> rc{1};
        std::thread t([&] { rc = bob.sendFile((int)m.number, 7, data, 30000); });
        bool ok = pump([&] { return rc.load() != 1 && !receiving(); }, 60);
        t.join();
        ASSERT_TRUE(ok);
        EXPECT_EQ(rc.load(), 0);
        EXPECT_EQ(bytesOf(path), data);
    }
}

TEST_F(PeerTest, AReceiveStopsAtTheOfferedSize)
{
    // Bob offered 5000 bytes and sends 12000: the chunk that passes the offer is refused, the sender
    // hears 6 and nothing of the file stays.
    offerFrom("Bob", 5000);
    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_FIRST, std::string(YF_CHUNK_MAX, 'a')), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(peer, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_WRITTEN);
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_NEXT, std::string(YF_CHUNK_MAX, 'b')), 0);
    ASSERT_TRUE(readControl(peer, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_FAILED);
    ASSERT_TRUE(pump([&] { return !receiving(); }));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(logged("sends more than the 5000 bytes offered"));
    // The display hears that the receive failed here.
    EXPECT_TRUE(pump([&] { return controlSeen(0, "Bob", YF_CTL_RECEIVE_FAILED); }));
}

TEST_F(PeerTest, SecondAcceptanceFromTheSameFriendIsRefusedBeforeAnyFileIsTouched)
{
    std::string second = dir.path() + "/second.bin";
    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    std::ofstream(second) << "keep me";
    // While the receive waits for its connection...
    EXPECT_EQ(yfAcceptFile("b.bin", second.c_str(), "Bob"), YF_TRANSFER_RUNS);
    EXPECT_EQ(bytesOf(second), ypBytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // ...and once it is connected.
    ypConn c;
    ASSERT_NO_FATAL_FAILURE(connectPeer(c));
    ASSERT_EQ(sendChunk(c, "Bob", YF_CHUNK_FIRST, "abc"), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(c, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_WRITTEN);
    EXPECT_EQ(ack.s(0), "Ann");
    EXPECT_EQ(yfAcceptFile("b.bin", second.c_str(), "Bob"), YF_TRANSFER_RUNS);
    EXPECT_EQ(bytesOf(second).size(), 7u);
    // Another friend may send meanwhile.
    EXPECT_EQ(yfAcceptFile("c.bin", (dir.path() + "/cy.bin").c_str(), "Cy"), 0);
    // Refusals of the arguments.
    EXPECT_EQ(yfAcceptFile("a.bin", (dir.path() + "/no/such/folder/x").c_str(), "Dee"), YF_NOT_FRIEND);
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Dee", "127.0.0.1"), 0);
    EXPECT_EQ(yfAcceptFile("a.bin", (dir.path() + "/no/such/folder/x").c_str(), "Dee"), YF_BADARG);
    EXPECT_EQ(yfAcceptFile(nullptr, path.c_str(), "Dee"), YF_BADARG);
}

TEST_F(PeerTest, ForgedChunksLeaveTheFileUntouched)
{
    // Before any acceptance: dropped and the connection closed.
    ypConn early;
    ASSERT_NO_FATAL_FAILURE(connectPeer(early));
    ASSERT_EQ(sendChunk(early, "Bob", YF_CHUNK_FIRST, "EARLY"), 0);
    EXPECT_TRUE(closedByClient(early));
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    ypConn real, stray;
    ASSERT_NO_FATAL_FAILURE(connectPeer(real));
    // A next chunk cannot bind a connection.
    ASSERT_NO_FATAL_FAILURE(connectPeer(stray, 6));
    ASSERT_EQ(sendChunk(stray, "Bob", YF_CHUNK_NEXT, "NEXT"), 0);
    EXPECT_TRUE(closedByClient(stray));

    ASSERT_EQ(sendChunk(real, "Bob", YF_CHUNK_FIRST, "abc"), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(real, &ack));
    // A second connection under Bob's name, and the accepted one under other names.
    ypConn second;
    ASSERT_NO_FATAL_FAILURE(connectPeer(second, 5));
    ASSERT_EQ(sendChunk(second, "Bob", YF_CHUNK_FIRST, "SECOND"), 0);
    EXPECT_TRUE(closedByClient(second));
    ASSERT_EQ(sendChunk(real, "Cy", YF_CHUNK_NEXT, "CY"), 0);
    ASSERT_EQ(sendChunk(real, "Zed", YF_CHUNK_NEXT, "ZED"), 0);
    ASSERT_EQ(sendChunk(real, "Bob", YF_CHUNK_NEXT, "def"), 0);
    ASSERT_TRUE(readControl(real, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_WRITTEN);
    ASSERT_EQ(sendChunk(real, "Bob", YF_CHUNK_END, ""), 0);
    ASSERT_TRUE(pump([&] { return !receiving(); }));
    EXPECT_EQ(bytesOf(path), ypBytes({'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_TRUE(logged("dropped: another connection"));
    EXPECT_TRUE(logged("dropped: no receive accepted"));
}

TEST_F(PeerTest, EndingsOfAReceive)
{
    // How a receive that got one chunk ends, what stays on disk, what the sender hears and what
    // the receive posts to the own queue as it ends: the user's cancel and a silent sender leave
    // the part that came, a lost connection leaves nothing; the display already knows of a cancel
    // and an abort, and hears of a silence or a loss as a cut-off.
    enum { CANCEL, ABORT, SILENCE, LOST };
    struct {
        int how;
        bool kept;
        uint32_t control;   // sent back to the sender, 0 for none
        uint32_t posted;    // posted to the own queue
    } cases[] = {{CANCEL, true, YF_CTL_FAILED, YF_CTL_RECEIVE_ENDED},
                 {ABORT, false, 0, YF_CTL_RECEIVE_ENDED},
                 {SILENCE, true, 0, YF_CTL_RECEIVE_CUT},
                 {LOST, false, 0, YF_CTL_RECEIVE_CUT}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.how);
        g_controls.clear();
        ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
        ypConn peer;
        ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
        ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_FIRST, "part"), 0);
        ypRec ack(0);
        ASSERT_TRUE(readControl(peer, &ack));
        switch (c.how) {
        case CANCEL:
            EXPECT_EQ(yfCancelReceive("Bob"), 0);
            break;
        case ABORT:
            ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_ABORT, ""), 0);
            break;
        case SILENCE:
            plClockAdvance(YF_DEADMAN_MS - 1);
            pump([] { return false; }, 0);
            EXPECT_TRUE(receiving());
            plClockAdvance(1);
            break;
        case LOST:
            peer.close();
            break;
        }
        if (c.control) {
            ASSERT_TRUE(readControl(peer, &ack));
            EXPECT_EQ(ack.u(1), c.control);
        }
        ASSERT_TRUE(pump([&] { return !receiving(); }));
        EXPECT_EQ(std::filesystem::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(bytesOf(path), ypBytes({'p', 'a', 'r', 't'}));
        }
        EXPECT_EQ(yfCancelReceive("Bob"), YF_BADARG);   // nothing runs any more
        EXPECT_EQ(yfPeerJoinThreads(5000), 0);
        ycCommDispatchQueue(0);
        for (uint32_t code : {YF_CTL_RECEIVE_CUT, YF_CTL_RECEIVE_FAILED, YF_CTL_RECEIVE_ENDED})
            EXPECT_EQ(controlSeen(0, "Bob", code), code == c.posted) << code;
    }
}

TEST_F(PeerTest, LoggingOutWhileTransfersRunEndsThemAndTheNextSessionLocks)
{
    // A receive with one chunk written and a send waiting for its acknowledgement.
    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_FIRST, "part"), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(peer, &ack));
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));

    // The logout closes the send channel and stops both threads: the sender ends after its
    // linger, the receive, whose friend is gone, deletes its file.
    ASSERT_EQ(yfDestroy(), 0);
    ASSERT_TRUE(pump([] {
        plClockAdvance(YF_LINGER_MS);
        return yfPeerJoinThreads(0) == 0 && busyEntries() == 0;
    }));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The next session takes its lock as usual.
    ASSERT_EQ(yfInit(1001, 2001, "Ann"), 0);
    ASSERT_EQ(yfLock(), 0);
    yfUnlock();
    EXPECT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Bob", "127.0.0.1"), 0);
}
