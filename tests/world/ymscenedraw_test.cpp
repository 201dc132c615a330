// Scene drawing: the order of the passes and their device states, seen by a double of the actor
// draw rows that notes each draw with the device's fog, depth-write and fill states and the
// actor's world position as drawn; plus the sky's sun and the frame left behind without a sky.
#include <cmath>
#include <cstring>

#include "engine/y3dcontext.h"
#include "engine/y3dframe.h"
#include "platform/device/pldevice.h"
#include "tests/world/ymscenefixture.h"

namespace
{

struct Drawn {
    ygObject_t *actor;
    uint32_t fog, zwrite, fill;
    float x, y;
};
std::vector<Drawn> s_drawn;
ymActorTypeOps_t s_saved;

uint32_t s_State(uint32_t state)
{
    uint32_t v = 0;
    plDeviceGetRenderState(Y3D_Context.device, state, &v);
    return v;
}

void s_Draw(ygObject_t *actor, Y3DCAMERA *camera)
{
    ymActor_t *a = ymActorOf(actor);
    s_drawn.push_back({actor, s_State(PL_RS_FOGENABLE), s_State(PL_RS_ZWRITEENABLE), s_State(PL_RS_FILLMODE),
                       a->world[3], a->world[7]});
    s_saved.draw[a->type](actor, camera);
}

class SceneDrawTest : public SceneTest
{
protected:
    ygCamera *view = nullptr;

    SceneDrawTest()
    {
        s_saved = ymActorTypeOps;
        ymActorTypeOps.draw[YM_ACTOR_SOLID] = s_Draw;
        ymActorTypeOps.draw[YM_ACTOR_PSYS] = s_Draw;
        s_drawn.clear();
        addModel("glass", model({}), "", "MATERIAL stone { GLASS }\n");
        addPartSys();
        view = ygCameraCreate();
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(view, 640, 480);
        ygCameraSetLens(view, 60, 45, 1, 2000);
        view->fogRed = 0.5f;
        view->fogStart = 10;
        view->fogEnd = 1000;
        look(600000, 599000, 10, 90);
    }
    ~SceneDrawTest() override
    {
        ymActorTypeOps = s_saved;
        ygCameraDestroy(view);
    }
    void look(float x, float y, float z, float heading)
    {
        ygCameraSetPosition(view, x, y, z);
        ygCameraSetOrientation(view, heading, 0, 0);
        ygCameraUpdate(view);
    }
    void draw()
    {
        Y3D_BeginFrame(1, 1);
        ymSceneDraw(scene, view);
        Y3D_EndFrame(1);
    }
    int drawsOf(ygObject_t *a) const
    {
        int n = 0;
        for (const Drawn &d : s_drawn)
            n += d.actor == a;
        return n;
    }
};

TEST_F(SceneDrawTest, OpaqueFoggedThenTranslucentFarToNearUnfoggedThenParticles)
{
    ymSceneSetFogEnabled(scene, 1);
    ygObject_t *near = addSolid(600000, 599100, 0, "m\\glass.y3c");
    ygObject_t *far = addSolid(600000, 599600, 0, "m\\glass.y3c");
    ygObject_t *wall = addSolid(600000, 599300);
    ygObject_t *rock = addSolid(600010, 599050);
    ygObject_t *smoke = ygGetActor("fx\\smoke.yps");
    ymActorSetPos(smoke, 600000, 599200, 0);
    ymSceneAddActor(scene, smoke);
    float wallWorld[16];
    memcpy(wallWorld, ymActorOf(wall)->world, sizeof wallWorld);
    draw();
    ASSERT_EQ(s_drawn.size(), 5u);
    for (int i : {0, 1}) {   // opaque, with fog, depth writes, camera-relative
        EXPECT_TRUE(s_drawn[i].actor == wall || s_drawn[i].actor == rock);
        EXPECT_EQ(s_drawn[i].fog, 1u);
        EXPECT_EQ(s_drawn[i].zwrite, 1u);
        EXPECT_LT(fabsf(s_drawn[i].y), 400.0f);
    }
    EXPECT_EQ(s_drawn[2].actor, far);
    EXPECT_EQ(s_drawn[3].actor, near);
    EXPECT_EQ(s_drawn[3].x, 0.0f);
    EXPECT_EQ(s_drawn[3].y, 100.0f);
    for (int i : {2, 3, 4})
        EXPECT_EQ(s_drawn[i].fog, 0u) << i;
    EXPECT_EQ(s_drawn[4].actor, smoke);   // in world coordinates, without depth writes
    EXPECT_EQ(s_drawn[4].zwrite, 0u);
    EXPECT_EQ(s_drawn[4].x, 600000.0f);
    // Everything as it came: matrices, camera, depth writes.
    EXPECT_EQ(memcmp(wallWorld, ymActorOf(wall)->world, sizeof wallWorld), 0);
    EXPECT_EQ(view->engine->position[1], 599000.0f);
    EXPECT_EQ(s_State(PL_RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(s->solidDraw, nullptr);
    EXPECT_EQ(ptrArrayCount(s->translucent), 0);

    // No solid at all: fog still goes off before the particles.
    ymSceneRemoveActor(scene, smoke);
    ymSceneClear(scene);
    ymSceneAddActor(scene, smoke);
    s_drawn.clear();
    draw();
    ASSERT_EQ(s_drawn.size(), 1u);
    EXPECT_EQ(s_drawn[0].fog, 0u);
}

TEST_F(SceneDrawTest, StraddlerIsDrawnOnceAndWireframeLeavesParticlesOut)
{
    ymSceneSetBounds(scene, 0, 0, 0, 1024, 1024, 0);
    for (int i = 0; i < 11; i++)
        addSolid(100.0f + (i & 1) * 600 + i * 3, 100.0f + (i & 2) * 300);
    ygObject_t *straddler = addSolid(511, 511);
    ASSERT_EQ(ymActorOf(straddler)->treeNodes, 4);
    ygObject_t *smoke = ygGetActor("fx\\smoke.yps");
    ymActorSetPos(smoke, 512, 600, 0);
    ymSceneAddActor(scene, smoke);
    ymSceneSetWireframe(scene, 1);
    look(512, 300, 10, 90);
    draw();
    EXPECT_EQ(drawsOf(straddler), 1);
    ASSERT_EQ(drawsOf(smoke), 1);
    for (const Drawn &d : s_drawn)
        EXPECT_EQ(d.fill, d.actor == smoke ? (uint32_t)PL_FILL_SOLID : (uint32_t)PL_FILL_WIREFRAME);
}

TEST_F(SceneDrawTest, SunFollowsTheTimeOfDay)
{
    struct {
        float angle, heading, zenith;
    } cases[] = {{180, 1800, 0}, {270, 1800, 900}, {90, 0, 900}};
    for (const auto &c : cases) {
        s->timeOfDay = c.angle;
        draw();
        EXPECT_EQ(s->sky->heading, c.heading) << c.angle;
        EXPECT_EQ(s->sky->zenithAngle, c.zenith) << c.angle;
    }
}

TEST_F(SceneDrawTest, WithoutTheSkyTheFrameStaysAsCleared)
{
    auto frame = [&] {
        Y3D_SetClearColor(0.25f, 0.5f, 0.75f);
        draw();
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        return std::vector<uint32_t>(f, f + w * h);
    };
    std::vector<uint32_t> sky = frame();
    ymSceneSetSkyVisible(scene, 0);
    std::vector<uint32_t> none = frame();
    for (uint32_t p : none)
        ASSERT_EQ(p, none[0]);
    EXPECT_NE(sky, none);
    EXPECT_EQ(ymSceneGetSkyVisible(scene), 0);
    ymSceneDraw(scene, nullptr);   // no camera: nothing
}

} // namespace

// An actor moved less than a refile (a friend's avatar walking) is drawn where it is now: the tree
// node it was filed in, behind the camera here, is stretched over it. A longer move files it anew.
TEST_F(SceneDrawTest, ActorMovedLessThanARefileIntoViewIsDrawn)
{
    for (int k = 0; k < 40; k++)   // enough actors near by for the tree to split into small nodes
        addSolid(599500 + 25.0f * (k % 8), 598700 + 25.0f * (k / 8));
    ygObject_t *mover = addSolid(600000, 598990);
    draw();
    EXPECT_EQ(drawsOf(mover), 0);   // behind the camera
    for (float y : {599040.0f, 599100.0f}) {   // 50 units on, then 60 more
        ymActorSetPos(mover, 600000, y, 0);
        s_drawn.clear();
        draw();
        EXPECT_EQ(drawsOf(mover), 1) << y;
    }
}
