// The parts of update data that meet actors: DELETE_OBJECT rewrites an actor-instance file hidden
// and without collision as data (no model, particle system or wave is loaded for it), and an
// attribute record's texture shows on a solid actor.
#include "tools/gen/ytexgen.h"
#include "tests/fixtures/yudstreamgen.h"
#include "tests/world/ymactorfixture.h"
#include "world/yudprocess.h"
#include "world/ywattr.h"

namespace
{

class UpdateActorTest : public ActorTest
{
protected:
    UpdateActorTest()
    {
        yudReset();
        EXPECT_EQ(ygOpenAttrTable("attr.dat"), 1);
        addModel("tree", model({}));
        addSound();
        addPartSys();
    }
    ~UpdateActorTest() override
    {
        ygCloseAttrTable();
        yudReset();
    }
    // Processes the stream on a thread flagged like the site-update thread.
    int run(const yudStreamGen &g)
    {
        dir.write("stream.bin", g.bytes);
        int r = -1;
        onThread(4 | 8 | 16, [&] {
            FILE *fp = fopen(dir.file("stream.bin").c_str(), "rb");
            r = yudProcess(fp);
            fclose(fp);
        });
        return r;
    }
    // A solid with a particle system and a sound below it; the solid keeps its sprite flag.
    static yaigRecord_t tree(uint32_t solidFlags, uint32_t enabled, int solidVersion)
    {
        float dir3[3] = {0, 0, 1}, cone[3] = {360, 360, 1}, dist[3] = {100, 250, 1};
        yaigRecord_t root, smoke, hum;
        root.type = YM_ACTOR_SOLID;
        root.base = "m\\tree.y3c";
        root.url = "http://tree/";
        root.tag = "front";
        root.block = yaigSolidBlock(solidVersion, solidFlags, 0, "Textures\\bark.tga", "", 1.0f, 0);
        smoke.type = YM_ACTOR_PSYS;
        smoke.base = "fx\\smoke.yps";
        smoke.block = yaigPSysBlock(enabled);
        hum.magic = YAIG_MAGIC(1);
        hum.type = YM_ACTOR_SOUND;
        hum.base = "s\\hum.wav";
        hum.block = yaigSoundBlock(dir3, cone, dist, 1, 2);
        smoke.children = {hum};
        root.children = {smoke};
        return root;
    }
};

TEST_F(UpdateActorTest, DeleteRewritesTheTreeHiddenWithoutLoadingIt)
{
    const uint32_t shown = YM_SOLID_DEFAULT | YM_SOLID_SPRITE;
    yudStreamGen g;
    for (int version : {2, 4}) {
        std::string name = "Objects\\tree" + std::to_string(version) + ".yai";
        update(name, yaigRecord(tree(shown, 1, version)));
        g.deleteObject(name);
    }
    EXPECT_EQ(run(g), 1) << log();
    // Nothing was loaded on the update thread.
    for (const char *name : {"m\\tree.y3c", "fx\\smoke.yps", "s\\hum.wav", "Textures\\bark.tga"})
        EXPECT_EQ(ygFindObject(name), nullptr) << name;
    for (int version : {2, 4}) {
        std::string name = "Objects\\tree" + std::to_string(version) + ".yai";
        // Only the flags and the enabled word changed.
        EXPECT_EQ(dir.read("updates/Objects/tree" + std::to_string(version) + ".yai"),
                  yaigRecord(tree(shown & ~(YM_SOLID_VISIBLE | YM_SOLID_COLLIDE), 0, version)));
        // Read back on the main thread: hidden and without collision.
        ygObject_t *back = ygGetActor(name.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ymActorSolidGetVisible(back), 0);
        EXPECT_EQ(ymActorSolidGetCollide(back), 0);
        EXPECT_EQ(ymActorSolidGetSprite(back), 1);
        ygObject_t *smoke = (ygObject_t *)rec(back)->children->item;
        EXPECT_EQ(data<ymActorPSYS_t>(smoke)->enabled, 0);
        ygReleaseObject(back);
    }
}

TEST_F(UpdateActorTest, DeleteRefusesOtherNamesAndDamagedFiles)
{
    update("Objects\\box.y3o", "not an actor");
    std::string cut = yaigRecord(tree(YM_SOLID_DEFAULT, 1, 4));
    update("Objects\\cut.yai", cut.substr(0, cut.size() - 3));
    yudStreamGen g;
    g.deleteObject("Objects\\box.y3o")
        .deleteObject("..\\outside.yai")
        .deleteObject("missing.yai")
        .deleteObject("Objects\\cut.yai");
    EXPECT_EQ(run(g), 1);   // refusals and damaged files would fail again: nothing to ask for
    EXPECT_TRUE(logHas("s_ProcessDeleteObject: ?\"Objects\\box.y3o\" is not an actor-instance file name, refused"));
    EXPECT_TRUE(logHas("s_ProcessDeleteObject: ?\"..\\outside.yai\" is not an actor-instance file name, refused"));
    EXPECT_TRUE(logHas("s_ProcessDeleteObject: ?\"Objects\\cut.yai\" is not a valid actor-instance file"));
    EXPECT_EQ(logCount("yudProcess: ?error processing control code 12 (DELETE_OBJECT)"), 2);
    EXPECT_EQ(dir.read("updates/Objects/box.y3o"), "not an actor");
    EXPECT_EQ(dir.read("updates/Objects/cut.yai"), cut.substr(0, cut.size() - 3));
    EXPECT_FALSE(dir.exists("outside.yai"));
}

TEST_F(UpdateActorTest, TextureOfARecordShowsOnASolidActor)
{
    update("Textures\\wood.tga", ytgTGA(ytgPattern(4, 4), 24, false));
    ASSERT_EQ(ygSetAttrText("tree", YG_ATTR_TEXTURE, "wood.tga"), 1);
    ASSERT_EQ(ygSetAttrText("tree", YG_ATTR_URL, "http://tree/"), 1);
    ygObject_t *solid = ygGetActor("m\\tree.y3c");
    ygObject_t *bare = ygGetActor(nullptr);
    for (int mode : {YG_ATTR_REPLACE, YG_ATTR_FILL}) {
        EXPECT_EQ(ygApplyAttr(solid, ygFindAttr("tree"), mode), 1);
        ygObject_t *map = ymActorSolidGetTextureOverride(solid);
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->name, "Textures\\wood.tga");
    }
    EXPECT_STREQ(solid->url, "http://tree/");
    // An actor that is no solid gets the texts only.
    EXPECT_EQ(ygApplyAttr(bare, ygFindAttr("tree"), YG_ATTR_REPLACE), 1);
    EXPECT_STREQ(bare->url, "http://tree/");
    EXPECT_EQ(ymActorSolidGetTextureOverride(bare), nullptr);
    ygReleaseObject(solid);
    ygReleaseObject(bare);
}

}   // namespace
