// Scene record: actor membership, the quadtree's splits, straddlers and re-filing, and clearing.
#include "tools/gen/ytexgen.h"
#include "tests/world/ymscenefixture.h"

namespace
{

// Checks how a scene files its actors in a quadtree, and what adding, moving, removing and
// clearing do to that filing. The tests use the fixture's fresh scene and read its record through
// s. Filing is seen from two sides that must agree: treeNodes, the count kept on the actor, and
// cellsOf, which walks the tree and counts the cells holding it. Tests that depend on where a
// split falls first shrink the bounds to 0..1024, which puts the first centre lines at 512.
class SceneTreeTest : public SceneTest
{
};

TEST_F(SceneTreeTest, NewSceneHasItsDefaults)
{
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ymSceneGetSkyVisible(scene), 1);
    EXPECT_EQ(ymSceneGetCloudsVisible(scene), 0);
    EXPECT_EQ(ymSceneGetClampGrid(scene), 1);
    EXPECT_EQ(s->lodMode, (uint32_t)YM_LOD_DISTANCE);
    // The default root starts at 524288 and spans 1048576 units, so actors placed near 600000 in
    // later tests fall inside it without setting bounds.
    EXPECT_EQ(s->root->boxMin[0], 524288.0f);
    EXPECT_EQ(s->root->boxMax[1], 524288.0f + 1048576.0f);
    uint8_t c[6] = {};
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], scene);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{60, 60, 180, 180, 180, 240}));
    // No cloud images in this folder: the scene goes without them.
    EXPECT_EQ(s->clouds[0], nullptr);
    // A null scene reads as 0, not as the default of 1.
    EXPECT_EQ(ymSceneGetSkyVisible(nullptr), 0);
}

TEST_F(SceneTreeTest, CloudLayersLoadFromTheirMipFiles)
{
    // The first layer is a good image, the second is damaged: one layer is drawn, the other is
    // logged and left out.
    update("scene\\cloud1m.mip", ytgMIP(ytgPattern(16, 16), 5, true));
    update("scene\\cloud2m.mip", "not a picture");
    // Needs a scene of its own: the fixture's was created before these two files were written.
    ygObject_t *clouded = ygCreateObject("clouded", YG_OBJ_SCENE);
    ymScene_t *c = ymSceneOf(clouded);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->clouds[0], nullptr) << log();
    EXPECT_EQ(c->clouds[0]->slide, 1);
    EXPECT_FLOAT_EQ(c->clouds[0]->slideSpeed[0], -0.005f);
    EXPECT_EQ(c->clouds[1], nullptr);
    EXPECT_TRUE(logHas("unable to read scene\\cloud2m.mip"));
    ygReleaseObject(clouded);
}

TEST_F(SceneTreeTest, EleventhActorSplitsALeafButASideOf32NeverSplits)
{
    ymSceneSetBounds(scene, 0, 0, 0, 1024, 1024, 0);
    std::vector<ygObject_t *> actors;
    // Spread over the four quarters so that no quarter splits in turn.
    for (int i = 0; i < 11; i++) {
        // Checked before each add, so the last pass shows that ten actors still fit in an
        // undivided root.
        EXPECT_EQ(s->root->children[0], nullptr);
        // Bit 0 of i picks the x half and bit 1 the y half: i = 6 lands at (118, 700), low x and
        // high y, which is quarter 2.
        actors.push_back(addSolid(100.0f + (i & 1) * 600 + i * 3, 100.0f + (i & 2) * 300));
    }
    EXPECT_EQ(s->root->count, 0);
    ASSERT_NE(s->root->children[0], nullptr);
    int counts[4];
    for (int i = 0; i < 4; i++)
        counts[i] = s->root->children[i]->count;
    // With i from 0 to 10, the remainders 0, 1 and 2 of i / 4 come up three times, 3 only twice.
    EXPECT_EQ(std::vector<int>(counts, counts + 4), (std::vector<int>{3, 3, 3, 2}));
    for (ygObject_t *a : actors)
        EXPECT_EQ(ymActorOf(a)->treeNodes, 1);

    ygObject_t *small = ygCreateObject("small", YG_OBJ_SCENE);
    ymSceneSetBounds(small, 0, 0, 0, 32, 32, 0);
    // Twenty is well past the count that split the larger root above.
    for (int i = 0; i < 20; i++)
        ymSceneAddActor(small, solid(1, 1));
    EXPECT_EQ(ymSceneOf(small)->root->count, 20);
    EXPECT_EQ(ymSceneOf(small)->root->children[0], nullptr);
    ygReleaseObject(small);
}

TEST_F(SceneTreeTest, StraddlerIsFiledInEveryQuarterAndRemovedFromAll)
{
    ymSceneSetBounds(scene, 0, 0, 0, 1024, 1024, 0);
    for (int i = 0; i < 11; i++)
        addSolid(100.0f + i * 3, 700);   // quarter 2 splits off
    ygObject_t *straddler = addSolid(511, 511);   // box 511..513 crosses both centre lines
    EXPECT_EQ(ymActorOf(straddler)->treeNodes, 4);
    EXPECT_EQ(cellsOf(s->root, straddler), 4);
    ymSceneRemoveActor(scene, straddler);
    EXPECT_EQ(ymActorOf(straddler)->treeNodes, 0);
    EXPECT_EQ(cellsOf(s->root, straddler), 0);
    EXPECT_EQ(ymActorOf(straddler)->scene, nullptr);
    // Once removed, the actor is the test's to release.
    ygReleaseObject(straddler);
}

TEST_F(SceneTreeTest, SoundAndEventActorsAreNotFiledButTheirSolidDescendantsAre)
{
    for (ymActorType_t type : {YM_ACTOR_SOUND, YM_ACTOR_EVENT}) {
        ygObject_t *holder = ygGetActor(nullptr);
        ymActorOf(holder)->type = type;   // a bare holder of that kind
        ygObject_t *child = solid(600000, 600000);
        ymActorAddChild(holder, child);
        ymSceneAddActor(scene, holder);
        EXPECT_EQ(cellsOf(s->root, holder), 0) << type;
        EXPECT_EQ(cellsOf(s->root, child), 1) << type;
        ymSceneRemoveActor(scene, holder);
        EXPECT_EQ(cellsOf(s->root, child), 0) << type;
        // Put back so that the holder is not released as a sound or event actor, which it was
        // never built as.
        ymActorOf(holder)->type = YM_ACTOR_NONE;
        ygReleaseObject(holder);
    }
}

TEST_F(SceneTreeTest, MovesAbove64UnitsAreRefiled)
{
    ygObject_t *a = addSolid(600000, 600000);
    struct {
        float dx;
        bool refiled;
    } cases[] = {{64, false}, {65, true}};
    for (const auto &c : cases) {
        // treeBox[3] is the upper x of the box as filed. The model is 2 wide from its origin, so
        // before - 2 is the x at which the actor was filed.
        float before = ymActorOf(a)->treeBox[3];
        ymActorSetPos(a, before - 2 + c.dx, 600000, 0);
        EXPECT_EQ(ymActorOf(a)->valid, 1);
        ymSceneRefileActors(s);
        EXPECT_EQ(ymActorOf(a)->valid, 0);
        // Distance counts from the filed box, not from the last position. The first move, to
        // 600064, leaves the box at 600002; the second, to 600065, is one unit further but 65 from
        // the filing, so the box becomes 600067.
        EXPECT_EQ(ymActorOf(a)->treeBox[3], c.refiled ? before + c.dx : before) << c.dx;
        EXPECT_EQ(cellsOf(s->root, a), 1);
    }
}

TEST_F(SceneTreeTest, RemovingANonMemberLogsAndClearKeepsPersistentActors)
{
    ygObject_t *kept = addSolid(600000, 600000), *gone = addSolid(600010, 600000);
    ymActorSetPersistent(kept, 1);
    ygObject_t *stranger = solid(0, 0);
    ymSceneRemoveActor(scene, stranger);
    EXPECT_TRUE(logHas("ymSceneRemoveActor: actor[" + std::string(stranger->name) + "] is not in scene[scene]"));
    EXPECT_EQ(listLength(s->actors), 2);
    ygReleaseObject(stranger);

    ygObject_t *probe = gone;
    ymSceneClear(scene);
    EXPECT_EQ(listLength(s->actors), 1);
    EXPECT_EQ(s->actors->item, kept);
    EXPECT_EQ(cellsOf(s->root, probe), 0);   // freed: only the pointer is compared
}

TEST_F(SceneTreeTest, SwitchesReachEveryActorOfEveryTree)
{
    ygObject_t *a = addSolid(600000, 600000);
    ygObject_t *child = solid(600000, 600000);
    // The child is never added to the scene itself, so the switches must reach it through its
    // parent.
    ymActorAddChild(a, child);
    ymSceneSetWireframe(scene, 1);
    ymSceneSetLODMode(scene, YM_LOD_COARSEST);
    ymSceneSetLightDir(scene, 0, 1, 0);
    for (ygObject_t *o : {a, child}) {
        EXPECT_EQ(ymActorSolidGetWireframe(o), 1);
        EXPECT_EQ(ymActorSolidGetLODMode(o), (uint32_t)YM_LOD_COARSEST);
        EXPECT_EQ(ymActorOf(o)->lightDir[1], 1.0f);
    }
    ymSceneSetTerrainVisible(scene, 1);   // no terrain: no change
    EXPECT_EQ(ymSceneGetTerrainVisible(scene), 0);
}

TEST_F(SceneTreeTest, NewBoundsFileTheActorsAgain)
{
    std::vector<ygObject_t *> actors;
    for (int i = 0; i < 12; i++)
        actors.push_back(addSolid(600000.0f + i * 100, 600000));
    ymSceneSetBounds(scene, 599000, 599000, 0, 603096, 603096, 0);
    EXPECT_EQ(s->root->boxMin[0], 599000.0f);
    for (ygObject_t *a : actors) {
        EXPECT_EQ(cellsOf(s->root, a), ymActorOf(a)->treeNodes);
        // Without this, an actor dropped from the new tree would pass the check above with 0 on
        // both sides.
        EXPECT_GE(ymActorOf(a)->treeNodes, 1);
    }
    ymSceneRemoveActor(scene, actors[0]);
    EXPECT_EQ(cellsOf(s->root, actors[0]), 0);
    ygReleaseObject(actors[0]);
}

} // namespace
