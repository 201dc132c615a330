// The default world's avatars: every number a personality may choose loads as a jointed figure
// whose feet stand on its actor's position, whose key frames move its limbs and never the whole
// figure, and a golden frame of two figures on the plateau, one walking and one waving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/y3dframe.h"
#include "engine/y3dmodel.h"
#include "engine/ygmath.h"
#include "platform/kernel/plclock.h"
#include "runtime/yfmgr.h"
#include "runtime/ytimer.h"
#include "tests/support/ygolden.h"
#include "tests/world/ygworldfixture.h"
#include "tools/worldgen/ydwgen.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"

namespace {

ygCamera *s_view, *s_position;

class AvatarFigureTest : public WorldTest {
protected:
    // The view is drawn through a 320 x 240 viewport at the top left of a 640 x 480 frame (a
    // smaller context is refused), which is what the golden keeps.
    static const int W = 320, H = 240;
    ydwWorld_t world;

    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(ydwBuild(YARO_CONTENT_DIR, &world, &why)) << why;
        ASSERT_TRUE(ydwWrite(world, dir.path(), &why)) << why;
        yfFMReset();
        ASSERT_EQ(yfFMInitialize(), 1);
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plDrawSetProfile(&profile);
        ASSERT_EQ(ygEngineInitialize(), 0);
        ygDeviceInfo *dev = ygEngineGetDevice(0);
        ASSERT_NE(dev, nullptr);
        window = plPresenterCreateHeadless(0, 0, 2 * W, 2 * H);
        ygEngineContext c = {dev, 2 * W, 2 * H, 16, (ygZBufferMode *)dev->zModes->item, window, 0};
        ASSERT_EQ(ygEngineCreateContext(&c), 0);
        plClockSetManual(1, 1000);
        ycTimerInit();
        // The user stands on the plateau at the start point facing -y; the view looks at the user
        // from 26 units along -y, a little above the eye.
        s_position = ygCameraCreate();
        ygCameraSetOrientation(s_position, 270, 0, 0);
        ygCameraSetPosition(s_position, YDW_CAMERA_A, YDW_CAMERA_A, YDW_PLATEAU_HEIGHT);
        s_view = ygCameraCreate();
        ygCameraSetMode(s_view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(s_view, W, H);
        ygCameraSetLens(s_view, 40, 30, 3, 12000);
        ygCameraSetOrientation(s_view, 90, -6, 0);
        ygCameraSetPosition(s_view, YDW_CAMERA_A + 3, YDW_CAMERA_A - 26, YDW_PLATEAU_HEIGHT + 6);
        ygCameraUpdate(s_view);
        ycSceneMgrHooks_t h = {};
        h.positionCamera = [] { return s_position; };
        h.viewCamera = [] { return s_view; };
        h.terrainGetPerspective = [] { return 1; };
        ycSceneMgrSetHooks(&h);
    }
    void TearDown() override
    {
        ycSceneMgrDestroy();
        ycSceneMgrSetHooks(nullptr);
        for (int t = 0; t < 40000; t += 100) {   // tract loads still chained run out
            plClockAdvance(100);
            ycTimerRunCallbacks();
        }
        ygCameraDestroy(s_view);
        ygCameraDestroy(s_position);
        s_view = s_position = nullptr;
        ycTimerDestroy();
        plClockSetManual(0, 0);
    }
    static ymGeom_t *geom(ygObject_t *actor)
    {
        ymActor_t *a = ymActorOf(actor);
        return a && a->base && a->base->type == YG_OBJ_GEOMETRY ? (ymGeom_t *)a->base->data : nullptr;
    }
    static int first(ygObject_t *actor, int mode)
    {
        int f = -1, l = -1;
        EXPECT_TRUE(ymAnimationGetModeRange(&f, &l, ymActorSolidGetAnimation(actor), (ymPlayMode_t)mode)) << mode;
        return f;
    }
    // The world position of a node's point given in model space, as the figure is drawn.
    static void nodePoint(Y3DGEOMNODE *n, const float *p, float *out)
    {
        float chain[16], t[16];
        memcpy(chain, Y3D_IdentityMatrix, sizeof chain);
        for (; n; n = n->parent) {
            ygMatrixMultiply(n->combined, chain, t);
            memcpy(chain, t, sizeof t);
        }
        float r[4];
        ygMatrixTransformPoint(chain, p, r);
        memcpy(out, r, 3 * sizeof(float));
    }
};

// Every avatar number stands 7 units high on its origin and has a frame range for each play mode
// with one (WALK to IDLE3); posed in any of them, its hips stay where the actor stands and its
// feet stay on the ground unless the mode lifts them (flying, running, kicking).
TEST_F(AvatarFigureTest, EveryNumberIsAJointedFigureStandingOnItsPosition)
{
    const float x = 1000, y = 2000, z = 50;
    for (int n = 0; n < YDW_AVATARS; n++) {
        SCOPED_TRACE(n);
        ygObject_t *a = ygGetActor(("avatar" + std::to_string(n) + "_.yai").c_str());
        ASSERT_NE(a, nullptr) << log();
        ymGeom_t *g = geom(a);
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(Y3D_ModelNodeGetName(g->root), "root");
        for (const char *part : {"body", "head", "arml", "armr", "legl", "legr"})
            EXPECT_NE(Y3D_ModelFindNode(g->model, part), nullptr) << part;
        float m[16];
        ygMatrixRotationZ(m, 900);   // facing +y
        ymActorSetMatrix(a, m);
        ymActorSetPos(a, x, y, z);
        ymActor_t *actor = ymActorOf(a);
        EXPECT_NEAR(actor->boxMin[2], z, 1e-3);
        EXPECT_NEAR(actor->boxMax[2] - actor->boxMin[2], 7.0f, 1e-3);
        Y3DGEOMNODE *legl = Y3D_ModelFindNode(g->model, "legl"), *legr = Y3D_ModelFindNode(g->model, "legr");
        Y3DGEOMNODE *armr = Y3D_ModelFindNode(g->model, "armr");
        const float hip[3] = {0, 0, 3.1f}, hand[3] = {0, -1.0f, 3.1f};
        // The lowest corner of the two shoes.
        auto lowestFoot = [&]() {
            float low = 1e9f;
            for (int side = 0; side < 2; side++)
                for (int c = 0; c < 4; c++) {
                    float y0 = side ? -0.62f : 0.12f, y1 = side ? -0.12f : 0.62f;
                    const float corner[3] = {c & 1 ? 0.6f : -0.3f, c & 2 ? y1 : y0, 0};
                    float p[3];
                    nodePoint(side ? legr : legl, corner, p);
                    low = std::fmin(low, p[2]);
                }
            return low;
        };
        for (int mode = YM_PLAY_WALK; mode <= YM_PLAY_IDLE3; mode++) {
            SCOPED_TRACE(mode);
            ymActorSolidSetPlayMode(a, mode);
            ymActorUpdate(a, nullptr, nullptr, 0.0f);   // raised into the range
            ymActorUpdate(a, nullptr, nullptr, 4.0f / 15.0f);
            EXPECT_GE(first(a, mode), 0);
            float p[3];
            nodePoint(g->root, hip, p);
            EXPECT_NEAR(p[0], x, 1e-3);
            EXPECT_NEAR(p[1], y, 1e-3);
            EXPECT_NEAR(p[2], z + 3.1f, 1e-3);
            if (mode != YM_PLAY_FLY && mode != YM_PLAY_FLYLOOP && mode != YM_PLAY_RUN) {
                EXPECT_GT(lowestFoot(), z - 0.1f);
                EXPECT_LT(lowestFoot(), z + 0.3f);
            }
        }
        // Walking a quarter stride: the legs swing apart along the heading (+y), one forward and one
        // back; waving lifts the right hand above the shoulders.
        ymActorSolidSetPlayMode(a, YM_PLAY_WALK);
        ymActorUpdate(a, nullptr, nullptr, 0.0f);
        ymActorUpdate(a, nullptr, nullptr, 4.0f / 15.0f);
        const float foot[3] = {0, 0.37f, 0}, footR[3] = {0, -0.37f, 0};
        float l[3], r[3];
        nodePoint(legl, foot, l);
        nodePoint(legr, footR, r);
        EXPECT_GT(std::fabs(l[1] - r[1]), 2.0f);
        EXPECT_LT(std::fabs(l[0] - r[0]), 1.0f);
        ymActorSolidSetPlayMode(a, YM_PLAY_WAVE);
        ymActorUpdate(a, nullptr, nullptr, 0.0f);
        ymActorUpdate(a, nullptr, nullptr, 10.0f / 15.0f);
        nodePoint(armr, hand, r);
        EXPECT_GT(r[2], z + 6.0f);
        ygReleaseObject(a);
    }
}

// Two figures on the plateau: the user's own avatar, placed by the scene manager at the position
// camera and waving towards the view, and avatar 0 beside it walking to the right.
TEST_F(AvatarFigureTest, WalkingAndWavingFiguresMatchTheirGolden)
{
    ASSERT_EQ(ycSceneMgrInit(), 0) << log();
    ygObject_t *scene = ycSceneMgrCurrentScene();
    ASSERT_NE(scene, nullptr);
    ycSceneMgrWarp(YDW_CAMERA_A, YDW_CAMERA_A);
    for (int t = 0; t < 5000; t += 100) {   // the start tract's sites stand behind
        plClockAdvance(100);
        ycTimerRunCallbacks();
    }
    ycSceneMgrLoadAvatar(3, nullptr);
    ygObject_t *own = ycSceneMgrGetAvatar();
    ASSERT_NE(own, nullptr) << log();
    ygObject_t *walker = ygGetActor("avatar0_.yai");
    ASSERT_NE(walker, nullptr) << log();
    const float wx = YDW_CAMERA_A + 6, wy = YDW_CAMERA_A;
    const float ground = ymSceneGetHeight(scene, wx, wy, 1e38f, 1);
    ymActorSetPos(walker, wx, wy, ground);
    ymSceneAddActor(scene, walker);

    ycSceneMgrSetAvatarPlayMode(YM_PLAY_WAVE);
    ycSceneMgrUpdate(6.0f / (15 * 1.5f));   // the client plays its own avatar at 1.5 times the rate
    ymActorSolidSetPlayMode(walker, YM_PLAY_WALK);
    ycSceneMgrUpdate(0.0f);
    ycSceneMgrUpdate(4.0f / 15.0f);
    EXPECT_EQ(ycSceneMgrGetAvatarPlayMode(), YM_PLAY_WAVE);
    float px, py, pz;
    ymActorGetPos(&px, &py, &pz, own);
    EXPECT_FLOAT_EQ(pz, YDW_PLATEAU_HEIGHT);
    EXPECT_NEAR(ymActorOf(own)->boxMin[2], ymSceneGetHeight(scene, px, py, 1e38f, 1), 1e-3);

    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    ycSceneMgrDraw();
    Y3D_EndFrame(1);
    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, (uint32_t)(2 * W));
    std::vector<uint32_t> view((size_t)W * H);
    for (int row = 0; row < H; row++)
        memcpy(&view[(size_t)row * W], f + (size_t)row * w, W * sizeof(uint32_t));
    EXPECT_TRUE(goldenMatches("worldgen_avatars_walk_wave_320x240", view, W, H));
}

}   // namespace
