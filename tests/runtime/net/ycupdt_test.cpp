// The connection manager's calls into the site update: ycUpdtStart starts the site-update thread,
// ycUpdtStop and ycCommDestroy return only once it has ended, before the message layer goes; and
// a whole run, then a restart with messages left from before, then a shutdown, against a loopback
// Update Server. The manager's neighbours are doubles here. (This program, not the net one, holds
// the sequence: the connection manager's own net test puts a double in place of ycUpdtStart.)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "building/leasing/ylease.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ycshell.h"
#include "community/ycommunity.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ysitupdt.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/peers/ypservices.h"
#include "tests/peers/ypupdtserver.h"
#include "tests/runtime/net/ymtest_support.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"

int ycVersionInit(void) { return 0; }
void ycInterfaceSetOnline(int) {}
void ycInterfaceChatClosed(void) {}
int ycIsNavigating(void) { return 0; }
void ycUserPosition(float *x, float *y)
{
    *x = 0;
    *y = 0;
}
char *ycPrefsGetValue(const char *, char *, size_t) { return nullptr; }
int yfPeerInit(int, int, int, const char *, const int *) { return 0; }
void yfPeerConnected(int) {}
void yfPeerChannelClosed(int) {}
void yfPeerSocketClosed(int32_t) {}
int yfrActivate(uint32_t, uint32_t, const char *) { return 0; }
void yfrSendPosition(void) {}
void yfrClearList(void) {}
void yfDestroy(void) {}
void ychLeave(void) {}
void ycChatLeaveRoom(void) {}
void ycChatSendPosition(void) {}
void ycLoginPrompt(void) {}
void ycLoginAuto(void) {}
void ycLoginUpdatePersonality(void) {}
void ycLeaseMgrConnectionLost(void) {}
ygObject_t *ycSceneMgrCurrentScene(void) { return nullptr; }
int ycSceneMgrGetSceneId(ygObject_t *) { return -1; }
ymLocationId_t ymLocationIdFromXY(uint32_t, uint32_t) { return 0; }

class UpdtEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ytInit();
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(9, "ylerror.log"), 0);
        ASSERT_EQ(ycCommInit(), 0);
    }
    void TearDown() override
    {
        ylLogReset();
        ytDestroy();
    }
    ysuInfo_t info()
    {
        ysuInfo_t i;
        ysuGetInfo(&i);
        return i;
    }
    // The thread has sent (tried to send) its first request and waits for the answer.
    bool waiting()
    {
        for (int i = 0; i < 5000 && info().state != YSU_STATE_WAITING; i++)
            ytSleep(1);
        return info().state == YSU_STATE_WAITING && info().threadAlive == 1;
    }
    ScratchDir dir;
};

TEST_F(UpdtEntryTest, StopAndDestroyReturnOnceTheThreadHasEnded)
{
    ycUpdtStart();
    ASSERT_TRUE(waiting()) << dir.read("ylerror.log");
    EXPECT_TRUE(dir.exists("Blobs/updtfile"));
    ycUpdtStop();
    EXPECT_EQ(info().threadAlive, 0);
    EXPECT_EQ(info().state, YSU_STATE_STOP);

    // Started again, then the manager shuts down with the thread running.
    ycUpdtStart();
    ASSERT_TRUE(waiting());
    ycCommDestroy();
    EXPECT_EQ(info().threadAlive, 0);
    ycCommManagerInfo_t mi;
    ycCommGetManagerInfo(&mi);
    EXPECT_EQ(mi.updtWanted, 0);
}

// ---- a run, a restart with left-overs, a shutdown ----

namespace {
std::atomic<int> g_wanted{0};   // the manager's wish for the Update Server, as the test plays it
}   // namespace

// What the connection manager does when channel 22 is lost while the Update Server is wanted.
static int s_LostProc(int channel, int32_t, int, void *, int)
{
    if (channel == YC_UPDT_CHANNEL && g_wanted.load())
        ycUpdtStop();
    return 0;
}

static ypBytes s_Menu(std::initializer_list<uint32_t> words)
{
    ypBytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

class UpdtSequenceTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ycMsgRegisterFormats();
        ycMsgInitHandlers();
        ycMsgSetHandler(YM_MSG_LOST, s_LostProc);
        g_wanted.store(1);
    }
    void TearDown() override
    {
        ysuStop();
        MsgLayerTest::TearDown();
    }
    ysuInfo_t info()
    {
        ysuInfo_t i;
        ysuGetInfo(&i);
        return i;
    }
    bool updtClosed()
    {
        ymChannel_t ch;
        return ymGetChannel(YC_UPDT_CHANNEL, &ch) == 0 && ch.type == YM_CHANNEL_CLOSED;
    }
    int queued(int queue)
    {
        YQStats st = {};
        ymReceiveQueue(queue)->GetStats(&st);
        return st.count;
    }
    // Runs a call on a thread of its own (as the reconnect or main thread would) and waits a
    // bounded time for it to return. A call that hangs ends the program: its thread holds locks
    // that nothing after it could take.
    void returnsInTime(const char *what, const std::function<void()> &call)
    {
        std::packaged_task<void()> task(call);
        std::future<void> done = task.get_future();
        std::thread t(std::move(task));
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << what << " did not return within 10 s\n" << log();
            fflush(nullptr);
            std::_Exit(1);
        }
        t.join();
    }
};

TEST_F(UpdtSequenceTest, RestartAfterARunDropsLeftoversAndShutsDownCleanly)
{
    ypServiceEntry entry = {"UpdtServer", 0, 0};
    // Every update answers at once with date 0; the menus with a one-packet menu each. Request 516
    // (the first after the run) gets a stray FindCat packet and then the connection drops.
    ypUpdtServer srv(6, 41, [](const ypUpdtRequest &r, int n) -> std::vector<ypUpdtFrame> {
        if (n == 516)
            return ypUpdtServer::menu(155, s_Menu({99, 0}), 4000);
        std::vector<ypUpdtFrame> out;
        if (r.msgId == 154)
            out = ypUpdtServer::menu(155, s_Menu({7, 0}), 4000);
        if (r.msgId == 156)
            out = ypUpdtServer::menu(157, s_Menu({0}), 4000);
        out.push_back(ypUpdtServer::endUpdate(0));
        return out;
    });
    srv.dropAt(516, 1);
    entry.port = srv.port();
    ypWriteServiceList(dir.file("ServiceCash.cfg"), {entry});

    // The run: started as the manager starts it, it ends by itself after the NamCom menu.
    ASSERT_EQ(ymOpenChannelToService(YC_UPDT_CHANNEL, "UpdtServer", 1, YM_FLAG_CLIENT), YM_OK);
    ycUpdtStart();
    ASSERT_TRUE(ymWaitFor([this] { return info().threadAlive == 0; }, 60)) << srv.requests().size();
    EXPECT_EQ(srv.requests().size(), 516u);
    EXPECT_EQ(dir.read("FindCat"), "7\n0\n");
    EXPECT_EQ(dir.read("NamCom"), "0\n");
    g_wanted.store(0);

    // The thread closed channel 22 on its way out: the lost message waits in queue 1, which no
    // thread drains now. Off line and on line again, the channel comes back and goes, leaving its
    // opened message, a stray menu packet and a second lost message behind it (the lost message
    // is queued before the channel's entry is cleared).
    int before = queued(1);
    ASSERT_GE(before, 1);
    ASSERT_EQ(ymOpenChannelToService(YC_UPDT_CHANNEL, "UpdtServer", 1, YM_FLAG_CLIENT), YM_OK);
    ycMsgUpdateReq_t req = {0, 0, 1, 0};
    ASSERT_EQ(ymSendChannel(YC_UPDT_CHANNEL, 0, 0, YC_MSG_UPDATE_REQ, &req), YM_OK);
    ASSERT_TRUE(ymWaitFor([&] { return updtClosed() && queued(1) >= before + 3; })) << log();

    // The user logs in: the Update Server is wanted, its channel opens and the reconnect thread
    // starts the site update. The left-overs are dropped: the menu stays, the start stands.
    g_wanted.store(1);
    ycCommSetUpdateWanted(1);
    ASSERT_EQ(ymOpenChannelToService(YC_UPDT_CHANNEL, "UpdtServer", 1, YM_FLAG_CLIENT), YM_OK);
    returnsInTime("ycUpdtStart", [] { ycUpdtStart(); });
    EXPECT_TRUE(logged("messages left from before dropped"));
    EXPECT_EQ(dir.read("FindCat"), "7\n0\n");
    ASSERT_TRUE(srv.waitRequests(518)) << log();   // the restart begins with the primitives
    EXPECT_EQ(srv.requests()[517].kind, (uint32_t)YSU_KIND_PRIMS);
    ycCommManagerInfo_t mi;
    ycCommGetManagerInfo(&mi);
    EXPECT_EQ(mi.updtWanted, 1);
    EXPECT_EQ(info().threadAlive, 1);

    // Shutdown from the main thread: the thread ends and its channel closes.
    returnsInTime("ycUpdtStop", [] { ycUpdtStop(); });
    EXPECT_EQ(info().threadAlive, 0);
    EXPECT_TRUE(updtClosed());
}
