// Solid actors: key nodes and animations driven by play modes, idle variants from the seeded
// generator, level of detail by distance, sprites, text parameters, and the texture override
// swapped into the shared model only while the actor draws
// (its golden frame is in ymactorsolid_golden_test.cpp).
#include <cmath>

#include "runtime/yrand.h"
#include "tests/world/ymactorfixture.h"

namespace
{

class SolidActorTest : public ActorTest
{
protected:
    static ymActorSolid_t *solid(ygObject_t *o) { return data<ymActorSolid_t>(o); }
    // The names of the model's nodes that are shown.
    static std::string shown(ygObject_t *o)
    {
        std::string names;
        Y3DGEOM *m = geom(o)->model;
        for (int i = 0; i < Y3D_ModelGetNodeCount(m); i++)
            if (!Y3D_ModelNodeIsHidden(Y3D_ModelGetNode(m, i)))
                names += std::string(names.empty() ? "" : " ") + Y3D_ModelNodeGetName(Y3D_ModelGetNode(m, i));
        return names;
    }
    // An animation of 30 keys with the given play-mode ranges ("IDLE 0 9" lines).
    void addAnimation(const std::string &name, const std::string &ranges)
    {
        ymgTrack_t t = {"root", {}};
        for (int i = 0; i < 30; i++)
            t.keys.push_back(ymgTranslationKey(0, 0, 0));
        update("a\\" + name + ".y3a", ymgKeyFramesText({t}));
        update("a\\" + name + ".y3r", ranges);
    }
};

TEST_F(SolidActorTest, KeyNodesLoopAndPlay)
{
    addModel("keys", model({"geomkey0", "geomkey1", "geomkey2", "geomkey3"}, 4, true));
    ygObject_t *a = ygGetActor("m\\keys.y3c");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(solid(a)->flags, 0x10cu);
    EXPECT_EQ(solid(a)->playMode, YM_PLAY_LOOP);   // a model with keys loops from the start
    const char *keys[] = {"root geomkey1", "root geomkey2", "root geomkey3", "root geomkey0"};
    for (const char *k : keys) {
        ymActorUpdate(a, cam, cam, 0.25f);
        ymActorDraw(a, cam);
        EXPECT_EQ(shown(a), std::string(k).substr(5)) << k;   // the key alone (the root is hidden too)
    }
    ymActorSolidSetPlayMode(a, YM_PLAY_PLAY);
    for (int i = 0; i < 6; i++)
        ymActorUpdate(a, cam, cam, 0.25f);
    EXPECT_EQ(solid(a)->frame, 3.0f);
    EXPECT_EQ(solid(a)->playMode, YM_PLAY_STOP);
    ymActorSolidSetPlayMode(a, YM_PLAY_REVERSE);
    for (int i = 0; i < 5; i++)
        ymActorUpdate(a, cam, cam, 0.25f);
    EXPECT_EQ(solid(a)->frame, 0.0f);
    EXPECT_EQ(solid(a)->playMode, YM_PLAY_STOP);
    ygReleaseObject(a);

    addModel("plain", model({}));
    a = ygGetActor("m\\plain.y3c");
    EXPECT_EQ(solid(a)->playMode, YM_PLAY_STOP);
    ygReleaseObject(a);
}

TEST_F(SolidActorTest, IdleVariantsFlyAndGestures)
{
    addModel("body", model({}));
    addAnimation("idle", "IDLE 0 9\nIDLE2 10 19\nIDLE3 20 29\nFLY 0 9\nFLYLOOP 10 19\nWAVE 20 29\n");
    addAnimation("nofly", "FLY 0 9\n");
    ygObject_t *a = ygGetActor("m\\body.y3c");
    ymActorSetParam(a, "ANIMATIONNAME", "a\\idle.y3a");
    ASSERT_NE(ymActorSolidGetAnimation(a), nullptr);

    // One update of a second runs past the end of any idle range (15 frames a second).
    auto run = [&](uint32_t seed, int cycles, int counts[3]) {
        yrSrand(seed);
        ymActorSolidSetPlayMode(a, YM_PLAY_IDLE);
        std::string modes;
        for (int i = 0; i < cycles; i++) {
            ymActorUpdate(a, cam, cam, 1.0f);
            int m = ymActorSolidGetPlayMode(a);
            counts[m == YM_PLAY_IDLE ? 0 : m == YM_PLAY_IDLE2 ? 1 : 2]++;
            modes += (char)('0' + m - 4);
        }
        return modes;
    };
    int counts[3] = {}, again[3] = {};
    std::string first = run(7, 2000, counts);
    EXPECT_EQ(run(7, 2000, again), first);   // the same seed, the same idles
    EXPECT_NEAR(counts[2] / 2000.0, 0.20, 0.03);           // IDLE3 is tried first
    EXPECT_NEAR(counts[1] / 2000.0, 0.80 * 0.20, 0.03);    // then IDLE2
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 2000);

    ymActorSolidSetPlayMode(a, YM_PLAY_FLY);
    solid(a)->frame = 0;
    ymActorUpdate(a, cam, cam, 1.0f);
    EXPECT_EQ(ymActorSolidGetPlayMode(a), YM_PLAY_FLYLOOP);
    EXPECT_EQ(solid(a)->frame, 9.0f);
    ymActorUpdate(a, cam, cam, 0.1f);   // raised into the FLYLOOP range
    EXPECT_NEAR(solid(a)->frame, 11.5f, 1e-4f);

    // A gesture runs its range once and goes back to IDLE.
    ymActorSolidSetPlayMode(a, YM_PLAY_WAVE);
    ymActorUpdate(a, cam, cam, 0.1f);
    EXPECT_NEAR(solid(a)->frame, 21.5f, 1e-4f);
    ymActorUpdate(a, cam, cam, 1.0f);
    EXPECT_EQ(ymActorSolidGetPlayMode(a), YM_PLAY_IDLE);

    ymActorSetParam(a, "ANIMATIONNAME", "a\\nofly.y3a");
    ymActorSolidSetPlayMode(a, YM_PLAY_FLY);
    solid(a)->frame = 0;
    ymActorUpdate(a, cam, cam, 1.0f);
    EXPECT_EQ(ymActorSolidGetPlayMode(a), YM_PLAY_FLY);
    EXPECT_EQ(solid(a)->frame, 9.0f);
    // A mode without range ends the update untouched.
    ymActorSolidSetPlayMode(a, YM_PLAY_WALK);
    ymActorUpdate(a, cam, cam, 1.0f);
    EXPECT_EQ(solid(a)->frame, 9.0f);
    ygReleaseObject(a);
}

TEST_F(SolidActorTest, LevelOfDetailByDistance)
{
    addModel("tower", model({"lod0", "lod1", "lod2", "lod3"}, 10, true));
    ygObject_t *a = ygGetActor("m\\tower.y3c");
    ASSERT_EQ(geom(a)->lodCount, 4);
    ymActorSolidSetLODMode(a, YM_LOD_DISTANCE);
    EXPECT_EQ(ymActorSolidGetLODMode(a), (uint32_t)YM_LOD_DISTANCE);
    struct {
        float distance;
        int lod;
        const char *shown;
    } cases[] = {{99.9f, 0, "lod0"}, {100.1f, 3, "lod3"}, {20, 0, "lod0"}};
    for (const auto &c : cases) {
        place(0, -c.distance, 0, 0, 1, 0);
        ymActorUpdate(a, cam, cam, 0.01f);
        EXPECT_EQ(solid(a)->lod, c.lod) << c.distance;
        ymActorDraw(a, cam);
        EXPECT_EQ(shown(a), c.shown) << c.distance;
    }
    ymActorSolidSetLODMode(a, YM_LOD_COARSEST);
    ymActorUpdate(a, cam, cam, 0.01f);
    EXPECT_EQ(solid(a)->lod, 3);
    ymActorSolidSetLODMode(a, 5);   // no LOD bit: the mode is cleared
    EXPECT_EQ(ymActorSolidGetLODMode(a), 0u);
    ygReleaseObject(a);
}

TEST_F(SolidActorTest, SpritesTurnToTheViewerAndLoseTheirScale)
{
    addModel("tree", model({}));
    ygObject_t *a = ygGetActor("m\\tree.y3c");
    float m[16] = {2, 0, 0, 5, 0, 2, 0, 5, 0, 0, 2, 0, 0, 0, 0, 1};
    ymActorSetMatrix(a, m);
    ymActorSetParam(a, "BEHAVIOR", "SPRITE");
    EXPECT_EQ(ymActorSolidGetSprite(a), 1);
    place(5, 15, 0, 0, -1, 0);
    ymActorUpdate(a, cam, cam, 0.01f);
    expectPos(a, 5, 5, 0);
    const float *l = rec(a)->local;
    EXPECT_NEAR(l[0], 0, 1e-4f);   // x axis turned to +y, towards the viewer
    EXPECT_NEAR(l[4], 1, 1e-4f);
    EXPECT_NEAR(l[10], 1, 1e-4f);
    place(5, -5, 0, 0, 1, 0);
    ymActorUpdate(a, cam, cam, 0.01f);
    EXPECT_NEAR(rec(a)->local[4], -1, 1e-4f);
    expectPos(a, 5, 5, 0);
    ygReleaseObject(a);
}

TEST_F(SolidActorTest, TextParameters)
{
    addModel("box", model({}));
    ygObject_t *a = ygGetActor("m\\box.y3c");
    struct {
        const char *keyword, *value;
    } params[] = {{"MODE", "LOOP"}, {"MODE", "WALK"},      {"SPEED", "2.5"},   {"COLLIDE", "FALSE"},
                  {"VISIBLE", "no"}, {"MATERIALSET", "12b"}, {"BEHAVIOR", "FLY"}, {"visible", "FALSE"}};
    for (const auto &p : params)
        ymActorSetParam(a, p.keyword, p.value);
    EXPECT_EQ(ymActorSolidGetPlayMode(a), YM_PLAY_LOOP);
    EXPECT_EQ(solid(a)->playSpeed, 2.5f);
    EXPECT_EQ(ymActorSolidGetCollide(a), 0);
    EXPECT_EQ(ymActorSolidGetVisible(a), 1);
    EXPECT_EQ(solid(a)->materialSet, 12);
    EXPECT_EQ(ymActorSolidGetSprite(a), 0);
    ygReleaseObject(a);
}

}   // namespace
