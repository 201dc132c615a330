// Golden frame of the terrain view: the real scene manager on a flat fixture terrain (fog off, so
// the ground shows), a fixed key and mouse script over fixed frame times on the platform's manual clock,
// then one frame drawn with the statistics panel and the steering arrow.
#include <cmath>

#include "client/view/ycmousenav.h"
#include "client/view/ycterrain.h"
#include "tests/client/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ydispatch.h"
#include "engine/y3dframe.h"
#include "gui/ycgui.h"
#include "tests/client/ycbar.h"
#include "tests/support/ygolden.h"
#include "world/ycscenemgr.h"
#include "platform/kernel/plclock.h"
#include "runtime/ypostoffice.h"
#include "runtime/ytimer.h"
#include "world/ymscene.h"

namespace {

const float W0 = 524288.0f;

class TerrainGoldenTest : public BarTest {
protected:
    TerrainInput in;   // the manual clock: the tract loads run on the timer chain, pumped at the end

    void SetUp() override
    {
        screenW = 640;
        screenH = 480;
        hudImages = false;
        BarTest::SetUp();
        ydDispatcherInit();
        ydFrameDue = 1;
        ycUserData.positionCamera = ygCameraCreate();
        ycUserData.viewCamera = ygCameraCreate();
        ycUserData.window.width = screenW;
        ycUserData.window.height = screenH;
        ygCamera *view = ycUserData.viewCamera;
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetLens(view, 65, 65, 1, 4000);
        ygCameraSetFogDistance(view, 300, 4000);
        ycTerrainResize(screenW, screenH);

        ycSceneMgrHooks_t sm = {};
        ycTerrainUseSceneMgr(&sm);
        ycSceneMgrSetHooks(&sm);
        ycTerrainReset();
        ycMouseNavResetDrag();
        ycMouseNavResetSteer();
        ycUserHistoryClear();
        ygCameraSetPosition(ycUserData.positionCamera, W0 + 100000, W0 + 100000, 0);
        ygCameraSetOrientation(ycUserData.positionCamera, 45, 0, 0);
    }
    void TearDown() override
    {
        ycTerrainDestroy();
        for (int t = 0; t < 40000; t += 100) {   // queued tract loads run out and free themselves
            plClockAdvance(100);
            ycTimerRunCallbacks();
        }
        ycSceneMgrSetHooks(nullptr);
        ypoDestroyPostOffice();   // the scene manager's mailbox made it
        ygCameraDestroy(ycUserData.positionCamera);
        ygCameraDestroy(ycUserData.viewCamera);
        ycUserData = {};
        ydDispatcherDestroy();
        BarTest::TearDown();
    }
    // Frames of 40 ms for the given time, a frame drawn on each.
    void frames(double seconds)
    {
        for (int i = 0, n = (int)std::lround(seconds / 0.04); i < n; i++) {
            in.advance(0.04);
            ycTerrainUpdate(0.04);
            draw();
        }
    }
    void draw()
    {
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        ycTerrainRender();
        Y3D_SetZFuncAlways();
        ycGUIRender();
        Y3D_EndFrame(1);
    }
};

} // namespace

TEST_F(TerrainGoldenTest, KeyScriptEndsAtAFixedPlaceAndFrame)
{
    ASSERT_EQ(ycTerrainInit(), 0) << log();
    ygObject_t *world = ycSceneMgrCurrentScene();
    ASSERT_NE(world, nullptr);
    ymSceneSetTerrain(world, ygCreateObject("flat", YG_OBJ_TERRAIN), W0, W0);
    ycSceneMgrWarp(W0 + 100000, W0 + 100000);
    ymSceneSetTerrainVisible(world, 1);
    ymSceneSetFogEnabled(world, 0);
    ycTerrainCycleStats();

    in.hold(18);   // E: forward for 1.2 s
    ycTerrainKeyDown(18);
    frames(1.2);
    in.releaseKeys();
    in.hold(31);   // S: turn left for 0.4 s
    ycTerrainKeyDown(31);
    frames(0.4);
    in.releaseKeys();
    frames(0.8);     // both decay
    in.pointer(400, 290);   // right button held right of and below the centre: the arrow shows
    ycTerrainMouseDown(2, 400, 290);
    frames(0.72);

    const ygCamera *p = ycUserData.positionCamera;
    // 1.2 s of forward ramp (e^2.4 - 1 units) along 45 degrees, slowed by the rover's pitch (what
    // a frame's step cannot place at this distance is carried to the next); the turn left and the
    // steering right nearly cancel; the rover and the steering leave a small pitch.
    EXPECT_NEAR(p->x - W0, 100009.375, 0.01);
    EXPECT_NEAR(p->y - W0, 100009.375, 0.01);
    EXPECT_EQ(p->z, 0.0f);
    EXPECT_NEAR(p->heading, 45.362, 0.001);
    EXPECT_NEAR(p->pitch, 5.955, 0.001);
    EXPECT_TRUE(goldenMatches("ycterrain_script_640x480", window));
}

// The console's "stats" shows the panel without stepping its units: the panel then holds the
// statistics in world units, not an empty black box.
TEST_F(TerrainGoldenTest, StatsPanelShownByTheConsoleHoldsItsText)
{
    ASSERT_EQ(ycTerrainInit(), 0) << log();
    ycSceneMgrWarp(W0 + 100000, W0 + 100000);
    frames(0.08);
    EXPECT_STREQ(ycTerrainStatsText(), "");
    ycGUIWidget_t *panel = ycGUIWidgetFind("stats", nullptr);
    ASSERT_NE(panel, nullptr);
    ycGUIWidgetShow(panel, !panel->visible);   // what the console command does
    frames(0.08);
    std::string text = ycTerrainStatsText();
    EXPECT_EQ(text.rfind("x =       ", 0), 0u) << text;
    EXPECT_NE(text.find("w\ny =       "), std::string::npos) << text;
    EXPECT_NE(text.find("\nFPS =     "), std::string::npos) << text;
    ycGUIWidgetShow(panel, 0);
}
