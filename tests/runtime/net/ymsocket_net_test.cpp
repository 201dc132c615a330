// Socket layer against loopback peers: handshakes both ways, per-socket keys, the wait for the key
// exchange, reassembly, loss, listening ports, concurrent senders, text-line channels, the wake-up
// of the resting main loop when a frame came in, and hundreds of sockets ready at once.
#include "runtime/net/ymsocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/kernel/plclock.h"
#include "platform/net/plnet.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ympacket.h"
#include "tests/peers/ypmsgserver.h"
#include "tests/runtime/net/ymtest_support.h"

namespace {

// The frame of message 100 ("l") carrying 1, route 0, priority 0, as the packing tests fix it.
const ypBytes kFrame100 = {0x55, 0x11, 0x00, 0x05, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

struct Msg {
    int channel = -1;
    int32_t socketWord = -1;
    int msgId = -1;
    Bytes record;
};

class SocketTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
        ASSERT_TRUE(ymskIsStarted());   // ymInit starts the socket layer
    }
    void TearDown() override
    {
        ymskDestroy();
        MsgLayerTest::TearDown();
    }
    // Next message of a receive queue, waiting in real time up to 5 s.
    bool next(Msg *m, int queue = 0)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            void *rec = nullptr;
            int len = 0;
            if (ymGetNextMessage(queue, &m->channel, &m->socketWord, &m->msgId, &rec, &len) == YM_DELIVERED) {
                m->record.assign((uint8_t *)rec, (uint8_t *)rec + len);
                free(rec);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Opens channel 10 to the server and takes the opened message.
    void openTo(ypMsgServer &srv, int channel = 10)
    {
        ASSERT_EQ(ymOpenChannelToPeer(channel, "127.0.0.1", srv.port(), 0, YM_FLAG_CLIENT), YM_OK);
        Msg m;
        ASSERT_TRUE(next(&m));
        ASSERT_EQ(m.msgId, YM_MSG_OPENED);
        ASSERT_EQ(m.channel, channel);
        EXPECT_EQ(std::string((const char *)m.record.data() + 8), "127.0.0.1");
    }
    static Bytes u32rec(uint32_t v) { return Rec().u32(v).b; }
};

}  // namespace

TEST_F(SocketTest, ConnectingSideHandshakeThenFramesUnderTheReceivedKey)
{
    ypBytes key = ypKeyBlock(11);
    ypMsgServer srv(key, 5, [](ypConn &c, const ypFrame &f) {
        if (f.msgId == 100) {
            uint32_t v = f.u32(0) + 6;
            c.send(100, &v);
        }
    });
    openTo(srv);
    ymChannel_t ch;
    ASSERT_EQ(ymGetChannel(10, &ch), YM_OK);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CONNECTED);
    EXPECT_EQ(ch.addr, plNetAddr(127, 0, 0, 1));
    ymskSlotInfo_t si;
    ASSERT_EQ(ymskGetSlot(ch.socketWord, &si), 0);
    EXPECT_EQ(si.state, (uint32_t)YMSK_CONNECTED);
    EXPECT_EQ(si.cipher, (uint32_t)YM_CIPHER_BLOWFISH);

    // The server saw the exchange under code 8: channel, socket word, an address, an all-zero key.
    ASSERT_TRUE(srv.waitFrames(1));
    ypFrame kx = srv.frames()[0];
    EXPECT_EQ(kx.msgId, 97);
    EXPECT_EQ(kx.u32(0), 10u);
    EXPECT_EQ(kx.u32(4), (uint32_t)ch.socketWord);
    EXPECT_EQ(kx.record.size(), 104u);
    EXPECT_EQ(ypBytes(kx.record.begin() + 40, kx.record.end()), ypBytes(64, 0));

    // The next frame, deciphered with the server's key, is the fixed frame byte for byte.
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(1).data()), 0);
    ASSERT_TRUE(srv.waitFrames(2));
    EXPECT_EQ(srv.frames()[1].plain, kFrame100);

    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, 100);
    EXPECT_EQ(m.channel, 10);
    EXPECT_EQ(rd32(m.record.data()), 7u);
}

// The main loop rests in plWindowWait between its turns; a frame that the message thread reads
// and queues for it ends that rest, long before the rest's own time-out.
TEST_F(SocketTest, AReceivedFrameWakesTheRestingMainLoop)
{
    ypMsgServer srv(ypKeyBlock(11), 5, [](ypConn &c, const ypFrame &f) {
        if (f.msgId == 100) {
            uint32_t v = f.u32(0) + 1;
            c.send(100, &v);
        }
    });
    openTo(srv);
    plWindowWait(0);   // no wake-up left over from the opening
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(41).data()), 0);
    auto t0 = std::chrono::steady_clock::now();
    int channel = 0, msgId = 0, len = 0;
    int32_t socketWord = 0;
    void *rec = nullptr;
    bool got = false;
    while (!got && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
        plWindowWait(20000);
        got = ymGetNextMessage(0, &channel, &socketWord, &msgId, &rec, &len) == YM_DELIVERED;
    }
    auto waited = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(got);
    EXPECT_EQ(msgId, 100);
    EXPECT_EQ(rd32((const uint8_t *)rec), 42u);
    free(rec);
    EXPECT_LT(waited, std::chrono::milliseconds(ytBoundMs(5000)));
}

TEST_F(SocketTest, AcceptingSideAnswersWithAFreshKeyPerSocket)
{
    char host[16];
    int port = 0;
    ASSERT_EQ(ymOpenListenChannel(23, 2, 0, host, &port), YM_OK);
    EXPECT_GE(port, 8000);
    EXPECT_LE(port, 8999);

    ypBytes keys[2];
    ypConn peers[2];
    int32_t words[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(peers[i].connect(port), 0);
        ASSERT_EQ(peers[i].handshake(6 + i, &keys[i]), 0);
        EXPECT_TRUE(ymCipherIsKeyBlock(keys[i].data(), 64));
        Msg m;
        ASSERT_TRUE(next(&m));
        EXPECT_EQ(m.msgId, YM_MSG_OPENED);
        EXPECT_EQ(m.channel, 23);
        EXPECT_EQ(std::string((const char *)m.record.data() + 8), "127.0.0.1");
        words[i] = m.socketWord;
        ymskSlotInfo_t si;
        ASSERT_EQ(ymskGetSlot(words[i], &si), 0);
        EXPECT_EQ(si.state, (uint32_t)YMSK_ACCEPTED);
        EXPECT_EQ(si.peerAddr, plNetAddr(127, 0, 0, 1));
    }
    EXPECT_NE(keys[0], keys[1]);
    uint8_t builtIn[64];
    ymCipherGetKeyBlock(YM_KEYBLOCK_B, builtIn);
    EXPECT_NE(keys[0], ypBytes(builtIn, builtIn + 64));

    // Each peer speaks under its own key, both ways.
    for (int i = 0; i < 2; i++) {
        uint32_t v = 1;
        ASSERT_EQ(peers[i].send(100, &v), 0);
        Msg m;
        ASSERT_TRUE(next(&m));
        EXPECT_EQ(m.msgId, 100);
        EXPECT_EQ(m.socketWord, words[i]);
        ASSERT_EQ(ymSendChannel(23, words[i], 0, 100, u32rec(1).data()), 0);
        ypFrame f;
        ASSERT_EQ(peers[i].read(&f), 1);
        EXPECT_EQ(f.plain, kFrame100);
    }
    // A socket word that is not the channel's is refused.
    ASSERT_EQ(ymSendChannel(23, 1000, 0, 100, u32rec(1).data()), -2);
}

TEST_F(SocketTest, PeerExchangeLeavesTheAppServerKeyAlone)
{
    ypMsgServer app(ypKeyBlock(21), 5, nullptr);
    openTo(app);
    int port = 0;
    char host[16];
    ASSERT_EQ(ymOpenListenChannel(23, 2, 0, host, &port), YM_OK);
    ypConn peer;
    ASSERT_EQ(peer.connect(port), 0);
    ASSERT_EQ(peer.handshake(6), 0);
    Msg m;
    ASSERT_TRUE(next(&m));
    ASSERT_EQ(m.msgId, YM_MSG_OPENED);

    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(1).data()), 0);
    ASSERT_TRUE(app.waitFrames(2));
    EXPECT_EQ(app.frames()[1].plain, kFrame100);
}

TEST_F(SocketTest, SendWaitsForTheKeyExchange)
{
    ypMsgServer srv(ypKeyBlock(31), 5, nullptr);
    srv.holdKeyReply(true);
    ASSERT_EQ(ymOpenChannelToPeer(10, "127.0.0.1", srv.port(), 0, YM_FLAG_CLIENT), YM_OK);
    std::atomic<int> result{99};
    std::thread sender([&] { result = ymSendChannel(10, 0, 0, 100, u32rec(1).data()); });
    ASSERT_TRUE(srv.waitFrames(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 99);   // still waiting
    srv.holdKeyReply(false);
    sender.join();
    EXPECT_EQ(result.load(), 0);
    ASSERT_TRUE(srv.waitFrames(2));
    EXPECT_EQ(srv.frames()[1].plain, kFrame100);   // went out under the new key
}

TEST_F(SocketTest, SendBeforeTheExchangeFailsAfterFiveSecondsOnTheClock)
{
    ManualClock clock;
    ypMsgServer srv(ypKeyBlock(32), 5, nullptr);
    srv.holdKeyReply(true);
    ASSERT_EQ(ymOpenChannelToPeer(10, "127.0.0.1", srv.port(), 0, YM_FLAG_CLIENT), YM_OK);
    std::atomic<int> result{99};
    std::thread sender([&] { result = ymSendChannel(10, 0, 0, 100, u32rec(1).data()); });
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result.load(), 99);
    clock.advance(1);
    sender.join();
    EXPECT_EQ(result.load(), YM_CLOSED);
    EXPECT_TRUE(logged("key exchange of socket"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(srv.frames().size(), 1u);   // nothing left under the handshake cipher
}

TEST_F(SocketTest, PartialFramesAcrossReads)
{
    ypConn *client = nullptr;
    std::atomic<int> step{0};
    ypMsgServer srv(ypKeyBlock(41), 5, [&](ypConn &c, const ypFrame &f) {
        if (f.msgId == 100)
            client = &c;
        step = 1;
    });
    openTo(srv);
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(1).data()), 0);
    ASSERT_TRUE(srv.waitFrames(2));
    while (!step.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(client, nullptr);

    // Two frames and ten bytes of a third, then the rest.
    uint32_t a = 5, b = 6, c = 7;
    ypBytes bytes = client->pack(100, &a);
    ypBytes f2 = client->pack(100, &b), f3 = client->pack(100, &c);
    bytes.insert(bytes.end(), f2.begin(), f2.end());
    bytes.insert(bytes.end(), f3.begin(), f3.begin() + 10);
    ASSERT_EQ(client->sendRaw(bytes.data(), bytes.size()), 0);
    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(rd32(m.record.data()), 5u);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(rd32(m.record.data()), 6u);
    ymChannel_t ch;
    ymGetChannel(10, &ch);
    ymskSlotInfo_t si;
    for (int i = 0; i < 5000 && (ymskGetSlot(ch.socketWord, &si), si.partialLen != 10); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(si.partialLen, 10);
    ASSERT_EQ(client->sendRaw(f3.data() + 10, f3.size() - 10), 0);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(rd32(m.record.data()), 7u);
}

TEST_F(SocketTest, PeerCloseIsALossWithAClearedChannelAndAReuseDelay)
{
    ManualClock clock;
    ypMsgServer srv(ypKeyBlock(51), 5, nullptr);
    openTo(srv);
    ymChannel_t ch;
    ASSERT_EQ(ymGetChannel(10, &ch), YM_OK);
    int slot = ch.socketWord;
    srv.dropConnections();
    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_LOST);
    EXPECT_EQ(m.channel, 10);
    EXPECT_EQ(rd32(m.record.data()), 10u);
    EXPECT_EQ(m.socketWord, slot);
    ASSERT_EQ(ymGetChannel(10, &ch), YM_OK);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);
    EXPECT_EQ(ch.socketWord, -1);
    ymskSlotInfo_t si;
    ASSERT_EQ(ymskGetSlot(slot, &si), 0);
    EXPECT_EQ(si.state, (uint32_t)YMSK_FREE);
    EXPECT_EQ(si.reuseAtMs, plClockTickMs() + 5000);

    // Within the delay a new connection takes another slot; after it, the slot is free again.
    openTo(srv, 11);
    ymGetChannel(11, &ch);
    EXPECT_NE(ch.socketWord, slot);
    ASSERT_EQ(ymCloseChannel(11), YM_OK);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_LOST);
    clock.advance(5000);
    openTo(srv, 12);
    ymGetChannel(12, &ch);
    EXPECT_EQ(ch.socketWord, slot);
}

TEST_F(SocketTest, BrokenStreamIsALostConnection)
{
    ypMsgServer srv(ypKeyBlock(52), 5, [](ypConn &c, const ypFrame &) {
        ypBytes junk(16, 0xa5);
        c.sendRaw(junk.data(), junk.size());
    });
    openTo(srv);
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(1).data()), 0);
    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_LOST);
    ymChannel_t ch;
    ymGetChannel(10, &ch);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);
}

TEST_F(SocketTest, ListenPortScanAndExactPort)
{
    // The first free port held by someone else: the scan goes on past it. Ports 8000..8999 are
    // shared with every process on the machine. The held port is found by the same scan with the
    // same address reuse, so a port left only in TIME_WAIT counts alike for both; a port that
    // another process frees between the two scans lets the channel land below the held one, and
    // then the round is tried again, a bounded number of times.
    plSocket_t hold = PL_SOCKET_NONE;
    uint16_t held = 0;
    char host[16];
    int port = 0;
    for (int round = 0; round < 50 && hold == PL_SOCKET_NONE; round++) {
        hold = plNetTcpSocket();
        plNetSetReuseAddr(hold, 1);
        ASSERT_EQ(plNetBindScan(hold, 0, 8000, 8999, &held), PL_NET_OK);
        ASSERT_EQ(plNetListen(hold, 1), 0);
        port = 0;
        ASSERT_EQ(ymOpenListenChannel(23, 2, 0, host, &port), YM_OK);
        if (port < (int)held) {
            ymCloseChannel(23);
            plNetClose(hold);
            hold = PL_SOCKET_NONE;
        }
    }
    ASSERT_NE(hold, PL_SOCKET_NONE) << "other processes kept freeing ports below the held one";
    EXPECT_GT(port, (int)held);
    EXPECT_LE(port, 8999);
    int exact = held;
    EXPECT_EQ(ymOpenListenChannel(24, 2, 0, host, &exact), YM_BIND_FAILED);
    EXPECT_TRUE(logged("ymskOpenListenChannel: Bind failed"));
    ymChannel_t ch;
    ymGetChannel(24, &ch);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);
    EXPECT_EQ(ymOpenListenChannel(23, 2, 0, host, &port), YM_ALREADY_OPEN);
    EXPECT_EQ(ymOpenListenChannel(25, 3, 0, host, &port), YM_BADARG);
    plNetClose(hold);
}

TEST_F(SocketTest, ConcurrentSendersNeverInterleave)
{
    ypMsgServer srv(ypKeyBlock(61), 5, nullptr);
    openTo(srv);
    const int kThreads = 4, kEach = 150;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++)
        ts.emplace_back([t] {
            for (int i = 0; i < kEach; i++) {
                uint8_t rec[4];
                uint32_t v = (uint32_t)(t << 16 | i);
                memcpy(rec, &v, 4);
                EXPECT_EQ(ymSendChannel(10, 0, 0, 100, rec), 0);
            }
        });
    for (auto &t : ts)
        t.join();
    ASSERT_TRUE(srv.waitFrames(1 + kThreads * kEach));
    auto frames = srv.frames();
    int nextOf[kThreads] = {0};
    for (size_t i = 1; i < frames.size(); i++) {
        ASSERT_EQ(frames[i].msgId, 100);
        uint32_t v = frames[i].u32(0);
        int t = (int)(v >> 16);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ((int)(v & 0xffff), nextOf[t]++);
    }
}

TEST_F(SocketTest, TextLineChannel)
{
    plSocket_t l = plNetTcpSocket();
    ASSERT_EQ(plNetBind(l, plNetAddr(127, 0, 0, 1), 0), PL_NET_OK);
    ASSERT_EQ(plNetListen(l, 4), 0);
    uint16_t port = 0;
    plNetLocalName(l, nullptr, &port);
    ASSERT_EQ(ymOpenChannelToPeer(3, "127.0.0.1", port, 0, YM_FLAG_CLIENT | YM_FLAG_STREAM), YM_OK);
    plSocket_t a = plNetAccept(l, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);
    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_OPENED);
    EXPECT_EQ(std::string((const char *)m.record.data() + 8), "Stream");

    ASSERT_EQ(plNetSendAll(a, "A\r\nB\n", 5, nullptr), 5);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_TEXT_LINE);
    EXPECT_EQ(std::string((const char *)m.record.data()), "A\r\n");
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(std::string((const char *)m.record.data()), "B\n");

    ASSERT_EQ(ymSendChannel(3, 0, 0, YM_MSG_TEXT_LINE, "JOIN #x\r\n"), 0);
    ypConn raw(a);
    std::string got;
    while (got.size() < 9 && raw.readRaw(&got) > 0) {
    }
    EXPECT_EQ(got, "JOIN #x\r\n");
    // A frame channel refuses raw text.
    ypMsgServer srv(ypKeyBlock(71), 5, nullptr);
    openTo(srv);
    EXPECT_EQ(ymSendChannel(10, 0, 0, YM_MSG_TEXT_LINE, "x\n"), -1);
    plNetClose(l);
}

TEST_F(SocketTest, SecondInitFailsAndClosedChannelRefuses)
{
    EXPECT_EQ(ymskInit(), -1);
    EXPECT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(1).data()), YM_CLOSED);
    EXPECT_EQ(ymOpenChannelToPeer(10, "no-such-host.invalid", 7000, 0, 1), YM_CLOSED);
    EXPECT_TRUE(logged("HostName not found"));
    uint16_t deadPort;
    {
        ypMsgServer gone(ypKeyBlock(1), 5, nullptr, 1);
        deadPort = (uint16_t)gone.port();
    }
    EXPECT_EQ(ymOpenChannelToPeer(10, "127.0.0.1", deadPort, 0, 1), YM_CLOSED);
    EXPECT_TRUE(logged("ymskConnect: Connection failed"));
}

// The layer stopped at once after it started, before its message thread may have run, still
// ends that thread; one used at once reads what comes in.
TEST_F(SocketTest, StoppedOrUsedAtOnceAfterItStarts)
{
    for (int round = 0; round < 20; round++) {
        ymskDestroy();
        ASSERT_FALSE(ymskIsStarted());
        ASSERT_EQ(ymskInit(), 0) << "round " << round;
    }
    ypMsgServer srv(ypKeyBlock(3), 5, [](ypConn &c, const ypFrame &f) {
        if (f.msgId == 100) {
            uint32_t v = f.u32(0) + 1;
            c.send(100, &v);
        }
    });
    openTo(srv);
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(41).data()), 0);
    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, 100);
    EXPECT_EQ(rd32(m.record.data()), 42u);
}

TEST_F(SocketTest, SharedPlainSocketCarriesRoutesAndCloseNotices)
{
    ypMsgServer srv({}, 0, [](ypConn &c, const ypFrame &f) {
        if (f.msgId == 100)
            c.send(100, f.record.data(), f.route);
    });
    const uint32_t flags = YM_FLAG_CLIENT | YM_FLAG_SHARED | YM_FLAG_PLAIN;
    ASSERT_EQ(ymOpenChannelToPeer(10, "127.0.0.1", srv.port(), 0, flags), YM_OK);
    ASSERT_EQ(ymOpenChannelToPeer(11, "127.0.0.1", srv.port(), 0, flags), YM_OK);
    ymChannel_t a, b;
    ymGetChannel(10, &a);
    ymGetChannel(11, &b);
    EXPECT_EQ(a.socketWord & 0xffff, b.socketWord & 0xffff);
    EXPECT_NE(a.socketWord >> 16, 0);
    EXPECT_NE(a.socketWord >> 16, b.socketWord >> 16);
    Msg m;
    for (int ch : {10, 11}) {
        ASSERT_TRUE(next(&m));
        EXPECT_EQ(m.msgId, YM_MSG_OPENED);
        EXPECT_EQ(m.channel, ch);
    }
    EXPECT_EQ(srv.connections(), 1);
    ymskSlotInfo_t si;
    ymskGetSlot(a.socketWord & 0xffff, &si);
    EXPECT_EQ(si.state, (uint32_t)(YMSK_CONNECTED | YMSK_SHARED));
    EXPECT_EQ(si.cipher, 0u);

    // Frames carry their route; the plain frame is the fixed vector with the route filled in.
    ASSERT_EQ(ymSendChannel(11, 0, 0, 100, u32rec(1).data()), 0);
    ASSERT_TRUE(srv.waitFrames(3));
    ypBytes want = kFrame100;
    want[7] = (uint8_t)(b.socketWord >> 16);
    EXPECT_EQ(srv.frames()[2].plain, want);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, 100);
    EXPECT_EQ(m.socketWord, b.socketWord);

    // Closing one route sends the close notice and keeps the socket for the other.
    ASSERT_EQ(ymCloseChannel(11), YM_OK);
    ASSERT_TRUE(srv.waitFrames(4));
    EXPECT_EQ(srv.frames()[3].msgId, YM_MSG_CLOSE);
    EXPECT_EQ(srv.frames()[3].u32(0), 11u);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_LOST);
    EXPECT_EQ(m.channel, 11);
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(2).data()), 0);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, 100);
    EXPECT_EQ(rd32(m.record.data()), 2u);
    ymGetChannel(10, &a);
    EXPECT_EQ(a.type, (uint32_t)YM_CHANNEL_CONNECTED);
}

TEST_F(SocketTest, PeerCloseNoticeAndABadKeyBlockCloseTheSocket)
{
    ypMsgServer notice(ypKeyBlock(81), 5, [](ypConn &c, const ypFrame &f) {
        uint32_t rec[2] = {10, 0};
        if (f.msgId == 100)
            c.send(YM_MSG_CLOSE, rec);
    });
    openTo(notice);
    ASSERT_EQ(ymSendChannel(10, 0, 0, 100, u32rec(1).data()), 0);
    Msg m;
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_LOST);
    ymChannel_t ch;
    ymGetChannel(10, &ch);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);

    // A key block whose even bytes are not a permutation is refused and the socket closed.
    ypMsgServer bad(ypBytes(64, 0), 7, nullptr);
    ASSERT_EQ(ymOpenChannelToPeer(11, "127.0.0.1", bad.port(), 0, YM_FLAG_CLIENT), YM_OK);
    ASSERT_TRUE(next(&m));
    EXPECT_EQ(m.msgId, YM_MSG_LOST);
    EXPECT_EQ(m.channel, 11);
    EXPECT_TRUE(logged("Invalid Cipher Code Received!!!"));
}

// Hundreds of sockets become ready together (more than one wait hands over): every one is read,
// and each frame reaches the channel of its own socket.
TEST_F(SocketTest, EverySocketOfABurstIsReadOnItsOwnChannel)
{
    const int kSockets = 300, kFirst = 10;
    ymskDestroy();
    ymDestroy();
    ASSERT_EQ(ymInit(kFirst + kSockets, 199), YM_OK);
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    std::vector<std::pair<ypConn *, uint32_t>> held;   // the server thread's alone
    ypMsgServer srv(ypKeyBlock(91), 5, [&held](ypConn &c, const ypFrame &f) {
        if (f.msgId != 100)
            return;
        held.push_back({&c, f.u32(0)});
        if ((int)held.size() < kSockets)
            return;
        // Every answer at once, each socket's own value back to it.
        for (auto &h : held)
            h.first->send(100, &h.second);
    });
    for (int i = 0; i < kSockets; i++) {
        ASSERT_EQ(ymOpenChannelToPeer(kFirst + i, "127.0.0.1", srv.port(), 0, YM_FLAG_CLIENT), YM_OK);
        Msg m;
        ASSERT_TRUE(next(&m));
        ASSERT_EQ(m.msgId, YM_MSG_OPENED);
    }
    for (int i = 0; i < kSockets; i++)
        ASSERT_EQ(ymSendChannel(kFirst + i, 0, 0, 100, u32rec((uint32_t)(kFirst + i)).data()), 0);
    std::set<int> seen;
    for (int i = 0; i < kSockets; i++) {
        Msg m;
        ASSERT_TRUE(next(&m)) << "after " << i << " answers";
        ASSERT_EQ(m.msgId, 100);
        EXPECT_EQ((int)rd32(m.record.data()), m.channel);
        seen.insert(m.channel);
    }
    EXPECT_EQ((int)seen.size(), kSockets);
}
