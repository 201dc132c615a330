// World queries over a small room read from a world file: the ellipsoid sweep against faces,
// non-blocking faces and placed instances, the pick of faces, instances and sprites, the ground
// probe, line of sight and the triangle query with its face test.
#include "engine/content/y3dworldquery.h"

#include <cmath>
#include <cstring>

#include "engine/content/y3dworldfile.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/fixtures/yworldgen.h"

namespace {

class WorldQueryTest : public EngineTest {
protected:
    Y3DWORLD *world = nullptr;
    Y3DSTAGE *stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    YDIR *ydir = YDIR_CreateMemory(8);
    std::vector<std::string> files;
    Y3DCAMERA *cam = nullptr;
    Y3DMATERIAL *stone = Y3D_MaterialCreate(nullptr);
    Y3DMATERIAL *ghost = Y3D_MaterialCreate(nullptr);
    Y3DOBJECT *crate = Y3D_ObjectCreate();
    std::vector<Y3DTEXTURE *> textures;

    WorldQueryTest()
    {
        files.reserve(8);
        ghost->flags = Y3D_MAT_NONBLOCK;
        Y3D_StageAddMaterial(stage, stone, "stone");
        Y3D_StageAddMaterial(stage, ghost, "ghost");
        const float mn[3] = {-5, -5, 0}, mx[3] = {5, 5, 30};
        add("crate.y3o", ywgObjectBox(mn, mx, "stone"));
        crate->geometry = Y3D_ObjectGeomRead(ydir, "crate.y3o", stage);
        crate->kind = 1;
        Y3D_StageAddObject(stage, crate, "crate");
    }
    ~WorldQueryTest() override
    {
        Y3D_WorldFree(world);
        Y3D_StageFree(stage);
        YDIR_Close(ydir);
        Y3D_CameraFree(cam);
        for (Y3DTEXTURE *t : textures)
            Y3D_TextureFree(t);
    }
    void add(const std::string &name, const std::string &bytes)
    {
        files.push_back(bytes);
        ASSERT_EQ(YDIR_AddMemoryFile(ydir, name.c_str(), files.back().data(), (uint32_t)files.back().size()), 0);
    }
    // The room: a floor at z = 0 over (0, 0)-(100, 100) facing up, a stone wall at x = 100 and a
    // ghost wall at x = 0, both 50 high and facing in; a tree of one plane node per face.
    void room()
    {
        ywgWorld_t w;
        w.materials = {"stone", "ghost"};
        const float f0[3] = {0, 0, 0}, f1[3] = {100, 0, 0}, f2[3] = {100, 100, 0}, f3[3] = {0, 100, 0};
        ywgQuad(w, f0, f1, f2, f3, 0);
        const float e0[3] = {100, 100, 0}, e1[3] = {100, 0, 0}, e2[3] = {100, 0, 50}, e3[3] = {100, 100, 50};
        ywgQuad(w, e0, e1, e2, e3, 0);
        const float g0[3] = {0, 0, 0}, g1[3] = {0, 100, 0}, g2[3] = {0, 100, 50}, g3[3] = {0, 0, 50};
        ywgQuad(w, g0, g1, g2, g3, 1);
        ywgChainNodes(w);
        add("room.w", ywgWorld(w));
        world = Y3D_WorldRead(ydir, "room.w", stage, nullptr);
        ASSERT_NE(world, nullptr);
        ASSERT_FLOAT_EQ(world->faces[2].normal[0], -1);
        ASSERT_FLOAT_EQ(world->faces[4].normal[0], 1);
    }
    Y3DWORLDINSTANCE *place(float x, float y, float z = 0)
    {
        const float p[3] = {x, y, z};
        return Y3D_WorldAddInstance(world, 0, 0, crate, p, 0, 0);
    }
    void camera(float x, float y, float z, float dx, float dy, float dz)
    {
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 33, 25);
        Y3D_CameraSetViewport(cam, 0, 0, 33, 25);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    Y3DTEXTURE *texture(uint32_t argb)
    {
        textures.push_back(solidTexture(argb, 4, 4));
        return textures.back();
    }
};

TEST_F(WorldQueryTest, SweepStopsAtWallsPassesNonBlockingFacesAndPushesOutWithoutMotion)
{
    room();
    const float foot[3] = {80, 50, 0.5f}, east[3] = {40, 0, 0}, west[3] = {-120, 0, 0}, none[3] = {0, 0, 0};
    float out[3];
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, foot, east, out, 8, 20), 1);
    EXPECT_NEAR(out[0], 96, 0.1);
    EXPECT_NEAR(out[1], 50, 1e-3);
    EXPECT_NEAR(out[2], 0.5f, 1e-3);
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, foot, west, out, 8, 20), 0);
    EXPECT_NEAR(out[0], -40, 0.1);
    // Standing in the wall with no motion: one push-out where it stands.
    const float inWall[3] = {99, 50, 0.5f};
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, inWall, none, out, 8, 20), 1);
    EXPECT_NEAR(out[0], 96, 0.1);
    // No size: the foot stays.
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, inWall, east, out, 0, 20), 0);
    EXPECT_EQ(out[0], 99);
}

// Motions whose length float steps cannot count down end: one too long to be shortened by a step
// in float is still walked to its end, and one whose length is no finite number leaves the foot.
TEST_F(WorldQueryTest, SweepEndsForLongAndNonFiniteMotions)
{
    world = Y3D_WorldCreate();
    ASSERT_NE(world, nullptr);
    const float foot[3] = {0, 0, 0};
    float out[3];
    // 2^21: a float step of 1/8 (width 1) is half its spacing and rounds away.
    const float longWay[3] = {2097152.0f, 0, 0};
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, foot, longWay, out, 1, 2), 0);
    EXPECT_NEAR(out[0], 2097152.0f, 1);
    const float inf = INFINITY;
    const float bad[][3] = {{inf, 0, 0}, {0, -inf, 0}, {NAN, 0, 0}, {3e20f, 0, 0}};
    for (const auto &m : bad) {
        out[0] = out[1] = out[2] = 7;
        EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, foot, m, out, 8, 20), 0) << m[0] << " " << m[1];
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], 0);
    }
}

TEST_F(WorldQueryTest, SweepIsStoppedByInstancesUnlessTheyAreFlaggedThrough)
{
    room();
    Y3DWORLDINSTANCE *box = place(50, 50);
    const float foot[3] = {20, 50, 0.5f}, east[3] = {40, 0, 0};
    float out[3];
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, foot, east, out, 8, 20), 1);
    EXPECT_NEAR(out[0], 41, 0.1);
    Y3D_WorldInstanceSetFlags(box, Y3D_WMEMBER_NOCOLLIDE);
    EXPECT_EQ(Y3D_WorldSweepEllipsoid(world, foot, east, out, 8, 20), 0);
    EXPECT_NEAR(out[0], 60, 0.1);
    // ... but the pick still finds it.
    camera(20, 50, 5, 1, 0, 0);
    Y3DWORLDMEMBER *m = nullptr;
    void *f = nullptr;
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, nullptr, nullptr, nullptr, nullptr),
              Y3D_WHIT_ANY | Y3D_WHIT_INSTANCE | Y3D_WHIT_STEEP);
    EXPECT_EQ(m, &box->head);
    EXPECT_FLOAT_EQ(((Y3DOBJFACE *)f)->normal[0], -1);
}

TEST_F(WorldQueryTest, PickFindsFrontFacesNearestFirstWithinReach)
{
    room();
    camera(50, 50, 20, 1, 0, 0);
    Y3DWORLDMEMBER *m = (Y3DWORLDMEMBER *)1;
    void *f = nullptr;
    float x = 0, y = 0, z = 0, d = 0;
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, &x, &y, &z, &d), Y3D_WHIT_ANY | Y3D_WHIT_STEEP);
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(f == &world->faces[2] || f == &world->faces[3]);
    EXPECT_NEAR(x, 100, 1e-3);
    EXPECT_NEAR(d, 50, 1e-3);

    // Looking down at the floor: a level face facing up.
    Y3D_CameraFree(cam);
    camera(50, 50, 20, 1, 0, -1);
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, &x, &y, &z, &d), Y3D_WHIT_ANY | Y3D_WHIT_UP);
    EXPECT_NEAR(z, 0, 1e-3);
    EXPECT_NEAR(x, 70, 1e-2);

    // From behind the stone wall the ray passes it and finds the far wall's front.
    Y3D_CameraFree(cam);
    camera(150, 50, 20, -1, 0, 0);
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, &x, &y, &z, &d), Y3D_WHIT_ANY | Y3D_WHIT_STEEP);
    EXPECT_TRUE(f == &world->faces[4] || f == &world->faces[5]);
    EXPECT_NEAR(d, 150, 1e-2);
    // A far distance shorter than half the way: out of reach.
    Y3D_CameraFree(cam);
    camera(50, 50, 20, 1, 0, 0);
    Y3D_CameraSetLens(cam, 900, 675, 1, 20);
    Y3D_CameraUpdateView(cam);
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, &x, &y, &z, &d), 0);
}

TEST_F(WorldQueryTest, PickedSpritesAndAlphaTestedInstanceFacesLetBlackTexelsThrough)
{
    open(32, 24);
    room();
    camera(50, 50, 20, 1, 0, 0);
    Y3DWORLDSPRITE *s = Y3D_WorldAddSprite(world, 0, 0, 70, 50, 0, 20, 40, texture(0xFF00FF00));
    Y3DWORLDMEMBER *m = nullptr;
    void *f = nullptr;
    float d = 0;
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, nullptr, nullptr, nullptr, &d), 3);
    EXPECT_EQ(m, &s->head);
    EXPECT_EQ(f, nullptr);
    EXPECT_NEAR(d, 20, 1e-2);
    Y3D_WorldSpriteSetTexture(s, texture(0xFF000000));
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, nullptr, nullptr, nullptr, &d), Y3D_WHIT_ANY | Y3D_WHIT_STEEP);
    Y3D_WorldSpriteSetTexture(s, texture(0xFF00FF00));
    Y3D_WorldSpriteSetHidden(s, 1);
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, nullptr, nullptr, nullptr, &d), Y3D_WHIT_ANY | Y3D_WHIT_STEEP);

    // A pane facing -x in front of the wall, alpha-tested: black lets the ray pass.
    Y3DMATERIAL *cut = Y3D_MaterialCreate(texture(0xFF000000));
    cut->flags = Y3D_MAT_ALPHATEST;
    Y3D_StageAddMaterial(stage, cut, "cut");
    const float ta[3] = {0, 10, 0}, tb[3] = {0, -10, 0}, c[3] = {0, 0, 40}, uv[6] = {0, 0, 1, 0, 0.5f, 1};
    add("pane.y3o", ywgObjectTriangle(ta, tb, c, uv, "cut"));
    Y3DOBJECT *pane = Y3D_ObjectCreate();
    pane->geometry = Y3D_ObjectGeomRead(ydir, "pane.y3o", stage);
    ASSERT_NE(pane->geometry, nullptr);
    ASSERT_FLOAT_EQ(pane->geometry->faces[0].normal[0], -1);
    pane->kind = 1;
    Y3D_StageAddObject(stage, pane, "pane");
    const float at[3] = {80, 50, 0};
    Y3DWORLDINSTANCE *in = Y3D_WorldAddInstance(world, 0, 0, pane, at, 0, 0);
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, nullptr, nullptr, nullptr, &d), Y3D_WHIT_ANY | Y3D_WHIT_STEEP);
    EXPECT_EQ(m, nullptr);
    fill(cut->texture, 0xFFFFFFFF);
    EXPECT_EQ(Y3D_WorldPick(world, cam, 16, 12, &m, &f, nullptr, nullptr, nullptr, &d),
              Y3D_WHIT_ANY | Y3D_WHIT_INSTANCE | Y3D_WHIT_STEEP);
    EXPECT_EQ(m, &in->head);
    EXPECT_NEAR(d, 30, 1e-2);
}

TEST_F(WorldQueryTest, GroundProbeFindsTheFloorBelowHalfAUnitAndNothingOutside)
{
    room();
    Y3DWORLDMEMBER *m = (Y3DWORLDMEMBER *)1;
    void *f = nullptr;
    float h = -1;
    EXPECT_EQ(Y3D_WorldGroundProbe(world, 30, 40, 10, &m, &f, &h), 33);
    EXPECT_EQ(m, nullptr);
    EXPECT_NEAR(h, 0, 1e-4);
    EXPECT_TRUE(f == &world->faces[0] || f == &world->faces[1]);
    EXPECT_EQ(Y3D_WorldGroundProbe(world, 30, 40, 0.4f, &m, &f, &h), 0);
    EXPECT_EQ(Y3D_WorldGroundProbe(world, 200, 40, 10, &m, &f, &h), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(Y3D_WorldGroundProbe(nullptr, 30, 40, 10, &m, &f, &h), 0);
}

TEST_F(WorldQueryTest, LineOfSightIsBlockedOnlyByFacesTheSegmentCrosses)
{
    room();
    struct {
        float a[3], b[3];
        int clear;
    } cases[] = {
        {{10, 10, 10}, {90, 90, 30}, 1},      // inside the room
        {{50, 50, 10}, {150, 50, 10}, 0},     // through the stone wall
        {{50, 50, 10}, {-50, 50, 10}, 0},     // through the ghost wall: faces block whatever the material
        {{50, 50, 10}, {150, 50, 110}, 1},    // over the wall
        {{50, 50, 10}, {50, 50, -10}, 0},     // through the floor
        // Both ends within 0.1 of the floor's plane: followed above it without a crossing test.
        {{10, 10, 0.05f}, {20, 20, -0.05f}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Y3D_WorldLineOfSight(world, c.a, c.b), c.clear) << c.a[0] << "," << c.b[0] << "," << c.b[2];
    const float p[3] = {0, 0, 0};
    EXPECT_EQ(Y3D_WorldLineOfSight(nullptr, p, p), 1);
}

TEST(WorldFaceTests, FlagsAndTriangleContactsTellTouchingFromApart)
{
    struct {
        float n[3];
        int flags;
    } flags[] = {
        {{0, 0, 1}, 32}, {{0, 0, -1}, 64}, {{1, 0, 0}, 8}, {{0.995f, 0, 0.0998f}, 8},
        {{0.6f, 0, 0.8f}, 48}, {{0.6f, 0, -0.8f}, 80},
    };
    for (const auto &c : flags)
        EXPECT_EQ(Y3D_WorldFaceFlags(c.n), c.flags) << c.n[0] << " " << c.n[2];

    // A face in z = 0 over (0, 0), (10, 0), (0, 10), facing up.
    Y3DWORLDVERTEX v[3] = {};
    const float pos[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    Y3DWORLDFACE face{};
    for (int i = 0; i < 3; i++) {
        std::memcpy(v[i].pos, pos[i], sizeof pos[i]);
        face.v[i] = &v[i];
    }
    face.normal[2] = 1;
    face.boxMax[0] = face.boxMax[1] = 10;
    struct {
        const char *what;
        float a[3], b[3], c[3];
        int touch;
    } tris[] = {
        {"stands through the face", {2, 2, -5}, {4, 2, 5}, {3, 3, 5}, 1},
        {"all above", {2, 2, 1}, {4, 2, 5}, {3, 3, 5}, 0},
        {"corner resting on the face", {2, 2, 0}, {4, 2, 5}, {3, 3, 5}, 1},
        {"planes cross beside the face", {20, 20, -5}, {24, 20, 5}, {22, 22, 5}, 0},
        {"planes cut each other, the triangles lie apart", {5, 8, -5}, {5, 9, -5}, {5, 8.5f, 5}, 0},
        {"coplanar overlapping", {1, 1, 0}, {20, 1, 0}, {1, 20, 0}, 1},
        {"coplanar inside", {1, 1, 0}, {2, 1, 0}, {1, 2, 0}, 1},
        {"coplanar apart", {20, 20, 0}, {30, 20, 0}, {20, 30, 0}, 0},
    };
    for (const auto &t : tris)
        EXPECT_EQ(Y3D_FaceCrossesTriangle(&face, t.a, t.b, t.c), t.touch) << t.what;
}

TEST_F(WorldQueryTest, TriangleQueryReportsSpritesInstancesAndWorldFaces)
{
    room();
    Y3DWORLDMEMBER *m = nullptr;
    void *f = nullptr;
    // A triangle standing through the floor at (30, 30).
    const float a[3] = {30, 30, -2}, b[3] = {32, 30, 2}, c[3] = {30, 32, 2};
    EXPECT_EQ(Y3D_WorldTriangleQuery(world, a, b, c, &m, &f, nullptr), 33);
    EXPECT_EQ(m, nullptr);
    EXPECT_NE(f, nullptr);
    // Floating in the air: nothing.
    const float a2[3] = {30, 30, 5}, b2[3] = {32, 30, 7}, c2[3] = {30, 32, 7};
    EXPECT_EQ(Y3D_WorldTriangleQuery(world, a2, b2, c2, &m, &f, nullptr), 0);
    // Cutting a crate's side; ignoring that crate finds nothing else.
    Y3DWORLDINSTANCE *box = place(36, 30);
    EXPECT_EQ(Y3D_WorldTriangleQuery(world, a2, b2, c2, &m, &f, nullptr), Y3D_WTRI_INSTANCE);
    EXPECT_EQ(m, &box->head);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Y3D_WorldTriangleQuery(world, a2, b2, c2, &m, &f, box), 0);
    // A sprite whose box meets the triangle's wins over the world face, unless an instance is hit.
    Y3DTEXTURE fake{};
    Y3DWORLDSPRITE *s = Y3D_WorldAddSprite(world, 0, 0, 31, 31, 0, 4, 4, &fake);
    EXPECT_EQ(Y3D_WorldTriangleQuery(world, a, b, c, &m, &f, box), Y3D_WTRI_SPRITE);
    EXPECT_EQ(m, &s->head);
    EXPECT_EQ(f, nullptr);
    Y3D_WorldSpriteSetTexture(s, nullptr);
    EXPECT_EQ(Y3D_WorldTriangleQuery(world, a, b, c, &m, &f, box), 33);
}

}  // namespace
