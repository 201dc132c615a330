// The default world through the scene manager: the world scene made on the generated program
// folder loads the start tract with its sites on the injected clock, and the default start view
// at 1024 x 768 matches its golden frame, the welcome logo straight ahead in the box the
// end-to-end tests click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "engine/content/ygelevation.h"
#include "engine/y3dframe.h"
#include "platform/kernel/plclock.h"
#include "runtime/yfmgr.h"
#include "runtime/ytimer.h"
#include "tests/support/ygolden.h"
#include "tests/world/ygworldfixture.h"
#include "tools/worldgen/ydwgen.h"
#include "tools/worldgen/ydwstartview.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

namespace {

ygCamera *s_view;
ygCamera *s_Camera(void) { return s_view; }

class WorldGenSceneTest : public WorldTest {
protected:
    const int W = YDW_START_VIEW_WIDTH, H = YDW_START_VIEW_HEIGHT;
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
        window = plPresenterCreateHeadless(0, 0, W, H);
        ygEngineContext c = {dev, W, H, 16, (ygZBufferMode *)dev->zModes->item, window, 0};
        ASSERT_EQ(ygEngineCreateContext(&c), 0);
        plClockSetManual(1, 1000);
        ycTimerInit();
        // The default start camera as the client makes it.
        s_view = ygCameraCreate();
        ygCameraSetMode(s_view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(s_view, W, H);
        ygCameraSetLens(s_view, 65, 65.0f * H / W, 3, 12000);
        ygCameraSetOrientation(s_view, 0, 10, 0);
        ygCameraSetPosition(s_view, YDW_CAMERA_A, YDW_CAMERA_A, 100);
        ygCameraUpdate(s_view);
        ycSceneMgrHooks_t h = {};
        h.positionCamera = s_Camera;
        h.viewCamera = s_Camera;
        h.terrainGetPerspective = [] { return 0; };
        ycSceneMgrSetHooks(&h);
    }
    void TearDown() override
    {
        ycSceneMgrDestroy();
        ycSceneMgrSetHooks(nullptr);
        // Tract loads still chained run out and free themselves.
        for (int t = 0; t < 40000; t += 100) {
            plClockAdvance(100);
            ycTimerRunCallbacks();
        }
        ygCameraDestroy(s_view);
        s_view = nullptr;
        ycTimerDestroy();
        plClockSetManual(0, 0);
    }
    // The site actors standing in the scene, by their model's name.
    static std::map<std::string, ygObject_t *> sites(ygObject_t *scene)
    {
        std::map<std::string, ygObject_t *> out;
        for (listCell_t *c = ymSceneOf(scene)->actors; c; c = c->next) {
            ygObject_t *o = (ygObject_t *)c->item;
            ymActor_t *a = ymActorOf(o);
            if (a && a->base && o->url && *o->url)
                out[a->base->name] = o;
        }
        return out;
    }
    std::vector<uint32_t> draw()
    {
        ycSceneMgrUpdate(0.05f);
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        ycSceneMgrDraw();
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        EXPECT_EQ(w, (uint32_t)W);
        EXPECT_EQ(h, (uint32_t)H);
        return f ? std::vector<uint32_t>(f, f + (size_t)w * h) : std::vector<uint32_t>();
    }
};

TEST_F(WorldGenSceneTest, StartTractLoadsItsSitesAndTheStartViewMatches)
{
    ASSERT_EQ(ycSceneMgrInit(), 0) << log();
    ygObject_t *scene = ycSceneMgrCurrentScene();
    ymScene_t *s = ymSceneOf(scene);
    ASSERT_NE(s, nullptr);
    // Both cloud layers and the terrain's own elevation reached the scene.
    EXPECT_NE(s->clouds[0], nullptr) << log();
    EXPECT_NE(s->clouds[1], nullptr);
    ycSceneMgrWarp(YDW_CAMERA_A, YDW_CAMERA_A);

    // Every site is standing within 5 s of the injected clock.
    uint32_t waited = 0;
    while (sites(scene).size() < world.sites.size() && waited < 5000) {
        plClockAdvance(100);
        ycTimerRunCallbacks();
        waited += 100;
    }
    std::map<std::string, ygObject_t *> standing = sites(scene);
    ASSERT_EQ(standing.size(), world.sites.size()) << log();
    printf("sites standing after %u ms of the injected clock\n", waited);
    // Nothing failed to read on the way: models, material scripts, actor files, terrain, clouds.
    for (const char *reader : {"ymGeomRead", "ymActorRead", "ymTerrainRead", "ymSceneNew", "ymAnimationRead"})
        EXPECT_FALSE(logHas(reader)) << log();
    EXPECT_EQ(ydwTractDigits(YDW_CAMERA_A, YDW_CAMERA_A), "3000044");
    // The eye settles 6 above the plateau, where the camera already is.
    EXPECT_FLOAT_EQ(ymSceneGetHeight(scene, YDW_CAMERA_A, YDW_CAMERA_A, 1e38f, 1), YDW_PLATEAU_HEIGHT);
    for (const ydwSite_t &site : world.sites) {
        SCOPED_TRACE(site.name);
        ygObject_t *o = standing[site.kind + site.name + ".y3c"];
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(std::string(o->url), site.url);
        EXPECT_EQ(std::string(o->description), site.title);
        float x, y, z;
        ymActorGetPos(&x, &y, &z, o);
        EXPECT_NEAR(x, site.x, 0.01f);
        EXPECT_NEAR(y, site.y, 0.01f);
        EXPECT_NEAR(z, ymSceneGetHeight(scene, site.x, site.y, 1e38f, 1), 0.01f);
        ygObject_t *logo = ymActorSolidGetTextureOverride(o);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(std::string(logo->name), ydwSiteLogoName(site));
        EXPECT_LT(std::hypot(site.x - YDW_CAMERA_A, site.y - YDW_CAMERA_A), 500.0f);
    }

    // Each avatar loads as the client loads it (hidden in the first-person view), idle.
    for (int n = YDW_AVATARS - 1; n >= 0; n--) {
        ycSceneMgrLoadAvatar(n, nullptr);
        ygObject_t *avatar = ycSceneMgrGetAvatar();
        ASSERT_NE(avatar, nullptr) << n << "\n" << log();
        EXPECT_EQ(std::string(ymActorOf(avatar)->base->name), "avatar" + std::to_string(n) + "_.y3c");
        EXPECT_EQ(ymActorSolidGetPlayMode(avatar), YM_PLAY_IDLE);
    }

    // The compass lies on the ground round the viewer, as the client stands it at the eye.
    ygObject_t *cardinals = ygGetActor("cardinal.y3c");
    ASSERT_NE(cardinals, nullptr);
    ymActorSetPos(cardinals, YDW_CAMERA_A, YDW_CAMERA_A, 100);
    ymSceneAddActor(scene, cardinals);
    EXPECT_GT(ymActorOf(cardinals)->boxMin[2], YDW_PLATEAU_HEIGHT);
    EXPECT_LT(ymActorOf(cardinals)->boxMax[2], YDW_PLATEAU_HEIGHT + 0.5f);
    EXPECT_GT(ymActorOf(cardinals)->boxMax[0] - ymActorOf(cardinals)->boxMin[0], 50.0f);

    // The heading 0 view looks along +x, pitched 10 degrees.
    EXPECT_NEAR(s_view->forward[0], std::cos(10 * M_PI / 180), 1e-4);
    EXPECT_NEAR(std::fabs(s_view->forward[2]), std::sin(10 * M_PI / 180), 1e-4);
    std::vector<uint32_t> frame = draw();
    ASSERT_EQ(frame.size(), (size_t)W * H);
    EXPECT_TRUE(goldenMatches("worldgen_start_view_1024x768", frame, W, H));

    // The welcome site's pixels: those that change when it is hidden.
    ygObject_t *welcome = standing["adwelcome.y3c"];
    ASSERT_NE(welcome, nullptr);
    ymActorSetVisible(welcome, 0);
    std::vector<uint32_t> without = draw();
    ymActorSetVisible(welcome, 1);
    int left = W, top = H, right = 0, bottom = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (frame[(size_t)y * W + x] != without[(size_t)y * W + x]) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    printf("welcome box %d %d %d %d\n", left, top, right, bottom);
    EXPECT_EQ(left, YDW_WELCOME_BOX_LEFT);
    EXPECT_EQ(top, YDW_WELCOME_BOX_TOP);
    EXPECT_EQ(right, YDW_WELCOME_BOX_RIGHT);
    EXPECT_EQ(bottom, YDW_WELCOME_BOX_BOTTOM);
    // Straight ahead: centred across the view.
    EXPECT_NEAR((left + right) / 2.0, W / 2.0, 4);

    // Another user's avatar, read and stood in the scene as the avatar layer does, 30 units ahead.
    std::vector<uint32_t> empty = draw();
    ygObject_t *other = ygGetActor("avatar3_.yai");
    ASSERT_NE(other, nullptr) << log();
    ymActorSetPersistent(other, 1);
    ymActorSetPos(other, YDW_CAMERA_A + 30, YDW_CAMERA_A, YDW_PLATEAU_HEIGHT);
    ymSceneAddActor(scene, other);
    std::vector<uint32_t> with = draw();
    // Drawn where it stands: straight ahead, below the eye (a key of the model's own root once put
    // the figure at the eye instead).
    size_t differ = 0;
    left = W, top = H, right = 0, bottom = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (with[(size_t)y * W + x] != empty[(size_t)y * W + x]) {
                differ++;
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    printf("avatar box %d %d %d %d\n", left, top, right, bottom);
    EXPECT_GT(differ, 500u) << "the avatar is not drawn";
    EXPECT_NEAR((left + right) / 2.0, W / 2.0, 8);
    EXPECT_GT(bottom, H / 2);
    ymSceneRemoveActor(scene, other);
    ygReleaseObject(other);
}

}   // namespace
