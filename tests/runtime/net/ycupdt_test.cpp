// The connection manager's calls into the site update: ycUpdtStart starts the site-update thread,
// ycUpdtStop and ycCommDestroy return only once it has ended, before the message layer goes.
// The manager's neighbours are doubles here; no server is involved (the thread waits for an answer
// to a request that could not be sent).
#include <cstdio>

#include "building/ylease.h"
#include "client/ycconfig.h"
#include "client/ycshell.h"
#include "community/ycommunity.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ysitupdt.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"
#include "world/yudprocess.h"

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
ycScene_t *ycSceneMgrCurrentScene(void) { return nullptr; }
int ycSceneMgrGetSceneId(ycScene_t *) { return -1; }
ymLocationId_t ymLocationIdFromXY(uint32_t, uint32_t) { return 0; }
int yudProcess(FILE *) { return 1; }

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
