// The build site: slots, the budget on adding, the move rules against the box and the ground,
// aligning, picking children, the site-wide link, kinds, textures, logos and the resource count.
#include <cmath>

#include "tests/building/ybmsite_support.h"
#include "client/web/ycwebsites.h"
#include "engine/content/ygelevation.h"
#include "world/ymactorsolid.h"

namespace
{

TEST_F(SiteTest, SixtyFifthObjectIsRefusedAndNothingChanges)
{
    std::string bd = object("bdsign.Y3C");
    for (int i = 0; i < N_SITE_ELEMENTS; i++)
        ASSERT_EQ(ybmAddObject(bd.c_str()), 0) << i;
    EXPECT_EQ(ybmState.selElement, 63);
    EXPECT_EQ(ybmState.use, 64000);
    EXPECT_EQ(ybmAddObject(bd.c_str()), 1);
    EXPECT_EQ(ybmUsedCount(), 64);
    EXPECT_EQ(ybmState.selElement, 63);
    EXPECT_EQ(listLength(s->actors), 64);
    // A "bd" object is a sprite; every placed object is persistent.
    EXPECT_EQ(ymActorSolidGetSprite(slot(0).actor), 1);
    EXPECT_EQ(ymActorOf(slot(0).actor)->persistent, 1);
}

TEST_F(SiteTest, ObjectOverTheBudgetIsTakenAwayAndTheSelectionStays)
{
    ybmState.allowance = 8000;
    std::string xa = object("xabig.Y3C");
    ASSERT_EQ(ybmAddObject(xa.c_str()), 0);   // 4010
    ASSERT_EQ(ybmMoveSelected(10, 0, 0), 0);
    ygObject_t *first = slot(0).actor;
    EXPECT_EQ(ybmAddObject(xa.c_str()), 1);   // 8020 > 8000
    EXPECT_EQ(ybmUsedCount(), 1);
    EXPECT_STREQ(slot(1).objectName, YBM_EMPTY);
    EXPECT_EQ(slot(1).actor, nullptr);
    EXPECT_EQ(listLength(s->actors), 1);
    EXPECT_EQ(ybmState.selElement, 0);
    EXPECT_EQ(ybmState.selChild, -1);
    EXPECT_EQ(ybmState.selActor, first);
    EXPECT_EQ(ymActorSolidGetHighlight(first), 1);
    EXPECT_EQ(ybmState.use, 4010);
    // The count stands at the use that stayed.
    int32_t use = 0, allowance = 0;
    EXPECT_FLOAT_EQ(ybmUpdateResources(&use, &allowance), 4010.0f / 8000.0f);
    EXPECT_EQ(use, 4010);
    EXPECT_EQ(allowance, 8000);
}

TEST_F(SiteTest, AnObjectThatCannotBeMadeLeavesItsSlotFree)
{
    EXPECT_EQ(ybmAddObject("galleries\\objects\\01\\bdmissing.Y3C"), 1);
    EXPECT_EQ(ybmUsedCount(), 0);
    // An "sc" object whose texture cannot be made is given back the same way (with the texture the
    // add succeeds: see the textures test).
    std::string sc = object("scawall.Y3C");
    EXPECT_EQ(ybmAddObject(sc.c_str()), 1);
    EXPECT_EQ(ybmUsedCount(), 0);
    EXPECT_TRUE(logHas("ycBuildManager:ybmApplyTexture unable to create object from \\galleries\\textures\\01\\auls01.gif"));
    EXPECT_EQ(listLength(s->actors), 0);
}

TEST_F(SiteTest, MovesStopAtTheBoxAndTheHeightCap)
{
    std::string bd = object("bdsign.Y3C");   // 2 x 2 x 4 from its origin
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    // Along +x past the box edge at 64: the bounding box ends on the edge.
    ASSERT_EQ(ybmMoveSelected(100, 0, 0), 0);
    EXPECT_NEAR(ymActorOf(slot(0).actor)->boxMax[0], 64.0f, 1e-3f);
    EXPECT_NEAR(slot(0).position[0], 62.0f, 1e-3f);
    // Along -y past -64.
    ASSERT_EQ(ybmMoveSelected(0, -200, 0), 0);
    EXPECT_NEAR(ymActorOf(slot(0).actor)->boxMin[1], -64.0f, 1e-3f);
    // Up past the box height (128): the top stays at ground + 128.
    ASSERT_EQ(ybmMoveSelected(0, 0, 500), 0);
    EXPECT_NEAR(ymActorOf(slot(0).actor)->boxMax[2], 128.0f, 1e-3f);
    // Down into the ground: rule -1 puts the bottom on the (flat) ground.
    ASSERT_EQ(ybmMoveSelected(0, 0, -500), 0);
    EXPECT_NEAR(pos(0, 2), 0.0f, 1e-3f);
    // A turn adds up and turns the actor about its own vertical axis.
    ASSERT_EQ(ybmRotateSelected(15), 0);
    ASSERT_EQ(ybmRotateSelected(15), 0);
    EXPECT_FLOAT_EQ(slot(0).rotation, 30.0f);
    float m[16];
    ymActorGetMatrix(m, slot(0).actor);
    EXPECT_NEAR(fabsf(m[1]), sinf(30 * (float)M_PI / 180), 1e-3f);
    // The offset follows the view: looking along +x, "ahead" (dy) is +x.
    ygCameraSetOrientation(position, 0, 0, 0);
    float before = slot(0).position[0];
    ASSERT_EQ(ybmMoveSelected(0, -10, 0), 0);
    EXPECT_NEAR(slot(0).position[0], before - 10, 1e-3f);
    // Nothing selected, or no camera: refused.
    ybmRemoveAll();
    EXPECT_EQ(ybmMoveSelected(1, 0, 0), 1);
}

TEST_F(SiteTest, RaiseBringsBuriedObjectsUpAndAlignSnapsToTheGrid)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    slot(0).position[2] = -7;
    slot(1).position[2] = 9;
    ymActorSetPos(slot(0).actor, 0, 0, -7);
    ymActorSetPos(slot(1).actor, 0, 0, 9);
    EXPECT_EQ(ybmRaiseObjects(), 0);
    EXPECT_NEAR(slot(0).position[2], 0.0f, 1e-3f);
    EXPECT_NEAR(slot(1).position[2], 9.0f, 1e-3f);   // above the ground: untouched

    setOrigin(0, 0, 1, 1);   // z snaps to a grid that starts at the origin's height
    const struct {
        float in, x, z;
    } cases[] = {{4.4f, 3.0f, 4.0f}, {4.6f, 6.0f, 7.0f}, {-4.4f, 0.0f, 1.0f}, {1.4f, 0.0f, 1.0f}};
    for (const auto &c : cases) {
        slot(0).position[0] = c.in;
        slot(0).position[2] = c.in + 1;
        ybmAlignObjects();
        EXPECT_FLOAT_EQ(slot(0).position[0], c.x) << c.in;
        EXPECT_FLOAT_EQ(slot(0).position[2], c.z) << c.in;
        EXPECT_NEAR(pos(0, 0), c.x, 1e-4f);
    }
}

TEST_F(SiteTest, PicksSelectElementsAndTheirChildrenButNotGrandchildren)
{
    addModel("wall", squareModel(50, 100));
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    // Element 0 gets a wall child 200 units ahead; element 1 a child whose own child is a wall.
    ygObject_t *child = ygGetActor("m\\wall.y3c");
    ymActorSetPos(child, 0, 200, 0);
    ymActorAddChild(slot(0).actor, child);
    ymSceneRemoveActor(scene, slot(0).actor);   // refile the new subtree
    ymSceneAddActor(scene, slot(0).actor);
    EXPECT_EQ(ybmPick(320, 100), 0);
    EXPECT_EQ(ybmState.selElement, 0);
    EXPECT_EQ(ybmState.selChild, 0);
    EXPECT_EQ(ybmState.selActor, child);
    EXPECT_EQ(ymActorSolidGetHighlight(child), 1);
    EXPECT_EQ(ymActorSolidGetHighlight(slot(1).actor), 0);

    ygObject_t *middle = ygGetActor("m\\box.y3c");
    ygObject_t *grand = ygGetActor("m\\wall.y3c");
    ymActorSetPos(middle, 500, 500, 0);
    ymActorAddChild(middle, grand);
    ymActorSetPos(grand, 0, 150, 0);
    ymActorAddChild(slot(1).actor, middle);
    ymSceneRemoveActor(scene, slot(0).actor);   // the grandchild's wall stands nearer now
    ygReleaseObject(slot(0).actor);
    slot(0).actor = nullptr;
    snprintf(slot(0).objectName, YBM_NAME_SIZE, "%s", YBM_EMPTY);
    ymSceneRemoveActor(scene, slot(1).actor);
    ymSceneAddActor(scene, slot(1).actor);
    ybmState.selActor = nullptr;
    EXPECT_EQ(ybmPick(320, 100), 1);
    EXPECT_EQ(ybmState.selActor, nullptr);
}

TEST_F(SiteTest, LinkAndDescriptionReachEveryObjectAndChild)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ygObject_t *child = ygGetActor("m\\box.y3c");
    ymActorAddChild(slot(1).actor, child);
    ybmSetLink("http://example.com/");
    ybmSetDescription("Our shop");
    for (ygObject_t *o : {slot(0).actor, slot(1).actor, child}) {
        EXPECT_STREQ(o->url, "http://example.com/");
        EXPECT_STREQ(o->description, "Our shop");
    }
    // An object added later takes them too; none clears them.
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    EXPECT_STREQ(slot(2).actor->url, "http://example.com/");
    ybmSetLink(nullptr);
    EXPECT_STREQ(ybmGetLink(), "");
    EXPECT_TRUE(!child->url || !*child->url);
}

TEST_F(SiteTest, KindsByTheFileNamesLetters)
{
    const struct {
        const char *name;
        int kind;
    } cases[] = {{"galleries\\objects\\01\\bdx.Y3C", 2}, {"galleries\\objects\\01\\laX.Y3C", 2},
                 {"galleries\\objects\\01\\kaX.Y3C", 2}, {"galleries\\objects\\01\\beX.Y3C", 2},
                 {"galleries\\objects\\01\\scX.Y3C", 1}, {"galleries\\objects\\01\\xaX.Y3C", 0},
                 {"galleries\\objects\\01\\bsX.Y3C", 0}, {"galleries\\objects\\01\\zaX.Y3C", 0},
                 {"galleries\\objects\\01\\qqX.Y3C", 128}};
    for (const auto &c : cases)
        EXPECT_EQ(ybmKindOf(c.name), c.kind) << c.name;
    ybmState.selElement = 64;
    EXPECT_EQ(ybmSelectedKind(), 128);
}

TEST_F(SiteTest, SixtyThreeNewLogosAreTakenAndTheSixtyFourthIsRefused)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    char name[64];
    for (int i = 0; i < 63; i++) {
        snprintf(name, sizeof name, "logos\\local\\logo%04d.gif", i);
        image(name, 100);
        ASSERT_EQ(ybmApplyImage(name, 1), 0) << i;
    }
    // The same logo again takes no new entry.
    ASSERT_EQ(ybmApplyImage("logos\\local\\logo0005.gif", 1), 0);
    EXPECT_STREQ(slot(62).newLogoName, "logos\\local\\logo0062.gif");
    EXPECT_EQ(slot(62).newLogoSize, 100u);
    EXPECT_STREQ(slot(63).newLogoName, YBM_EMPTY);
    image("logos\\local\\logo0063.gif", 100);
    EXPECT_EQ(ybmApplyImage("logos\\local\\logo0063.gif", 1), 1);
    EXPECT_TRUE(logHas("ybmApplyTexture: number of used new logos exceeds N_SITE_ELEMENTS"));
    EXPECT_STREQ(slot(63).newLogoName, YBM_EMPTY);
    EXPECT_STREQ(ybmSelectedImage(), "logos\\local\\logo0005.gif");   // the last one taken stays
}

TEST_F(SiteTest, TexturesOnlyOnTheElementLogosAlsoOnChildrenAndTheTwoForm)
{
    image("galleries\\textures\\01\\auls01.gif");
    image("galleries\\textures\\01\\brick.gif");
    image("galleries\\logos\\01\\yarq.gif");
    image("galleries\\logos\\01\\yarq2.gif");
    image("galleries\\logos\\01\\star.gif");
    std::string sc = object("scawall.Y3C"), bd2 = object("bdsign2.Y3C"), bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(sc.c_str()), 0);
    EXPECT_STREQ(ybmSelectedImage(), "galleries\\textures\\01\\auls01.gif");
    EXPECT_EQ(ybmApplyImage("galleries\\textures\\01\\brick.gif", 0), 0);
    EXPECT_STREQ(ybmSelectedImage(), "galleries\\textures\\01\\brick.gif");
    EXPECT_EQ(ybmApplyImage("galleries\\logos\\01\\star.gif", 0), 1);   // a logo on a texture object

    ASSERT_EQ(ybmAddObject(bd2.c_str()), 0);
    EXPECT_EQ(ybmApplyImage("galleries\\textures\\01\\brick.gif", 0), 1);   // a texture on a logo object
    EXPECT_EQ(ybmApplyImage(YBM_DEFAULT_LOGO, 0), 0);
    EXPECT_STREQ(ybmImageName(ymActorSolidGetTextureOverride(slot(1).actor)), YBM_DEFAULT_LOGO2);
    EXPECT_STREQ(ybmSelectedImage(), YBM_DEFAULT_LOGO);

    // A child of a logo object: a logo is taken, a texture is not (even on a texture object).
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ygObject_t *child = ygGetActor("m\\box.y3c");
    ymActorAddChild(slot(2).actor, child);
    ybmState.selChild = 0;
    ybmState.selActor = child;
    EXPECT_EQ(ybmApplyImage("galleries\\logos\\01\\star.gif", 0), 0);
    EXPECT_STREQ(ybmImageName(ymActorSolidGetTextureOverride(child)), "galleries\\logos\\01\\star.gif");
    ybmState.selElement = 0;
    EXPECT_EQ(ybmApplyImage("galleries\\textures\\01\\brick.gif", 0), 1);
    // A missing texture map is refused and logged; nothing selected takes nothing and succeeds.
    ybmState.selElement = 2;
    EXPECT_EQ(ybmApplyImage("galleries\\logos\\01\\gone.gif", 0), 1);
    EXPECT_TRUE(logHas("unable to create object from galleries\\logos\\01\\gone.gif"));
    ybmState.selChild = -2;
    EXPECT_EQ(ybmApplyImage("galleries\\logos\\01\\star.gif", 0), 0);
    EXPECT_EQ(ybmApplyImage(nullptr, 0), 1);
}

TEST_F(SiteTest, ResourceCountTakesEachLogoFileOnceAndModelsInAnyCase)
{
    image("logos\\local\\logo0001.gif", 500);
    image("logos\\local\\logo0002.gif", 300);
    // The default world's galleries name their models ".y3c": they cost as ".Y3C" ones do.
    std::string bd = object("bdsign.Y3C"), lower = object("bdlower.y3c");
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ASSERT_EQ(ybmAddObject(lower.c_str()), 0);
    EXPECT_EQ(ybmState.use, 4000);
    ASSERT_EQ(ybmApplyImage("logos\\local\\logo0001.gif", 1), 0);   // on the ".y3c" object
    EXPECT_EQ(ybmState.use, 4500);
    for (int i = 0; i < 2; i++) {
        ybmState.selElement = i;
        ybmState.selActor = slot(i).actor;
        ASSERT_EQ(ybmApplyImage("logos\\local\\logo0001.gif", 1), 0);
    }
    EXPECT_EQ(ybmState.use, 4500);   // shown three times, counted once
    // The cost table of "sc" objects by their third letter.
    const struct {
        const char *file;
        int32_t cost;
    } sc[] = {{"scawall.Y3C", 1200}, {"scewall.Y3C", 800}, {"scrwall.Y3C", 0}, {"sc1wall.Y3C", 0},
              {"xabig.Y3C", 4010}, {"kabig.Y3C", 4010}, {"zabig.Y3C", 1000}, {"qqbig.Y3C", 0}};
    image("galleries\\textures\\01\\auls01.gif");
    for (const auto &c : sc) {
        int32_t before = ybmState.use;
        std::string o = object(c.file);
        ASSERT_EQ(ybmAddObject(o.c_str()), 0) << c.file;
        EXPECT_EQ(ybmState.use - before, c.cost) << c.file;
    }
}

TEST_F(SiteTest, LogoOverTheAllowanceIsTakenBack)
{
    image("logos\\local\\logo0001.gif", 600);
    image("logos\\local\\logo0002.gif", 2000);
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ybmState.allowance = 2500;
    ASSERT_EQ(ybmApplyImage("logos\\local\\logo0001.gif", 1), 0);
    EXPECT_EQ(ybmState.use, 1600);
    EXPECT_EQ(ybmApplyImage("logos\\local\\logo0002.gif", 1), 1);
    EXPECT_STREQ(ybmSelectedImage(), "logos\\local\\logo0001.gif");
    EXPECT_EQ(ybmState.use, 1600);
    EXPECT_FLOAT_EQ(ybmUpdateResources(nullptr, nullptr), 1600.0f / 2500.0f);
    // Without an image before, the default logo goes back on.
    image(YBM_DEFAULT_LOGO);
    ybmState.allowance = 2600;
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    EXPECT_EQ(ybmApplyImage("logos\\local\\logo0002.gif", 1), 1);
    EXPECT_STREQ(ybmSelectedImage(), YBM_DEFAULT_LOGO);
}

} // namespace

// Moving down into a hill lifts the object until its highest measured corner is on the ground.
class SiteHillTest : public SiteTest
{
};

TEST_F(SiteHillTest, MovingDownIntoAHillLiftsTheHighestCornerOntoTheGround)
{
    std::vector<int16_t> saved(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE);
    ygTerrainGenerateElevation(0.0f, 0.0f, 16.0f, 20000.0f, 1000.0f, 0.0f, 6, 20260101u);
    ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
    ymSceneSetClampGrid(scene, 0);
    ymSceneSetTractCallback(scene, nullptr);
    // A wide object (the 100-unit wall) on sloping ground near the world's origin corner.
    addModel("wall", squareModel(50, 100));
    update("galleries\\objects\\01\\bdwall.Y3C", squareModel(50, 100));
    update("galleries\\objects\\01\\bdwall.Y3M", "MATERIAL stone { }\n");
    float x = YM_WORLD_ORIGIN + 3000, y = YM_WORLD_ORIGIN + 3000;
    float g = ymSceneGetHeight(scene, x, y, 1e38f, 1);
    setOrigin(x, y, g, 4);
    ybmState.boxMin[2] = g - 2000;
    ybmState.boxMax[2] = g + 2000;
    ASSERT_EQ(ybmAddObject("galleries\\objects\\01\\bdwall.Y3C"), 0);
    ASSERT_EQ(ybmMoveSelected(0, 0, -1500), 0);
    const ymActor_t *r = ymActorOf(slot(0).actor);
    float corners[4][2] = {{r->boxMin[0], r->boxMin[1]}, {r->boxMax[0], r->boxMin[1]},
                           {r->boxMin[0], r->boxMax[1]}, {r->boxMax[0], r->boxMax[1]}};
    float highest = -1e9f;
    for (auto &c : corners)
        highest = std::max(highest, ymSceneGetHeight(scene, c[0], c[1], 1e38f, 1));
    highest = std::max(highest, ymSceneGetHeight(scene, slot(0).position[0], slot(0).position[1], 1e38f, 1));
    EXPECT_NEAR(r->boxMin[2], highest, 0.05f);
    memcpy(ygTerrain_Elevation, saved.data(), saved.size() * 2);
}

// The scene's web-site list (of the current scene) shares the texts of the actors it lists: a new
// link replaces them, and the list must not keep the old ones.
TEST_F(SiteTest, ANewLinkKeepsTheSceneWebSiteListCurrent)
{
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    for (const char *link : {"http://one.example.org/", "http://two.example.org/", "http://two.example.org/"}) {
        ASSERT_EQ(ybmSetLink(link), 0);
        ASSERT_EQ(ybmSetDescription("a sign"), 0);
        ptrArray_t *sites = ycGetWebsitesInScene();
        ASSERT_NE(sites, nullptr);
        ASSERT_EQ(ptrArrayCount(sites), 1);
        EXPECT_STREQ(((ycWebsiteRef_t *)ptrArrayGet(sites, 1))->url, link);
    }
    ycClearWebsitesInScene();
}
