// Scene manager: scene changes and teleports from its mailbox (through the real post office),
// grid following, tract contents and their placement, the listener; the avatar's play modes, the
// cloud warp and the underwater effect. The client's services are recording hooks.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

#include "runtime/ybyteorder.h"
#include "runtime/yfmgr.h"
#include "runtime/ypostoffice.h"
#include "tools/gen/ypackgen.h"
#include "tests/fixtures/yudstreamgen.h"
#include "tests/world/ymscenefixture.h"
#include "world/ycscenemgr.h"
#include "world/ymactorevent.h"
#include "world/yudprocess.h"
#include "world/ywattr.h"

namespace
{

const float W0 = 524288.0f;

std::vector<std::string> s_calls;
int s_building, s_inRoom;
ygCamera *s_pos, *s_view;

ycSceneMgrHooks_t s_Hooks(void)
{
    ycSceneMgrHooks_t h = {};
    h.positionCamera = [] { return s_pos; };
    h.viewCamera = [] { return s_view; };
    h.interfaceSetWorldScene = [](int w) { s_calls.push_back("world " + std::to_string(w)); };
    h.buildModeActive = [] { return s_building; };
    h.chatInRoom = [] { return s_inRoom; };
    h.chatLeaveRoom = [] { s_calls.push_back("leave"); };
    h.chatJoinRoom = [](const char *room) { s_calls.push_back(std::string("join ") + room); };
    h.chatSendPosition = [] { s_calls.push_back("chat position"); };
    h.friendsSendPosition = [] { s_calls.push_back("friends position"); };
    h.descentSetup = [] { s_calls.push_back("descent"); };
    h.terrainGetPerspective = [] { return 1; };
    return h;
}

class SceneMgrTest : public SceneTest
{
protected:
    ygObject_t *world = nullptr;
    ypoMailBox_t *probe = nullptr;

    SceneMgrTest()
    {
        s_calls.clear();
        s_building = s_inRoom = 0;
        s_pos = ygCameraCreate();
        s_view = ygCameraCreate();
        ygCameraSetLens(s_view, 60, 45, 1, 5000);
        ycSceneMgrHooks_t h = s_Hooks();
        ycSceneMgrSetHooks(&h);
        addAnimation();
        update("avatar1_.yai", avatarFile());
        update("cloudrig.y3c", model({}));
        update("cloudrig.Y3M", "MATERIAL stone { }\n");
        EXPECT_EQ(ycSceneMgrInit(), 0);
        world = ycSceneMgrCurrentScene();
        ymSceneSetTerrain(world, ygCreateObject("flat", YG_OBJ_TERRAIN), W0, W0);
        moveTo(W0 + 100000, W0 + 100000, 50);
        ycSceneMgrWarp(W0 + 100000, W0 + 100000);
        probe = ypoCreateMailbox(ypoGetPostOffice(), "probe");
        s_calls.clear();
    }
    ~SceneMgrTest() override
    {
        ycSceneMgrDestroy();
        ycSceneMgrSetHooks(nullptr);
        ypoDestroyPostOffice();
        ygCameraDestroy(s_pos);
        ygCameraDestroy(s_view);
    }
    void addAnimation()
    {
        ymgTrack_t t = {"root", {}};
        for (int i = 0; i < 30; i++)
            t.keys.push_back(ymgTranslationKey(0, 0, 0));
        update("a\\av.y3a", ymgKeyFramesText({t}));
        update("a\\av.y3r", "IDLE 0 9\nWALK 10 19\nWAVE 20 29\nSHRUG 20 29\nFLY 0 9\nFLYLOOP 10 19\n");
    }
    static std::string avatarFile()
    {
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = "m\\box.y3c";
        r.block = yaigSolidBlock(4, 0x10c, 5, "", "a\\av.y3a");
        return yaigRecord(r);
    }
    static void moveTo(float x, float y, float z)
    {
        ygCameraSetPosition(s_pos, x, y, z);
        ygCameraSetPosition(s_view, x, y, z);
    }
    static int id() { return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene()); }
    std::vector<float> extent() const
    {
        float e[6];
        ymSceneGetGridExtent(e, world);
        return {e[0], e[1], e[3], e[4]};
    }
    // Broadcasts the text, waits (bounded) until the probe has it, so the manager's mailbox has it
    // too, and runs one frame.
    void send(const std::string &text)
    {
        ypoMessage_t m;
        ypoInitMessage(&m);
        m.address = YPO_BROADCAST;
        snprintf(m.text, sizeof m.text, "%s", text.c_str());
        ASSERT_EQ(ypoPostMessage(ypoGetPostOffice(), &m), 0);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ypoGetNextMessage(probe, &m) != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << text;
            std::this_thread::yield();
        }
        ycSceneMgrUpdate(0.01f);
    }
    static bool inScene(ygObject_t *actor, ygObject_t *scene)
    {
        return ymActorOf(actor)->scene == ymSceneOf(scene);
    }
};

TEST_F(SceneMgrTest, ScenesHaveTheirIds)
{
    EXPECT_EQ(id(), YC_SCENE_WORLD);
    EXPECT_STREQ(world->name, "scene(0)");
    ASSERT_NE(ycSceneMgrGetAvatar(), nullptr) << log();
    EXPECT_TRUE(inScene(ycSceneMgrGetAvatar(), world));
    ygObject_t *other = ygCreateObject("scene(12)x", YG_OBJ_SCENE);
    EXPECT_EQ(ycSceneMgrGetSceneId(other), -1);
    EXPECT_EQ(ycSceneMgrGetSceneId(nullptr), -1);
    ygReleaseObject(other);
    EXPECT_EQ(ycSceneMgrFindScene(YC_SCENE_EMPTY), nullptr);
}

TEST_F(SceneMgrTest, ChatSceneFromTheWorldAndBack)
{
    yaigRecord_t room;
    room.type = YM_ACTOR_SOLID;
    room.base = "m\\box.y3c";
    room.block = yaigSolidBlock(4, 0x10c, 0);
    update("chat12.yai", yaigRecord(room));
    const float leftX = W0 + 100000, leftY = W0 + 100000;
    // A warp of the world drops its non-persistent actors: a marker of whether one happened.
    ygObject_t *marker = solid(leftX, leftY, 0);
    const float area[6] = {leftX, leftY, 0, leftX + 2, leftY + 2, 4};
    ymActorSetStageArea(marker, area);
    ymSceneAddActor(world, marker);
    auto warped = [&] {
        for (listCell_t *c = ymSceneOf(world)->actors; c; c = c->next)
            if (c->item == marker)
                return false;
        return true;
    };
    send("CHANGESCENE chat12.yai 0 0 0 0 0");
    ASSERT_EQ(id(), YC_SCENE_CHAT + 12) << log();
    ygObject_t *chat = ycSceneMgrCurrentScene();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"world 0", "join 12"}));
    EXPECT_TRUE(inScene(ycSceneMgrGetAvatar(), chat));
    EXPECT_EQ(ymSceneGetSkyVisible(chat), 0);
    EXPECT_EQ(s_pos->x, 0.0f);
    // The same message again changes nothing.
    s_calls.clear();
    send("CHANGESCENE chat12.yai 0 0 0 0 0");
    EXPECT_EQ(ycSceneMgrCurrentScene(), chat);
    EXPECT_TRUE(s_calls.empty());

    // Back to the world near where it was left: no warp; the room is left, the chat scene gone.
    s_inRoom = 1;
    send("CHANGESCENE world " + std::to_string(leftX + 8000) + " " + std::to_string(leftY + 8000) + " 60 90 0");
    EXPECT_EQ(id(), YC_SCENE_WORLD);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"leave", "world 1"}));
    EXPECT_EQ(ycSceneMgrFindScene(YC_SCENE_CHAT + 12), nullptr);
    EXPECT_FALSE(warped());   // 11313.7 units away
    EXPECT_EQ(s_pos->heading, 90.0f);
    EXPECT_TRUE(inScene(ycSceneMgrGetAvatar(), world));

    // Far from where it was left: the world warps there.
    moveTo(leftX, leftY, 50);
    send("CHANGESCENE chat12.yai 0 0 0 0 0");
    send("CHANGESCENE world " + std::to_string(leftX + 8200) + " " + std::to_string(leftY + 8200) + " 60 0 0");
    EXPECT_EQ(id(), YC_SCENE_WORLD);
    EXPECT_TRUE(warped());   // 11596.6 units away

    // The empty scene; asking for it again while in it keeps it.
    send("CHANGESCENE empty 0 0 0 0 0");
    ygObject_t *empty = ycSceneMgrCurrentScene();
    EXPECT_EQ(id(), YC_SCENE_EMPTY);
    send("CHANGESCENE empty 5 5 5 0 0");
    EXPECT_EQ(ycSceneMgrCurrentScene(), empty);
    // A chat room whose model is missing keeps the current scene.
    send("CHANGESCENE chat99.yai 0 0 0 0 0");
    EXPECT_EQ(ycSceneMgrCurrentScene(), empty);
    EXPECT_TRUE(logHas("ycSceneMgrChangeScene: failed to load scene"));
    EXPECT_TRUE(inScene(ycSceneMgrGetAvatar(), empty));
}

TEST_F(SceneMgrTest, TeleportsAndMalformedTexts)
{
    // While building a teleport is taken and dropped, not kept for later.
    s_building = 1;
    send("TELEPORT 600000 610000 70 45 0");
    EXPECT_EQ(s_pos->x, W0 + 100000);
    s_building = 0;
    ycSceneMgrUpdate(0.01f);
    EXPECT_EQ(s_pos->x, W0 + 100000);

    send("TELEPORT 600000 610000 70 45 -10");
    EXPECT_EQ(s_pos->x, 600000.0f);
    EXPECT_EQ(s_pos->y, 610000.0f);
    EXPECT_EQ(s_pos->heading, 45.0f);
    EXPECT_EQ(s_pos->pitch, -10.0f);
    std::vector<float> e = extent();
    EXPECT_LE(e[0], 600000.0f);
    EXPECT_GT(e[2], 600000.0f);

    const std::string bad[] = {"TELEPORT 1 2 3",    "TELEPORT nan 1 2 3 4",       "TELEPORT inf 1 2 3 4",
                               "OPEN TELEPORTDOOR", "CHANGESCENE", "CHANGESCENE chat12.yai 1 2",
                               "CHANGESCENE " + std::string(128, 'c') + " 1 2 3 4 5"};
    for (const std::string &text : bad) {
        send(text);
        EXPECT_EQ(s_pos->x, 600000.0f) << text;
        EXPECT_EQ(id(), YC_SCENE_WORLD) << text;
    }
    EXPECT_TRUE(logHas("malformed teleport \"TELEPORT nan 1 2 3 4\" dropped"));
    EXPECT_TRUE(logHas("malformed scene change \"CHANGESCENE\" dropped"));
    // An event's TELEPORT action reaches the manager.
    ygObject_t *e2 = ygGetActor(nullptr);
    ymActorSetType(e2, nullptr, YM_ACTOR_EVENT);
    ymActorEventSetActionTeleport(e2, 700000, 700000, 10, 0, 0);
    ymActorEventDoAction(e2);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s_pos->x != 700000.0f && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        ycSceneMgrUpdate(0.01f);
    }
    EXPECT_EQ(s_pos->x, 700000.0f);
    ygReleaseObject(e2);
}

TEST_F(SceneMgrTest, GridFollowsTheViewerAndTheListenerHearsAtAQuarter)
{
    std::vector<float> e = extent();
    float cx = (e[0] + e[2]) / 2, cy = (e[1] + e[3]) / 2;
    moveTo(cx + 1025, cy, 10);
    ycSceneMgrUpdate(0.01f);
    EXPECT_EQ(extent(), e);
    moveTo(cx + 1026, cy - 1026, 10);
    ycSceneMgrUpdate(0.01f);
    std::vector<float> shifted = {e[0] + 2048, e[1] - 2048, e[2] + 2048, e[3] - 2048};
    EXPECT_EQ(extent(), shifted);

    plSoundRecorderClear();
    moveTo(400, 800, 12);
    ycSceneMgrUpdate(0.01f);
    std::string lines;
    for (const std::string &l : plSoundRecorderLines())
        lines += l + "\n";
    EXPECT_NE(lines.find("SetListenerPosition 100 200 3 0"), std::string::npos) << lines;
}

TEST_F(SceneMgrTest, TractContentsArePlacedByTheirNames)
{
    // "1616171": plat 1 (x), region y 6 x 1, sector y 6 x 1, tract y 7 x 1, in quarter units.
    const float tx = 4.0f * (262144 + 32768 + 4096 + 512), ty = 4.0f * (6 * 32768 + 6 * 4096 + 7 * 512);
    yaigRecord_t hall;
    hall.type = YM_ACTOR_SOLID;
    hall.base = "m\\box.y3c";
    hall.block = yaigSolidBlock(4, 0x10c, 0);
    hall.matrix[3] = 100, hall.matrix[7] = -50, hall.matrix[11] = 3;
    update("1616171site_hall.yai", yaigRecord(hall));
    // The hall is packed too: the search lists it from the updates folder and from the index, and
    // it is placed once.
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild({{"sites", {{"1616171site_hall.yai", yaigRecord(hall)}}}})));
    yfFMReset();
    ASSERT_EQ(yfFMInitialize(), 1);
    update("1616171bridge.y3c", model({}));
    update("1616171bridge.Y3M", "MATERIAL stone { }\n");
    update("1616171buoy.y3c", model({}));
    update("1616171buoy.Y3M", "MATERIAL stone { }\n");
    update("1616171notes.txt", "not content");
    ycSceneMgrWarp(tx + 1024, ty + 1024);
    int before = listLength(ymSceneOf(world)->actors);
    // A tract outside the grid loads nothing.
    ycSceneMgrLoadTract(world, tx + 40 * 2048, ty);
    EXPECT_EQ(listLength(ymSceneOf(world)->actors), before);
    ycSceneMgrLoadTract(world, tx, ty);
    ASSERT_EQ(listLength(ymSceneOf(world)->actors), before + 3) << log();
    float ground = ymSceneGetHeight(world, tx + 1024, ty + 1024, 1e38f, 1);
    int seen = 0;
    for (listCell_t *c = ymSceneOf(world)->actors; c; c = c->next) {
        ygObject_t *a = (ygObject_t *)c->item;
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], a);
        if (strncmp(a->name, "yai-", 4) == 0 && rec(a)->base && strcmp(rec(a)->base->name, "m\\box.y3c") == 0 &&
            a != ycSceneMgrGetAvatar()) {
            EXPECT_EQ(p[0], tx + 1124);
            EXPECT_EQ(p[1], ty + 974);
            EXPECT_FLOAT_EQ(p[2], ground + 3);
            seen++;
        } else if (strstr(a->name, "bridge") || strstr(a->name, "buoy")) {
            EXPECT_EQ(p[0], tx + 1024);
            EXPECT_EQ(p[1], ty + 1024);
            EXPECT_EQ(p[2], strstr(a->name, "bridge") ? 2712.0f : 0.0f);   // absolute heights
            seen++;
        }
    }
    EXPECT_EQ(seen, 3);
}

// A site update that brings a site to a tract the running scene has loaded, and rewrites one that
// stands there, has the tract loaded again: the new site stands in the scene at once, the old one
// once (not a second copy beside it). Names of no tract in the grid load nothing again.
TEST_F(SceneMgrTest, ATractWhoseFilesASiteUpdateChangedLoadsAgain)
{
    const float tx = 4.0f * (262144 + 32768 + 4096 + 512), ty = 4.0f * (6 * 32768 + 6 * 4096 + 7 * 512);
    auto site = [](float dx) {
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = "m\\box.y3c";
        r.block = yaigSolidBlock(4, 0x10c, 0);
        r.matrix[3] = dx;
        return yaigRecord(r);
    };
    // The sites standing in the scene, by their x offsets from the tract's middle.
    auto sites = [&] {
        std::multiset<int> out;
        for (listCell_t *c = ymSceneOf(world)->actors; c; c = c->next) {
            ygObject_t *a = (ygObject_t *)c->item;
            if (strncmp(a->name, "yai-", 4) == 0 && a != ycSceneMgrGetAvatar()) {
                float p[3];
                ymActorGetPos(&p[0], &p[1], &p[2], a);
                out.insert((int)(p[0] - (tx + 1024)));
            }
        }
        return out;
    };
    update("1616171site_hall.yai", site(100));
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    yudReset();
    ycSceneMgrWarp(tx + 1024, ty + 1024);
    pump(64 * 500);
    ASSERT_EQ(sites(), std::multiset<int>({100})) << log();
    ycSceneMgrUpdate(0.01f);
    pump(1000);
    EXPECT_EQ(sites(), std::multiset<int>({100}));   // nothing changed, nothing loads again

    auto apply = [&](const yudStreamGen &g) {
        dir.write("stream.bin", g.bytes);
        FILE *fp = fopen(dir.file("stream.bin").c_str(), "rb");
        ASSERT_TRUE(fp);
        EXPECT_EQ(yudProcess(fp), 1) << log();
        fclose(fp);
    };
    apply(yudStreamGen().objectDef("1616171site_new.yai", site(-300)).objectDef("1616171site_hall.yai", site(200)));
    ycSceneMgrUpdate(0.01f);
    pump(1000);
    EXPECT_EQ(sites(), std::multiset<int>({-300, 200})) << log();
    EXPECT_TRUE(logHas("\"1616171site_new.yai\" changed, tract")) << log();

    // Files of a tract far outside the grid, or not tract content, load nothing again.
    apply(yudStreamGen().objectDef("0000000site_far.yai", site(0)).texture("1616171logo.bmp", "x"));
    ycSceneMgrUpdate(0.01f);
    pump(1000);
    EXPECT_EQ(sites(), std::multiset<int>({-300, 200}));
    ygCloseAttrTable();
    yudReset();
}

// The manager's tract callback must not run once it is gone, at exit when the object cache keeps
// the world scene: its destroy stops the queued loads and frees them.
TEST_F(SceneMgrTest, ItsDestroyStopsAndFreesTheQueuedTractLoads)
{
    EXPECT_GT(ymSceneChainedLoadCount(), 0);
    ycSceneMgrDestroy();
    EXPECT_EQ(ymSceneChainedLoadCount(), 0);
    pump(64 * 500);
    EXPECT_EQ(ymSceneChainedLoadCount(), 0);
}

TEST_F(SceneMgrTest, AvatarPlayModes)
{
    ygObject_t *a = ycSceneMgrGetAvatar();
    ASSERT_NE(a, nullptr);
    const struct {
        int32_t now, asked, after;
        bool sent;
    } cases[] = {
        {YM_PLAY_WAVE, YM_PLAY_IDLE, YM_PLAY_WAVE, false}, {YM_PLAY_WALK, YM_PLAY_IDLE, YM_PLAY_IDLE, false},
        {YM_PLAY_FLYLOOP, YM_PLAY_FLY, YM_PLAY_FLYLOOP, false}, {YM_PLAY_WALK, YM_PLAY_FLY, YM_PLAY_FLY, false},
        {YM_PLAY_IDLE, 13, 13, true},                         {YM_PLAY_IDLE, YM_PLAY_RUN, YM_PLAY_IDLE, false},
    };
    for (const auto &c : cases) {
        ymActorSolidSetPlayMode(a, c.now);
        s_calls.clear();
        ycSceneMgrSetAvatarPlayMode(c.asked);
        EXPECT_EQ(ycSceneMgrGetAvatarPlayMode(), c.after) << c.now << " " << c.asked;
        EXPECT_EQ(s_calls == (std::vector<std::string>{"friends position", "chat position"}), c.sent) << c.asked;
    }
    // A number the world lacks shows the common figure; without that one there is no avatar.
    ycSceneMgrLoadAvatar(7, nullptr);
    ASSERT_NE(ycSceneMgrGetAvatar(), nullptr);
    EXPECT_STREQ(ymActorOf(ycSceneMgrGetAvatar())->base->name, "m\\box.y3c") << log();
    EXPECT_TRUE(logHas("ycSceneMgrLoadAvatar: ?no avatar7_.yai, using avatar1_.yai"));
    std::remove(dir.file("updates/avatar1_.yai").c_str());
    ycSceneMgrLoadAvatar(7, nullptr);
    EXPECT_EQ(ycSceneMgrGetAvatar(), nullptr);
    EXPECT_EQ(ycSceneMgrGetAvatarPlayMode(), 0);
    EXPECT_EQ(ycSceneMgrGetAvatarScale(), 1.0f);
}

TEST_F(SceneMgrTest, CloudWarpWhitensDimsWaitsAndWarps)
{
    ymSceneSetSkyColors(world, 60, 60, 180, 180, 180, 240);
    auto sky = [this] {
        uint8_t c[6];
        ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], world);
        return std::vector<int>(c, c + 6);
    };
    ycSceneMgrCloudWarp(W0 + 300000, W0 + 300000, 400);
    EXPECT_EQ(ycSceneMgrGetCloudWarpState(), 1);
    int frames = 0;
    while (sky() != std::vector<int>(6, 255) && frames < 100) {
        ycSceneMgrUpdate(0.1f);
        frames++;
    }
    EXPECT_GE(frames, 10);   // a second, give or take the rounding of the last step
    EXPECT_LE(frames, 11);
    frames = 0;
    while (ycSceneMgrGetCloudWarpState() == 1 && frames < 100) {
        ycSceneMgrUpdate(0.1f);
        frames++;
    }
    EXPECT_EQ(sky(), (std::vector<int>{60, 60, 180, 60, 60, 180}));   // both back to the zenith colour
    EXPECT_LE(frames, 12);
    // Two seconds of waiting, then the sky whitens again and the world warps.
    for (int i = 0; i < 19; i++)
        ycSceneMgrUpdate(0.1f);
    EXPECT_EQ(sky(), (std::vector<int>{60, 60, 180, 60, 60, 180}));
    frames = 0;
    while (s_pos->x != W0 + 300000 && frames < 100) {
        ycSceneMgrUpdate(0.1f);
        frames++;
    }
    EXPECT_EQ(s_pos->z, 400.0f);
    std::vector<float> e = extent();
    EXPECT_LE(e[0], W0 + 300000);
    EXPECT_GT(e[2], W0 + 300000);
    EXPECT_TRUE(s_calls.empty() || s_calls.back() != "descent");
    ycSceneMgrUpdate(0.1f);
    EXPECT_EQ(ycSceneMgrGetCloudWarpState(), 0);
    EXPECT_EQ(s_calls.back(), "descent");
    ycSceneMgrEndCloudWarp();
    EXPECT_EQ(sky(), (std::vector<int>{60, 60, 180, 180, 180, 240}));
}

TEST_F(SceneMgrTest, UnderwaterSkyAndFog)
{
    ymSceneSetSkyColors(world, 1, 2, 3, 4, 5, 6);
    ygCameraSetFogColor(s_view, 200, 210, 220);
    ygCameraSetFogDistance(s_view, 10, 20);
    // Water at 100 over the whole grid.
    for (ygTract_t *t : ymSceneOf(world)->slots)
        if (t)
            for (ygTile_t &tile : t->tiles)
                tile.waterLevel = 100;
    float level = ymSceneGetWaterLevel(world, s_view->x, s_view->y);
    ASSERT_EQ(level, 100.0f);
    auto under = [&](float dz) {
        moveTo(s_view->x, s_view->y, level + dz);
        ycSceneMgrUpdate(0.01f);
        return ycSceneMgrUnderwaterApplied();
    };
    auto fogIsWater = [] {
        return (int)(s_view->fogRed * 255) == 46 && (int)(s_view->fogBlue * 255) == 100 && s_view->fogStart == 1000 &&
               s_view->fogEnd == 4000 && s_view->farDist == 12000;
    };
    auto fogIsNormal = [] {
        return (int)(s_view->fogRed * 255 + 0.5f) == 200 && s_view->fogStart == 10 && s_view->fogEnd == 20 &&
               s_view->farDist == 5000;
    };
    uint8_t c[6];
    EXPECT_EQ(under(-1), 1);
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], world);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{42, 42, 96, 42, 42, 96}));
    EXPECT_TRUE(fogIsWater());
    EXPECT_EQ(under(1), 0);
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], world);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(fogIsNormal());

    // Switched off under water the effect goes at once, and comes back when switched on.
    EXPECT_EQ(under(-1), 1);
    ycSceneMgrSetUnderwaterEffect(0);
    EXPECT_EQ(ycSceneMgrUnderwaterApplied(), 0);
    EXPECT_TRUE(fogIsNormal());
    ycSceneMgrSetUnderwaterEffect(1);
    EXPECT_EQ(ycSceneMgrUnderwaterApplied(), 1);
    EXPECT_TRUE(fogIsWater());

    // A chat scene entered under water has the normal fog; the world back under water the water fog.
    send("CHANGESCENE empty 0 0 0 0 0");
    EXPECT_TRUE(fogIsNormal());
    send("CHANGESCENE world " + std::to_string(s_view->x) + " " + std::to_string(s_view->y) + " " +
         std::to_string(level - 1) + " 0 0");
    EXPECT_TRUE(fogIsWater());
}

}   // namespace
