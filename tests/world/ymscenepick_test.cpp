// Collision and picking: the ellipsoid push-out and ray tests of one solid (its COLLISION events
// are in ymcollide_gui_test.cpp), clear texels of tiling logos, screen picks that weigh actors
// against the terrain, and the stepped collision move.
#include <cmath>

#include "tools/gen/ytexgen.h"
#include "tests/world/ymscenefixture.h"
#include "world/ymcollide.h"

namespace
{

class ScenePickTest : public SceneTest
{
protected:
    ScenePickTest()
    {
        addModel("wall", squareModel(50, 100));
        addModel("ghost", squareModel(50, 100), "", "MATERIAL stone { NONBLOCK }\n");
        // A 4 x 4 logo whose two left columns are clear.
        ytgPicture_t p;
        p.width = p.height = 4;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                p.rgba.insert(p.rgba.end(), {200, 50, 50, (uint8_t)(x < 2 ? 0 : 255)});
        update("logo.tga", ytgTGA(p, 32, true));
        addModel("logo", squareModel(5, 10), "", "MATERIAL stone { TEXTURE logo.tga ALPHATEST }\n");
        update("m\\logo.Y3T", "logo.tga\n");
    }
    static ymPickRay_t ray(float x, float y, float z)
    {
        ymPickRay_t r = {};
        r.start[0] = x, r.start[1] = y, r.start[2] = z;
        r.dir[1] = 1;
        r.best = YM_PICK_FAR;
        return r;
    }
};

TEST_F(ScenePickTest, EllipsoidIsPushedOnlyFromInFrontAndCloserThanItsWidth)
{
    ygObject_t *wall = solid(0, 0, 0, "m\\wall.y3c"), *ghost = solid(0, 0, 0, "m\\ghost.y3c");
    struct {
        ygObject_t *actor;
        float gap;   // centre to plane, negative behind it
        int hit;
    } cases[] = {{wall, 3.5f, 0}, {wall, 3.4f, 1}, {wall, 0.5f, 1}, {wall, -1, 0}, {ghost, 3.4f, 0}};
    for (const auto &c : cases) {
        ymMoveBox_t b = body(-25, -c.gap, 75);   // well inside the upper-left triangle
        EXPECT_EQ(ymActorCollideEllipsoid(&b, c.actor, 0), c.hit) << c.gap;
        EXPECT_NEAR(b.centre[1], c.hit ? -3.5f : -c.gap, 0.01f) << c.gap;
        EXPECT_NEAR(b.boxMax[1], b.centre[1] + 3.5f, 0.01f);
    }
    ymActorSolidSetCollide(wall, 0);
    ymMoveBox_t b = body(-25, -1, 75);
    EXPECT_EQ(ymActorCollideEllipsoid(&b, wall, 0), 0);
    ygReleaseObject(wall);
    ygReleaseObject(ghost);
}

TEST_F(ScenePickTest, RaysIgnoreFacesCloserThanHalfAUnitAndNonBlockingFaces)
{
    ygObject_t *wall = solid(0, 0, 0, "m\\wall.y3c"), *ghost = solid(0, 0, 0, "m\\ghost.y3c");
    struct {
        ygObject_t *actor;
        float start;
        bool hit;
    } cases[] = {{wall, -0.4f, false}, {wall, -0.6f, true}, {wall, 1, false}, {ghost, -10, false}};
    for (const auto &c : cases) {
        ymPickRay_t r = ray(-25, c.start, 75);
        ymActorPickRay(&r, c.actor);
        EXPECT_EQ(r.hitTriangle != nullptr, c.hit) << c.start;
        EXPECT_EQ(r.hitActor, c.hit ? c.actor : nullptr);
        EXPECT_NEAR(r.best, c.hit ? -c.start : YM_PICK_FAR, 1e-4f);
    }
    ygReleaseObject(wall);
    ygReleaseObject(ghost);
}

TEST_F(ScenePickTest, ClearTexelsOfATilingLogoLetTheRayThrough)
{
    ymSceneSetBounds(scene, 0, 0, 0, 1024, 1024, 0);
    ygObject_t *logo = addSolid(500, 500, 0, "m\\logo.y3c");
    ygObject_t *wall = addSolid(500, 520, 0, "m\\wall.y3c");
    struct {
        float x, z;
        ygObject_t *hit;
    } cases[] = {
        {-2.5f, 2, wall},      // u 0.5: texel column 1, clear
        {-1, 2, logo},         // u 0.8: column 2
        {1, 2, logo},          // u 1.2: column 3
        {3.5f, 9.5f, wall},    // u 1.7, v 1.9: texel (5, 5) wraps to (1, 1), clear
        {0.5f, 9.9f, logo},    // u 1.1, v 1.98: texel (3, 5) wraps to (3, 1)
    };
    for (const auto &c : cases) {
        ygObject_t *hit = nullptr;
        float x, y, z, d;
        ASSERT_EQ(ymSceneRayTest(scene, 500 + c.x, 400, c.z, 500 + c.x, 600, c.z, &hit, &x, &y, &z, &d), 1) << c.x;
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.z;
        EXPECT_NEAR(y, c.hit == wall ? 520 : 500, 1e-3f);
        EXPECT_NEAR(d, c.hit == wall ? 120 : 100, 1e-3f);
    }
}

TEST_F(ScenePickTest, CollisionMoveStepsAnEighthOfTheWidth)
{
    ymSceneSetBounds(scene, 0, 0, 0, 1024, 1024, 0);
    addSolid(500, 500, 0, "m\\wall.y3c");
    float x, y, z;
    // Free space: 115 steps for 100 units, the last one shorter, nothing touched.
    EXPECT_EQ(ymSceneCollideMove(scene, 100, 100, 5, 100, 0, 0, &x, &y, &z, 7, 20, 0), 0);
    EXPECT_EQ(ymSceneCollideSteps, 115);
    EXPECT_NEAR(x, 200, 0.05f);
    EXPECT_EQ(y, 100.0f);
    EXPECT_EQ(z, 5.0f);
    // Into the wall: touched, and the end stays in front of it.
    EXPECT_EQ(ymSceneCollideMove(scene, 475, 480, 60, 0, 40, 0, &x, &y, &z, 7, 20, 1), 1);
    EXPECT_NEAR(y, 500 - 3.5f, 0.05f);
    // A zero move: one test where the body stands.
    EXPECT_EQ(ymSceneCollideMove(scene, 475, 498, 60, 0, 0, 0, &x, &y, &z, 7, 20, 0), 1);
    EXPECT_EQ(ymSceneCollideSteps, 1);
    EXPECT_NEAR(y, 500 - 3.5f, 0.05f);
    EXPECT_EQ(ymSceneCollideMove(scene, 300, 300, 0, 0, 0, 0, &x, &y, &z, 7, 20, 0), 0);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 300.0f);
    EXPECT_EQ(z, 0.0f);
}

} // namespace

namespace
{

class SceneScreenPickTest : public ScenePickTest
{
protected:
    ygCamera *view = nullptr;
    SceneScreenPickTest()
    {
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), 524288, 524288);
        ymSceneWarp(scene, 600000, 600000);
        view = ygCameraCreate();
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(view, 640, 480);
        ygCameraSetLens(view, 60, 45, 1, 2000);
    }
    ~SceneScreenPickTest() override { ygCameraDestroy(view); }
    // The camera `above` units over the ground looking 30 degrees down along +y; the terrain hit
    // under the centre pixel and its distance.
    float aim(float above, float *point)
    {
        float ground = ymSceneGetHeight(scene, 600000, 600000, 1e38f, 1);
        ygCameraSetPosition(view, 600000, 600000, ground + above);
        ygCameraSetOrientation(view, 90, -30, 0);
        ygCameraUpdate(view);
        float d = -1;
        EXPECT_EQ(ymScenePickTerrain(scene, view, 320, 240, &point[0], &point[1], &point[2], &d), 1);
        return d;
    }
    // The wall standing across the view ray at distance `at`.
    ygObject_t *wallAt(const float *point, float terrain, float at)
    {
        float p[3];
        for (int i = 0; i < 3; i++) {
            float cam[3] = {view->x, view->y, view->z};
            p[i] = cam[i] + (point[i] - cam[i]) * at / terrain;
        }
        return addSolid(p[0], p[1], p[2] - 50, "m\\wall.y3c");
    }
};

TEST_F(SceneScreenPickTest, NearActorsBeatTheTerrainAndFarOnesOnlyWhenNearer)
{
    struct {
        float above, extra;
        bool actorWins;
    } cases[] = {{10, 10, true}, {100, 100, false}};
    for (const auto &c : cases) {
        ymSceneClear(scene);
        float point[3];
        float terrain = aim(c.above, point);
        ASSERT_GT(terrain, 0.0f);
        EXPECT_EQ(terrain + c.extra <= 50, c.actorWins);   // the actor is farther than the terrain in both
        ygObject_t *wall = wallAt(point, terrain, terrain + c.extra);
        ygObject_t *picked = wall;
        float x, y, z, d = -1;
        ASSERT_EQ(ymScenePick(scene, view, 320, 240, &x, &y, &z, &d, &picked), 1);
        EXPECT_EQ(picked, c.actorWins ? wall : nullptr) << c.above;
        EXPECT_NEAR(d, c.actorWins ? terrain + c.extra : terrain, 0.05f) << c.above;
        // Without an actor output only the terrain is tried.
        EXPECT_EQ(ymScenePick(scene, view, 320, 240, &x, &y, &z, &d, nullptr), 1);
        EXPECT_NEAR(d, terrain, 0.05f);
        // The actor pick alone, back in world coordinates.
        ygObject_t *hit = nullptr;
        ASSERT_EQ(ymScenePickActor(scene, view, 320, 240, &hit, &x, &y, &z, &d), 1);
        EXPECT_EQ(hit, wall);
        EXPECT_NEAR(y, ymActorOf(wall)->world[7], 0.05f);
        EXPECT_EQ(view->engine->position[0], 600000.0f);
    }
}

// A wall moved into the view ray by less than a refile is picked (a right click on a friend's
// avatar that walked up): the walk meets the node it was filed in, behind the camera.
TEST_F(SceneScreenPickTest, ActorMovedLessThanARefileIsPicked)
{
    for (int k = 0; k < 12; k++)   // the tree splits, so that nodes are small
        addSolid(599700 + 20.0f * k, 599700);
    float point[3];
    float terrain = aim(10, point);
    // The spot of wallAt(point, terrain, terrain - 5), the wall filed 50 units back (behind the camera).
    float at[3], cam[3] = {view->x, view->y, view->z};
    for (int i = 0; i < 3; i++)
        at[i] = cam[i] + (point[i] - cam[i]) * (terrain - 5) / terrain;
    ygObject_t *wall = addSolid(at[0], at[1] - 50, at[2] - 50, "m\\wall.y3c");
    ymSceneRefileActors(s);
    ymActorSetPos(wall, at[0], at[1], at[2] - 50);
    ymSceneRefileActors(s);
    ygObject_t *picked = nullptr;
    float x, y, z, d = -1;
    ASSERT_EQ(ymScenePick(scene, view, 320, 240, &x, &y, &z, &d, &picked), 1);
    EXPECT_EQ(picked, wall);
    EXPECT_NEAR(d, terrain - 5, 0.05f);
}

} // namespace
