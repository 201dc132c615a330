// The peer transfer over loopback for tests: the client (Ann) with a real peer listen channel and
// pool, friends Bob and Cy, a recorder in place of the App Server sends, the scripted second user
// of tests/peers, and the manual clock; what arrives is dispatched through the connection
// manager's handler table as the program does. Every wait is bounded in real time.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "client/shell/ycevent.h"
#include "client/shell/ycfiledlg.h"
#include "client/shell/ycwindow.h"
#include "community/friends/yfpeer.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrdialogs.h"
#include "platform/kernel/plclock.h"
#include "platform/window/plchooser.h"
#include "platform/window/plwindow.h"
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
