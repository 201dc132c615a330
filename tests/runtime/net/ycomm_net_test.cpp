// Connection manager against loopback App and Update Servers: connect and handshake, the
// connection states, the back-off on the manual clock, reconnecting after the server drops, off
// line after a refused update, the channel check, unknown ids, usage and position reports, login
// changes; and every client message format through the packer and back.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/plclock.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ympacket.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypservices.h"
#include "tests/runtime/net/ymtest_support.h"

// ---- doubles of the services the manager calls ----
namespace {
struct Calls {
    std::map<std::string, int> n;
    std::map<std::string, std::string> prefs;
    int versionResult = 0;
    int navigating = 0;
    int sceneId = 0;
    float x = 0, y = 0;
    std::vector<int> online;
    std::vector<int> peerClosed;
};
Calls g;
std::mutex g_lock;   // ycUpdtStart runs on the reconnect thread
void s_Count(const char *name)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.n[name]++;
}
int s_Calls(const char *name)
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.n[name];
}

int ycVersionInit(void)
{
    s_Count("version");
    return g.versionResult;
}
void ycInterfaceSetOnline(int online) { g.online.push_back(online); }
void ycInterfaceChatClosed(void) { s_Count("chatClosed"); }
int ycIsNavigating(void) { return g.navigating; }
void ycUserPosition(float *x, float *y)
{
    *x = g.x;
    *y = g.y;
}
char *ycPrefsGetValue(const char *name, char *buf, size_t size)
{
    auto it = g.prefs.find(name);
    if (it == g.prefs.end())
        return nullptr;
    snprintf(buf, size, "%s", it->second.c_str());
    return buf;
}
int yfPeerInit(int, int, int, const char *, const int *) { return 0; }
void yfPeerConnected(int) { s_Count("peerConnected"); }
void yfPeerChannelClosed(int channel) { g.peerClosed.push_back(channel); }
void yfPeerSocketClosed(int32_t) { s_Count("peerSocketClosed"); }
int yfrActivate(uint32_t, uint32_t, const char *)
{
    s_Count("activate");
    return 0;
}
void yfrSendPosition(void) { s_Count("friendsPos"); }
void yfrClearList(void) { s_Count("clearList"); }
void yfDestroy(void) { s_Count("yfDestroy"); }
void ychLeave(void) { s_Count("chLeave"); }
void ycChatLeaveRoom(void) { s_Count("leaveRoom"); }
void ycChatSendPosition(void) { s_Count("chatPos"); }
void ycLoginPrompt(void) { s_Count("prompt"); }
void ycLoginAuto(void) { s_Count("auto"); }
void ycLoginUpdatePersonality(void) { s_Count("personality"); }
void ycLeaseMgrConnectionLost(void) { s_Count("leaseLost"); }
int ycSceneId(void) { return g.sceneId; }
// The area is what the manager reports; a simple stand-in: tract digits of both axes.
uint32_t ymLocationIdFromXY(uint32_t x, uint32_t y) { return (x / 512) << 12 | (y / 512) << 20; }

const ycCommHooks_t s_hooks = {
    ycVersionInit, ycInterfaceSetOnline, ycInterfaceChatClosed, ycIsNavigating, ycUserPosition,
    ycPrefsGetValue, yfPeerInit, yfPeerConnected, yfPeerChannelClosed, yfPeerSocketClosed,
    yfrActivate, yfrSendPosition, yfrClearList, yfDestroy, ychLeave, ycChatLeaveRoom,
    ycChatSendPosition, ycLoginPrompt, ycLoginAuto, ycLoginUpdatePersonality, ycLeaseMgrConnectionLost,
    ycSceneId, ymLocationIdFromXY,
};
}   // namespace

void ycUpdtStart(void) { s_Count("updtStart"); }
void ycUpdtStop(void)
{
    s_Count("updtStop");
    ycCommSetUpdateWanted(0);
}

// ---- fixture ----

class CommTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        g = Calls();
        ytInit();
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(9, "ylerror.log"), 0);
        uint8_t a[YM_KEYBLOCK_LEN];
        ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
        ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
    }
    void TearDown() override
    {
        if (m_started)
            ycCommDestroy();
        ycCommSetHooks(nullptr);
        ylLogReset();
        ytDestroy();
    }
    void start(std::vector<ypServiceEntry> services)
    {
        ypWriteServiceList(dir.file("ServiceCash.cfg"), services);
        ycCommSetHooks(&s_hooks);
        ASSERT_EQ(ycCommInit(), 0);
        m_started = true;
    }
    // Runs main-loop turns (real time, up to 30 s: a bound for a loaded machine, not a pace) until
    // the condition holds.
    bool pump(const std::function<bool()> &cond)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            ycCommProcessQueueCallback();
            if (cond())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool connectApp()
    {
        clock.advance(1);
        if (!pump([] { return ycCommConnState() == YC_CONN_UP; }))
            return false;
        ycCommProcessQueueCallback();   // the turn after the opened message reacts to it
        // The reconnect thread turns to the listen channel once its attempt is through; by then it
        // must not have taken the state back to "waiting for the opened message", which would
        // silence every report.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (info().listenPending && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ycCommConnState() == YC_CONN_UP;
    }
    ycCommManagerInfo_t info()
    {
        ycCommManagerInfo_t i;
        ycCommGetManagerInfo(&i);
        return i;
    }
    ManualClock clock;
    bool m_started = false;
};

static ypBytes s_U32s(std::initializer_list<uint32_t> words)
{
    Rec r;
    for (uint32_t w : words)
        r.u32(w);
    return r.b;
}

TEST_F(CommTest, ConnectsHandshakesAndSendsTheSourceTag)
{
    ypService app(5, 11);
    g.prefs["SourceTag"] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    g.prefs["AnonAcctno"] = "4711";
    start({{"AppServer", app.port(), 0}, {"UpdtServer", ypClosedPort(), 0}});
    EXPECT_EQ(ycCommState.anonAccount, 4711u);
    EXPECT_EQ(ycCommConnState(), YC_CONN_DOWN);
    ASSERT_TRUE(connectApp()) << log();
    EXPECT_EQ(app.connections(), 1);
    EXPECT_EQ(s_Calls("version"), 1);
    EXPECT_EQ(g.online, std::vector<int>{1});
    // The login state was -1 (prompt due), so opening offers the prompt.
    EXPECT_EQ(ycCommState.loginState, -1);
    EXPECT_EQ(s_Calls("prompt"), 1);
    ASSERT_TRUE(app.waitFor(YC_MSG_SOURCE_TAG));
    ypFrame tag = app.framesOf(YC_MSG_SOURCE_TAG)[0];
    EXPECT_EQ(tag.text(0, 16), std::string("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(tag.u32(16), 0u);
    EXPECT_EQ(tag.u32(24), 4711u);
    // With the App Server up the listen channel opens and the reconnect thread ends.
    ASSERT_TRUE(pump([&] { return info().listenPort > 0 && info().threadState == 0; }));
    EXPECT_EQ(info().appNextMs, 0u);
    EXPECT_EQ(info().updtNextMs, 0u);   // the Update Server waits for a login
    ycCommProcessQueueCallback();
    EXPECT_EQ(s_Calls("version"), 1);
}

TEST_F(CommTest, BackOffGapsOnTheManualClock)
{
    start({{"AppServer", ypClosedPort(), 0}});
    ycCommProcessQueueCallback();   // starts the reconnect thread
    const uint32_t want[] = {2, 4, 8, 16, 32, 64, 60, 120, 60, 120};
    uint32_t due = info().appNextMs;
    // The thread's rest is measured from when its wait begins: the clock moves only once the thread
    // rests (a move made while it is between reading the clock and waiting would put its wake-up
    // that much later, past what the test ever moves the clock to).
    for (uint32_t gap : want) {
        ASSERT_TRUE(clock.waitForWaiters(1)) << gap;
        clock.advance(due + 1 - plClockTickMs());
        ASSERT_TRUE(pump([&] { return info().appNextMs != due; })) << gap;
        due = info().appNextMs;
        EXPECT_EQ(due - plClockTickMs(), gap * 1000) << gap;
        // Reaching the due time is not enough: the clock must have passed it.
        ASSERT_TRUE(clock.waitForWaiters(1)) << gap;
        clock.advance(gap * 1000);
        for (int i = 0; i < 5; i++) {
            ycCommProcessQueueCallback();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(info().appNextMs, due);
    }
    EXPECT_EQ(ycCommConnState(), YC_CONN_DOWN);
    EXPECT_TRUE(logged("Attempt to reconnect main channel failed -12 !!!"));
}

TEST_F(CommTest, ReconnectsOneSecondAfterTheServerDrops)
{
    ypService app(5, 12);
    start({{"AppServer", app.port(), 0}});
    ASSERT_TRUE(connectApp());
    ycCommState.loginState = 1;   // logged in
    ycCommState.loginChanged = 0;
    app.dropConnections();
    ASSERT_TRUE(pump([] { return ycCommConnState() == YC_CONN_DOWN; }));
    EXPECT_EQ(info().appNextMs, plClockTickMs() + 1000);
    EXPECT_EQ(info().appIntervalS, 1u);
    EXPECT_EQ(s_Calls("leaseLost"), 1);
    EXPECT_EQ(g.online, (std::vector<int>{1, 0}));
    EXPECT_EQ(ycCommState.loginState, 0);   // the login went with the connection
    clock.advance(1001);
    ASSERT_TRUE(pump([] { return ycCommConnState() == YC_CONN_UP; })) << log();
    EXPECT_EQ(app.connections(), 2);
    EXPECT_EQ(s_Calls("version"), 1);   // only for the first connection of the run
}

TEST_F(CommTest, RefusedUpdateLeavesTheClientOffLine)
{
    ypService app(5, 13);
    g.versionResult = 1;
    start({{"AppServer", app.port(), 0}});
    clock.advance(1);
    ASSERT_TRUE(pump([] { return ycCommConnState() == YC_CONN_OFFLINE; }));
    EXPECT_TRUE(logged("ycCommProcessQueueCallback: version check failed"));
    EXPECT_TRUE(logged("ycCommOffLine: closing connection to App Server"));
    ymChannel_t ch;
    ASSERT_EQ(ymGetChannel(YC_APP_CHANNEL, &ch), 0);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);
    // No further attempts, however long the wait.
    for (int i = 0; i < 5; i++) {
        clock.advance(200000);
        ycCommProcessQueueCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(app.connections(), 1);
    EXPECT_EQ(ycCommConnState(), YC_CONN_OFFLINE);
    EXPECT_TRUE(app.framesOf(YC_MSG_SOURCE_TAG).empty());
    // Leaving the off-line state connects again at once.
    ycCommOffLine(0);
    EXPECT_EQ(ycCommState.loginState, -1);
    EXPECT_EQ(info().updtWanted, -1);
    clock.advance(1);
    ASSERT_TRUE(pump([] { return ycCommConnState() == YC_CONN_UP; }));
    EXPECT_EQ(app.connections(), 2);
}

TEST_F(CommTest, GoingOffLineWhileReconnectedClosesTheChannel)
{
    ypService app(5, 14);
    start({{"AppServer", app.port(), 0}});
    // The turn that starts the reconnect thread also drains the queue: the attempt falls due only
    // after it, so the opened message cannot be dispatched in that turn.
    ycCommProcessQueueCallback();
    clock.advance(1);
    // Connected, but the opened message has not been dispatched yet. An attempt that fails on a
    // loaded machine sets the next one on the manual clock: move the clock to it, as time would.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ycCommConnState() != YC_CONN_RECONNECTED && std::chrono::steady_clock::now() < until) {
        uint32_t next = info().appNextMs;
        if (next && (int32_t)(next - plClockTickMs()) > 1)
            clock.advance(next + 1 - plClockTickMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ycCommConnState(), YC_CONN_RECONNECTED) << log();
    ycCommOffLine(1);
    EXPECT_EQ(ycCommConnState(), YC_CONN_OFFLINE);
    EXPECT_TRUE(pump([] {
        ymChannel_t ch;
        return ymGetChannel(YC_APP_CHANNEL, &ch) == 0 && ch.type == (uint32_t)YM_CHANNEL_CLOSED;
    }));
    // Further turns (the opened message of the closed connection among them) leave it off line.
    for (int i = 0; i < 20; i++) {
        ycCommProcessQueueCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ymChannel_t ch;
    ASSERT_EQ(ymGetChannel(YC_APP_CHANNEL, &ch), 0);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);
    EXPECT_EQ(ycCommConnState(), YC_CONN_OFFLINE);
}

TEST_F(CommTest, FlaggedServiceIsRefusedAndItsChannelClosed)
{
    ypService app(5, 15);
    start({{"AppServer", app.port(), 1}});
    // The first attempt is due at once: the reconnect thread may make it before or after the clock
    // moves on. Either way the next one comes two seconds after it.
    uint32_t before = plClockTickMs();
    clock.advance(1);
    uint32_t after = plClockTickMs();
    // The reconnect thread logs the refusal, then sets the next attempt: wait for both (bounded).
    ASSERT_TRUE(pump([&] {
        uint32_t next = info().appNextMs;
        return logged("Attempt to reconnect main channel failed -13 !!!") &&
               (next == before + 2000 || next == after + 2000);
    })) << "next attempt " << info().appNextMs << " at tick " << plClockTickMs() << "\n" << log();
    EXPECT_EQ(info().appIntervalS, 2u);
    ymChannel_t ch;
    ASSERT_EQ(ymGetChannel(YC_APP_CHANNEL, &ch), 0);
    EXPECT_EQ(ch.type, (uint32_t)YM_CHANNEL_CLOSED);
    EXPECT_EQ(ycCommConnState(), YC_CONN_DOWN);
}

static std::vector<std::pair<int, int>> s_got;   // (id, channel) of handled messages
static int s_TestHandler(int channel, int32_t, int msgId, void *record, int recordLen)
{
    EXPECT_NE(record, nullptr);
    EXPECT_GT(recordLen, 0);
    s_got.push_back({msgId, channel});
    return 0;
}

TEST_F(CommTest, ChannelCheckDropsForgedSiteUpdateAndUnknownIdsAreLogged)
{
    ypService app(5, 16), updt(6, 17);
    // The Update Server answers a request with an id nobody handles and the end of the update.
    updt.reply(YC_MSG_UPDATE_REQ, 102, Rec().u32(1).u32(2).text("x", 64).b);
    updt.reply(YC_MSG_UPDATE_REQ, 153, s_U32s({777}));
    start({{"AppServer", app.port(), 0}, {"UpdtServer", updt.port(), 0}});
    s_got.clear();
    ycMsgSetHandler(153, s_TestHandler);
    ASSERT_TRUE(connectApp());
    // A login schedules the Update Server one interval later.
    ycCommState.loginState = 1;
    ycCommState.memberId = 42;
    ycCommState.loginChanged = 1;
    ycCommProcessQueueCallback();
    EXPECT_EQ(s_Calls("activate"), 1);
    EXPECT_EQ(info().updtNextMs, plClockTickMs() + 1000);
    clock.advance(1001);
    ASSERT_TRUE(pump([] { return s_Calls("updtStart") == 1; })) << log();
    ycMsgUpdateReq_t req = {0, 0, 1, 0};
    ASSERT_EQ(ymSendChannel(YC_UPDT_CHANNEL, 0, 0, YC_MSG_UPDATE_REQ, &req), 0);
    ASSERT_TRUE(updt.waitFor(YC_MSG_UPDATE_REQ));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (s_got.empty() && std::chrono::steady_clock::now() < until) {
        ycCommDispatchQueue(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(s_got.size(), 1u);
    EXPECT_EQ(s_got[0], std::make_pair(153, YC_UPDT_CHANNEL));
    EXPECT_TRUE(logged("Unknown Message Received:\n        Channel 22, Socket"));
    EXPECT_TRUE(logged(", ID 102\n"));

    // Another client on the peer channel forges an end of update.
    ASSERT_TRUE(pump([&] { return info().listenPort > 0; }));
    ypConn peer;
    ASSERT_EQ(peer.connect(info().listenPort), 0);
    ASSERT_EQ(peer.handshake(7), 0);
    ASSERT_EQ(peer.send(153, s_U32s({999}).data()), 0);
    ASSERT_TRUE(pump([this] { return logged("ycCommDispatchQueue: message 153 refused from channel 23"); }));
    EXPECT_EQ(s_got.size(), 1u);
}

TEST_F(CommTest, UsageAndPositionReports)
{
    ypService app(5, 18);
    g.prefs["AnonAcctno"] = "4711";
    start({{"AppServer", app.port(), 0}});
    ASSERT_TRUE(connectApp());
    ycCommState.memberId = 42;
    // Each turn reads the position; x / 4 / 512 gives the stand-in area.
    struct Step {
        float x, y;
        int navigating, scene;
        std::vector<uint32_t> kinds;
    } steps[] = {
        {100, 100, 0, 0, {}},            // area 0: nothing
        {4096, 100, 0, 0, {6, 5}},       // far, and a new area
        {4100, 100, 0, 0, {}},           // same area
        {8192, 100, 1, 0, {6}},          // far; no area report during a flight
        {8193, 100, 0, 0, {}},           // the area was taken over during the flight
        {20000, 100, 0, 0x10001, {}},    // not in the world scene
        {9000, 100, 0, 0, {6, 5}},
        {1000, 100, 0, 0, {}},           // far, but into area 0
    };
    size_t seen = 0;
    for (auto &s : steps) {
        g.x = s.x;
        g.y = s.y;
        g.navigating = s.navigating;
        g.sceneId = s.scene;
        ycCommProcessQueueCallback();
        if (!s.kinds.empty()) {
            ASSERT_TRUE(app.waitFor(YC_MSG_USAGE_EVENT, seen + s.kinds.size())) << s.x;
        }
        std::vector<ypFrame> f = app.framesOf(YC_MSG_USAGE_EVENT);
        ASSERT_EQ(f.size(), seen + s.kinds.size()) << s.x;
        for (size_t i = 0; i < s.kinds.size(); i++) {
            EXPECT_EQ(f[seen + i].u32(4), s.kinds[i]) << s.x;
            EXPECT_EQ(f[seen + i].u32(12), 4711u);
        }
        seen = f.size();
    }
    std::vector<ypFrame> f = app.framesOf(YC_MSG_USAGE_EVENT);
    EXPECT_EQ(f[0].u32(0), 2u << 12);   // the area code of x 4096
    // Mode 2 reports with the member id; mode 0 or no member id reports nothing.
    ycCommState.reportMode = 2;
    ycCommReportEvent(1, YC_REPORT_LOGIN);
    ASSERT_TRUE(app.waitFor(YC_MSG_USAGE_EVENT, seen + 1));
    EXPECT_EQ(app.framesOf(YC_MSG_USAGE_EVENT)[seen].u32(12), 42u);
    ycCommState.reportMode = 0;
    ycCommReportEvent(1, YC_REPORT_LOGOUT);
    ycCommState.reportMode = 1;
    ycCommState.memberId = 0;
    ycCommReportEvent(1, YC_REPORT_LOGOUT);
    ycCommState.memberId = 42;
    ycCommReportEvent(7, YC_REPORT_LOGOUT);
    ASSERT_TRUE(app.waitFor(YC_MSG_USAGE_EVENT, seen + 2));
    EXPECT_EQ(app.framesOf(YC_MSG_USAGE_EVENT)[seen + 1].u32(0), 7u);
}

TEST_F(CommTest, LogoutClosesAndReopensTheAppServerConnection)
{
    ypService app(5, 19);
    start({{"AppServer", app.port(), 0}});
    ASSERT_TRUE(connectApp());
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Someone");
    ycCommState.loginState = 2;
    ycCommState.loginChanged = 1;
    ycCommProcessQueueCallback();
    EXPECT_EQ(s_Calls("activate"), 1);
    ycCommState.loginState = 0;
    ycCommState.loginChanged = 1;
    ycCommProcessQueueCallback();
    EXPECT_STREQ(ycCommState.personalityName, "None");
    EXPECT_EQ(s_Calls("personality"), 1);
    EXPECT_EQ(s_Calls("clearList"), 2);
    EXPECT_TRUE(logged("ycCommDestroy(s_checkLoginChange): closing connection to App Server"));
    // The close comes back as message 98; the new connection follows a second later and starts
    // the automatic login.
    ASSERT_TRUE(pump([] { return ycCommConnState() == YC_CONN_DOWN; }));
    EXPECT_EQ(ycCommState.loginState, 0);
    EXPECT_EQ(s_Calls("auto"), 0);
    clock.advance(1000);
    ASSERT_TRUE(connectApp());
    EXPECT_EQ(app.connections(), 2);
    EXPECT_EQ(s_Calls("auto"), 1);   // which falls back to the login dialog
}

TEST_F(CommTest, HandlerTableAndChannelRules)
{
    start({{"AppServer", ypClosedPort(), 0}});
    EXPECT_NE(ycMsgGetHandler(98), nullptr);
    EXPECT_NE(ycMsgGetHandler(99), nullptr);
    for (int id : {10, 11, 13, 14, 16, 17, 100, 101, 152, 159, 174})
        EXPECT_EQ(ycMsgGetHandler(id), ysuNullProc) << id;
    int set = 0;
    for (int id = 0; id < YC_MSG_HANDLERS; id++)
        set += ycMsgGetHandler(id) != nullptr;
    EXPECT_EQ(set, 13);
    ycMsgSetHandler(300, s_TestHandler);
    ycMsgSetHandler(-1, s_TestHandler);
    EXPECT_EQ(ycMsgGetHandler(300), nullptr);
    struct {
        int id, channel, ok;
    } rules[] = {
        {150, 22, 1}, {150, 10, 0}, {150, 23, 0}, {153, 24, 0}, {110, 10, 1}, {110, 22, 0},
        {170, 10, 1}, {170, 30, 0}, {12, 3, 0},   {12, 10, 1},  {27, 3, 1},   {30, 24, 0},
        {30, 10, 1},  {30, 3, 0},   {15, 23, 0},  {98, 40, 1},  {99, 10, 1},  {42, 10, 1},
        {42, 24, 0},
    };
    for (auto &r : rules)
        EXPECT_EQ(ycMsgAcceptsChannel(r.id, r.channel), r.ok) << r.id << " on " << r.channel;
    // A message posted to the process is still handled by its id; an empty one is logged.
    ycMsgSetHandler(111, nullptr);
    uint32_t rec[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(ymSendChannel(0, 0, 0, 111, rec), 0);
    ycCommDispatchQueue(0);
    EXPECT_TRUE(logged("Unknown Message Received:\n        Channel 0, Socket 0, ID 111\n"));
}

// Friends and chat records only from the channels their senders use: a row per rule, each id on the
// channels it takes and on those it refuses. What channel 0 refuses is also posted to the own queue,
// where the dispatch drops it with its log line and hands what it takes to the handler.
TEST_F(CommTest, FriendsRecordsComeOnlyFromTheirChannels)
{
    start({{"AppServer", ypClosedPort(), 0}});
    ASSERT_EQ(ypRegisterFormats(), 0);
    struct Row {
        std::vector<int> ids, takes, refuses;
    } rows[] = {
        {{15, 28, 29, 31, 32, 33, 34, 35, 36}, {10}, {0, 24, 23, 3}},
        {{30}, {10, 0}, {24, 3}},
        {{18, 21}, {10, 3}, {0, 24}},
        {{19}, {23}, {24, 0, 10}},
        {{20}, {24, 60, 0}, {23, 10}},
        {{12}, {10}, {3, 0}},
        {{22}, {10, 3}, {0, 24}},
        {{23, 24, 25, 26, 27}, {3}, {10, 0}},
    };
    std::vector<uint8_t> zero(5000, 0);
    for (const Row &r : rows) {
        for (int id : r.ids) {
            for (int ch : r.takes)
                EXPECT_EQ(ycMsgAcceptsChannel(id, ch), 1) << id << " on " << ch;
            for (int ch : r.refuses)
                EXPECT_EQ(ycMsgAcceptsChannel(id, ch), 0) << id << " on " << ch;
            bool zeroTaken = std::find(r.takes.begin(), r.takes.end(), 0) != r.takes.end();
            s_got.clear();
            ycMsgSetHandler(id, s_TestHandler);
            ASSERT_EQ(ymSendChannel(0, 0, 0, id, zero.data()), 0) << id;
            ycCommDispatchQueue(0);
            std::string line = "ycCommDispatchQueue: message " + std::to_string(id) + " refused from channel 0";
            EXPECT_EQ(logged(line), !zeroTaken) << id;
            EXPECT_EQ(s_got.size(), zeroTaken ? 1u : 0u) << id;
        }
    }
}

// A friend's status that the App Server relays the moment the session stands, before the main loop
// has activated the friends module of the login, is unpacked and handled, not refused as an unknown
// id: the relayed friends formats are known from the start.
TEST_F(CommTest, AFriendStatusRelayedBeforeTheFirstActivationIsTaken)
{
    ypService app(5, 24);
    g.prefs["SourceTag"] = "TAG";
    start({{"AppServer", app.port(), 0}, {"UpdtServer", ypClosedPort(), 0}});
    for (int id : {15, 16, 17, 19, 20, 28, 29, 30, 31, 32, 33, 34, 35, 36}) {
        ymMsgFormat_t f;
        EXPECT_EQ(ymGetMessageFormat(id, &f), 0) << id;
    }
    ymMsgFormat_t status;
    ASSERT_EQ(ymGetMessageFormat(32, &status), 0);
    EXPECT_STREQ(status.format, "c32c32c24lfffffllm256l");
    // The server relays the status at the first frame the client sends (its source tag).
    Rec r;
    r.text("Bob", 32).text("Ann", 32).text("10.0.0.7", 24).u32(0);
    for (int i = 0; i < 5; i++)
        r.u32(0);
    r.u32(4).u32(0).text("", 256).u32(0);
    app.reply(YC_MSG_SOURCE_TAG, 32, r.b);
    s_got.clear();
    ycMsgSetHandler(32, s_TestHandler);
    ASSERT_TRUE(connectApp()) << log();
    ASSERT_EQ(s_Calls("activate"), 0);
    ASSERT_TRUE(pump([] { return !s_got.empty(); })) << log();
    EXPECT_EQ(s_got[0], std::make_pair(32, YC_APP_CHANNEL));
    EXPECT_FALSE(logged("Invalid Message ID received 32")) << log();
    EXPECT_FALSE(logged("ympkReceivedBuffer error")) << log();
}

// ---- formats ----

// A record whose fields hold recognisable values that survive the wire forms.
static Bytes s_SampleRecord(const char *format)
{
    Bytes b;
    uint32_t k = 1;
    for (const char *p = format; *p;) {
        char letter = *p++;
        uint32_t n = 0;
        while (*p >= '0' && *p <= '9')
            n = n * 10 + (uint32_t)(*p++ - '0');
        Rec r;
        switch (letter) {
        case 'b':
            r.u32(k & 0xff);
            break;
        case 's':
            r.u32(0x100 + k);
            break;
        case 'd': {
            double d = 1.5 * k;
            r.raw(&d, 8);
            break;
        }
        case 'f': {
            float f = 0.25f * k;
            r.raw(&f, 4);
            break;
        }
        case 'c': {
            std::string t(n - 1, (char)('a' + k % 26));
            r.text(t.c_str(), n);
            break;
        }
        case 'r': {
            r.u32(n);
            Bytes d(n);
            for (uint32_t i = 0; i < n; i++)
                d[i] = (uint8_t)(i * 7 + k);
            r.raw(d.data(), n);
            break;
        }
        default:
            r.u32(0x01020300 + k);
        }
        b.insert(b.end(), r.b.begin(), r.b.end());
        k++;
    }
    return b;
}

TEST_F(CommTest, EveryFormatRoundTripsAndUnlistedIdsAreRefused)
{
    start({{"AppServer", ypClosedPort(), 0}});
    int count = 0;
    const ycMsgFormatEntry_t *t = ycMsgFormatTable(&count);
    ASSERT_EQ(count, 58);
    for (int i = 0; i < count; i++) {
        ymMsgFormat_t f;
        ASSERT_EQ(ymGetMessageFormat(t[i].id, &f), 0) << t[i].id;
        EXPECT_STREQ(f.format, t[i].format);
        EXPECT_EQ(f.size, ycMsgFormatSize(t[i].format)) << t[i].id;
        Bytes rec = s_SampleRecord(t[i].format);
        ASSERT_EQ(rec.size(), f.size) << t[i].id;
        uint8_t *frame = nullptr;
        int frameLen = 0;
        ASSERT_EQ(ympkPackMessage(0, 0, t[i].id, rec.data(), &frame, &frameLen, 0), 0) << t[i].id;
        void *back = nullptr;
        int backLen = 0;
        ASSERT_EQ(s_ympkUnPackData(t[i].id, frame + YMPK_HEADER_LEN, frameLen - YMPK_HEADER_LEN, &back, &backLen), 0)
            << t[i].id;
        ASSERT_EQ(backLen, (int)rec.size());
        EXPECT_EQ(Bytes((uint8_t *)back, (uint8_t *)back + backLen), rec) << t[i].id;
        free(back);
        free(frame);
    }
    uint32_t rec[8] = {};
    for (int id : {106, 122, 123, 124, 125, 142, 147, 148, 160, 164, 168}) {
        uint8_t *frame = nullptr;
        int frameLen = 0;
        EXPECT_EQ(ympkPackMessage(0, 0, id, rec, &frame, &frameLen, 0), -1) << id;
        EXPECT_EQ(ymGetMessageFormat(id, nullptr), -1);
    }
}

TEST_F(CommTest, SiteInfoPacketIsCutToItsField)
{
    start({{"AppServer", ypClosedPort(), 0}});
    static ycMsgSiteInfo_t m;
    memset(&m, 0, sizeof m);
    memcpy(m.c8, "ABCDEFG", 7);
    m.dataLen = 10000;
    uint8_t *frame = nullptr;
    int frameLen = 0;
    ASSERT_EQ(ympkPackMessage(0, 0, YC_MSG_SITE_INFO, &m, &frame, &frameLen, 0), 0);
    EXPECT_EQ(frameLen, 10056);
    free(frame);
    m.dataLen = 20000;
    ASSERT_EQ(ympkPackMessage(0, 0, YC_MSG_SITE_INFO, &m, &frame, &frameLen, 0), 0);
    EXPECT_EQ(frameLen, 10056);
    EXPECT_EQ(frame[YMPK_HEADER_LEN + 38] | frame[YMPK_HEADER_LEN + 39] << 8, 10000);
    free(frame);
}
