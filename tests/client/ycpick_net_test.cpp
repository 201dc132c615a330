// Usage events of picking against a loopback App Server: a click on a site with a known id reports
// kind 13 with the id, resting the pointer on it kind 12; an address that teleports, the names
// switch and an object without an id report nothing. The scene is real (level ground, an upright
// panel seen through the user's view camera); the connection manager's own hooks are left empty.
#include "client/view/ycpick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "platform/kernel/plpath.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycsites.h"
#include "tests/peers/ypservices.h"
#include "tools/gen/ymodelgen.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

namespace {

const float X = 600000, Y = 700000;

class PickReports : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        SitesInstallBinding();
        uint8_t a[YM_KEYBLOCK_LEN];
        ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
        ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
        ypWriteServiceList(dir.file("ServiceCash.cfg"), {{"AppServer", app.port(), 0}});
        ycCommHooks_t none = {};
        ycCommSetHooks(&none);
        ASSERT_EQ(ycCommInit(), 0);
        started = true;
        ASSERT_TRUE(connect());
        ycCommState.reportMode = 1;
        ycCommState.memberId = 42;
        ycCommState.anonAccount = 4711;

        // An upright panel 2 wide and 4 high facing the view, 100 ahead of it.
        std::string folder = plProgramDir() + "/updates/m";
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t root;
        root.name = "root";
        root.vertices = {-1, 0, 0, 1, 0, 0, 1, 0, 4, -1, 0, 4};
        ymgFace_t f1, f2;
        f2.a = 0, f2.b = 2, f2.c = 3;
        root.faces = {f1, f2};
        m.nodes.push_back(root);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/ad02.y3c", std::ios::binary) << ymgModel(m);
        std::ofstream(folder + "/ad02.Y3M", std::ios::binary) << "MATERIAL stone { }\n";
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(scene);
        ground = level.load(scene, X, Y, YM_WORLD_ORIGIN);
        ClientPickCameras(X, Y - 100, ground + 5);
        ASSERT_EQ(ygCameraUpdate(ycUserData.viewCamera), 0);
        const float middle[3] = {X, Y, ground + 2};
        ASSERT_EQ(ygCameraProjectPoint(ycUserData.viewCamera, middle, &sx, &sy), 0);
    }
    void TearDown() override
    {
        ycPickClearHover();
        ycPickSetNames(0);
        ycStopNavigation();
        if (started)
            ycCommDestroy();
        ycCommSetHooks(nullptr);
        ycSceneMgrSetCurrentScene(nullptr);
        if (scene)
            ygReleaseObject(scene);
        for (ygCamera *c : {ycUserData.viewCamera, ycUserData.positionCamera})
            ygCameraDestroy(c);
        ycUserData.viewCamera = ycUserData.positionCamera = nullptr;
        SitesRemoveBinding();
        BarTest::TearDown();
    }
    // Runs the connection manager's turns (real time, bounded for a loaded machine) until it is up.
    bool connect()
    {
        clock.advance(1);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ycCommConnState() != YC_CONN_UP) {
            ycCommProcessQueueCallback();
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ycCommProcessQueueCallback();
        until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (ycCommManagerInfo_t i; ycCommGetManagerInfo(&i), i.listenPending;) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ycCommConnState() == YC_CONN_UP;
    }
    ygObject_t *panel(const char *url, uint32_t siteId)
    {
        ygObject_t *a = ygGetActor("m\\ad02.y3c");
        EXPECT_NE(a, nullptr);
        ygSetObjectURL(a, url);
        ygSetObjectDescription(a, "A site");
        if (siteId) {
            a->siteId = siteId;
            a->flags |= YG_OBJF_SITEID;
        }
        ymActorSetPos(a, X, Y, ground);
        ymSceneAddActor(scene, a);
        return a;
    }
    // The usage events (value, kind) the App Server received, once n have come.
    std::vector<std::pair<uint32_t, uint32_t>> events(size_t n)
    {
        EXPECT_TRUE(app.waitFor(YC_MSG_USAGE_EVENT, n));
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const ypFrame &f : app.framesOf(YC_MSG_USAGE_EVENT))
            out.push_back({f.u32(0), f.u32(4)});
        return out;
    }
    ManualClock clock;
    ypService app{5, 31};
    LevelGround level;
    bool started = false;
    ygObject_t *scene = nullptr;
    float ground = 0;
    int sx = -1, sy = -1;
};

typedef std::vector<std::pair<uint32_t, uint32_t>> Events;

TEST_F(PickReports, ClicksAndHoversOnASiteReportItsId)
{
    ygObject_t *site = panel("http://known.test/", 0123);
    ycPickTerrainHover(sx, sy);
    EXPECT_EQ(events(1), (Events{{0123, YC_PICK_EVENT_HOVER}}));
    ycPickTerrainClick(sx, sy);
    EXPECT_EQ(events(2), (Events{{0123, YC_PICK_EVENT_HOVER}, {0123, YC_PICK_EVENT_CLICK}}));

    // Hovers that report nothing, then a click that does: only the click's event follows.
    ycPickSetNames(1);
    ycPickTerrainHover(sx, sy);
    ycPickSetNames(0);
    ycPickClearHover();
    ygSetObjectURL(site, "TELEPORT 1 2 3");
    ycPickTerrainHover(sx, sy);
    ycPickClearHover();
    ygSetObjectURL(site, "http://known.test/");
    ycPickTerrainClick(sx, sy);
    EXPECT_EQ(events(3).back(), (std::pair<uint32_t, uint32_t>{0123, YC_PICK_EVENT_CLICK}));
    EXPECT_EQ(app.framesOf(YC_MSG_USAGE_EVENT).size(), 3u);
}

TEST_F(PickReports, AnObjectWithoutASiteIdReportsNothing)
{
    panel("http://orphan.test/", 0);
    ycPickTerrainHover(sx, sy);
    ycPickTerrainClick(sx, sy);
    // A known site afterwards: its click is the first event the server sees.
    ycPickClearHover();
    ygObject_t *known = panel("http://known.test/", 077);
    ymActorSetPos(known, X, Y - 50, ground);
    const float middle[3] = {X, Y - 50, ground + 2};
    int kx, ky;
    ASSERT_EQ(ygCameraProjectPoint(ycUserData.viewCamera, middle, &kx, &ky), 0);
    ycPickTerrainClick(kx, ky);
    EXPECT_EQ(events(1).front(), (std::pair<uint32_t, uint32_t>{077, YC_PICK_EVENT_CLICK}));
}

}   // namespace
