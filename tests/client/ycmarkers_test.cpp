// Target marker and search markers over real actors of small models in the scene manager's current
// scene, whose ground comes when a tract of terrain is loaded under a marker.
#include "client/view/ycmarkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "runtime/ytable.h"
#include "tests/client/yclient_support.h"
#include "tests/world/ymactorfixture.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

// Checks where the target marker and the search-result markers are put, and when they take the
// ground's height. The fixture makes a new scene current for each test and clears the markers
// before releasing it. Tests first place markers with no terrain beneath them, then load a tract
// there and compare heights. The scene is shared through this pointer, so a test may unset the
// current scene and cleanup still finds the object to release.
ygObject_t *g_scene;

class Markers : public ActorTest {
protected:
    Markers()
    {
        update("blanktarget.y3c", model({}));
        update("blanktarget.Y3M", "MATERIAL stone { }\n");
        update("marker.y3c", model({}));
        update("marker.Y3M", "MATERIAL stone { }\n");
        g_scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(g_scene);
    }
    ~Markers() override
    {
        // The markers and the target go while their scene still exists, and the scene manager lets
        // go of the scene before it is released, so it is not left holding a dead pointer.
        ycClearMarkers();
        ycTargetDestroy();
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(g_scene);
        g_scene = nullptr;
    }
    float loadTract(float x, float y, float origin)
    {
        float ground = level.load(g_scene, x, y, origin);
        // A positive height matters to the callers: with ground at 0, a marker that never moved
        // would pass their comparison.
        EXPECT_GT(ground, 0.0f);   // the tract raises what stood at 0
        return ground;
    }
    LevelGround level;
    static float Z(ygObject_t *a)
    {
        float x, y, z;
        ymActorGetPos(&x, &y, &z, a);
        return z;
    }
};

TEST_F(Markers, FallbackPositionIsTheUrlsOwnAndSwappedHashesMirrorIt)
{
    ycTargetInitialize(g_scene);
    ygObject_t *target = ycTargetMarker();
    ASSERT_NE(target, nullptr);
    // The child is there for the later check that the URL reaches the target's children as well as
    // the target itself.
    ymActorAddChild(target, ygGetActor(nullptr));
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ycTargetSetFallback("http://shop.example/a", &x1, &y1);
    ycTargetSetFallback("http://shop.example/a", &x2, &y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    // Coordinates are 524288 plus a multiple of 16, at most 1572848; floats hold such whole
    // numbers exactly, so exact comparison works.
    EXPECT_EQ(std::fmod(x1 - 524288, 16), 0);
    EXPECT_GE(x1, 524288);
    EXPECT_LE(x1, 524288 + 65535 * 16);
    EXPECT_STREQ(target->url, "http://shop.example/a");
    ASSERT_NE(ymActorOf(target)->children, nullptr);
    EXPECT_STREQ(((ygObject_t *)ymActorOf(target)->children->item)->url, "http://shop.example/a");

    // Two texts whose forward and backward hashes are swapped land on mirrored points.
    std::map<std::pair<int, int>, std::string> seen;
    std::string a, b;
    // Tries three-letter texts until one has the hash pair of an earlier one reversed: if an
    // earlier text gave (5, 9), a text giving (9, 5) looks up (5, 9) and finds it. A filled b ends
    // all three loops.
    for (char c0 = 'a'; c0 <= 'z' && b.empty(); c0++)
        for (char c1 = 'a'; c1 <= 'z' && b.empty(); c1++)
            for (char c2 = 'a'; c2 <= 'z' && b.empty(); c2++) {
                std::string s = {c0, c1, c2};
                int h1 = ygTableHash(s.c_str()), h2 = ygTable2Hash(s.c_str());
                auto it = seen.find({h2, h1});
                // Equal hashes would put both coordinates at the same value, and the final
                // inequality check would fail.
                if (it != seen.end() && h1 != h2) {
                    a = it->second;
                    b = s;
                }
                seen[{h1, h2}] = s;
            }
    ASSERT_FALSE(b.empty());
    float ax = 0, ay = 0, bx = 0, by = 0;
    ycTargetSetFallback(a.c_str(), &ax, &ay);
    ycTargetSetFallback(b.c_str(), &bx, &by);
    EXPECT_EQ(ax, by);
    EXPECT_EQ(ay, bx);
    EXPECT_NE(ax, ay);

    // An empty URL leaves the place as it was.
    float ex = 7, ey = 9;
    ycTargetSetFallback("", &ex, &ey);
    EXPECT_EQ(ex, 7);
    EXPECT_EQ(ey, 9);

    float ground = loadTract(x1, y1, YM_WORLD_ORIGIN);
    ycTargetPlace(x1, y1);
    EXPECT_EQ(Z(target), ground);
}

TEST_F(Markers, SearchMarkersReplaceTheLastSetAndRiseWithTheirTract)
{
    // Three markers come first, so a list of two afterwards proves replacement; appending would
    // give five.
    ymLocationId_t first[3] = {ymLocationIdFromXY(1000, 1000), ymLocationIdFromXY(2000, 1000),
                               ymLocationIdFromXY(3000, 1000)};
    EXPECT_EQ(ycShowMarkers(3, first, "shoes"), 3);
    // Both are corners of 64-unit location cells. At 4 world units each, y becomes (12800 + 32) *
    // 4 = 51328.
    ymLocationId_t second[2] = {ymLocationIdFromXY(64 * 100, 64 * 200), ymLocationIdFromXY(64 * 300, 64 * 200)};
    EXPECT_EQ(ycShowMarkers(2, second, nullptr), 2);
    ASSERT_EQ(listLength(ycSearchMarkers()), 2);
    // Summing x checks both markers without relying on their order in the list.
    float sumX = 0;
    for (listCell_t *c = ycSearchMarkers(); c; c = c->next) {
        ygObject_t *m = (ygObject_t *)c->item;
        float x, y, z;
        ymActorGetPos(&x, &y, &z, m);
        sumX += x;
        EXPECT_FLOAT_EQ(y, (64 * 200 + 32) * 4.0f) << "the middle of the 256-unit cell";
        EXPECT_EQ(z, 0) << "its tract is not loaded yet";
        EXPECT_EQ(m->description, nullptr) << "no text, no description";
    }
    EXPECT_FLOAT_EQ(sumX, (64 * 100 + 32) * 4.0f + (64 * 300 + 32) * 4.0f);

    // One marker stands above 0 already: only the other rises once the tract is there.
    ygObject_t *raised = (ygObject_t *)ycSearchMarkers()->item;
    float x, y, z;
    ymActorGetPos(&x, &y, &z, raised);
    ymActorSetPos(raised, x, y, 5);
    ygObject_t *other = (ygObject_t *)ycSearchMarkers()->next->item;
    ymActorGetPos(&x, &y, &z, other);
    // x and y now hold the other marker's position, so the tract is loaded under that one.
    float ground = loadTract(x, y, 0);
    ycMarkersToGround();
    EXPECT_EQ(Z(raised), 5);
    EXPECT_EQ(Z(other), ground);

    ycShowMarkers(1, first, "shoes");
    EXPECT_STREQ(((ygObject_t *)ycSearchMarkers()->item)->description, "\"shoes\"\nSearch Result");
}

TEST_F(Markers, NoSceneNoMarkers)
{
    ycSceneMgrSetCurrentScene(nullptr);
    ymLocationId_t id = ymLocationIdFromXY(1000, 1000);
    EXPECT_EQ(ycShowMarkers(1, &id, "x"), 0);
    EXPECT_TRUE(logHas("ycShowMarkers: ?cannot create a new object..."));
    ycTargetInitialize(nullptr);
    EXPECT_EQ(ycTargetMarker(), nullptr);
}

}   // namespace
