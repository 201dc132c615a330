// Remote avatars against a double of the world's actors: a chat room with members, models that
// load or not, labels that record where they show, and a pick that a "building" can block. The
// friends come from the real friends protocol; the user's position camera, the scene manager's
// scenes, the login state and the movements are the real ones.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "community/avatars/ycavatar.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"
#include "world/ygobject.h"
#include "world/ymlocid.h"
#include "tests/community/yftest_support.h"

namespace {

struct Label {
    std::string name;
    uint32_t color;
    bool shown = false;
};

struct Actor {
    std::string file;
    bool visible = true;
};

// The user's position camera.
ygCamera g_cam;

int s_Scene(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

struct World {
    float fps = 60;
    int inRoom = 0;
    std::vector<ycChatMember_t> members;
    std::vector<std::pair<std::string, uint32_t>> joins;
    int leaves = 0;
    std::set<std::string> models = {"avatar1_.yai", "avatar2_.yai"};
    std::set<void *> blocked;   // actors with a building in front of them
    std::vector<std::string> sceneChanges;
    int labelsAlive = 0, actorsAlive = 0;
    float wallX = 0;                 // a wall across the x axis there (0: none)
    std::set<void *> solid;          // actors moves collide with
    std::vector<std::pair<int, void *>> sceneActors;   // (scene id, actor) added and not removed
} w;

ycAvatarServices_t s_Double()
{
    ycAvatarServices_t s = {};
    s.changeScene = [](const char *name, float, float, float, float, float) { w.sceneChanges.push_back(name); };
    s.frameRate = [] { return w.fps; };
    s.inRoom = [] { return w.inRoom; };
    s.leaveRoom = [] { w.leaves++, w.inRoom = 0; };
    s.joinRoom = [](const char *name, uint32_t number) {
        w.joins.push_back({name, number});
        return 0;
    };
    s.memberCount = [] { return (int)w.members.size(); };
    s.memberAt = [](int i) -> const ycChatMember_t * { return &w.members[(size_t)i]; };
    s.loadActor = [](const char *file, float *height) -> void * {
        if (!w.models.count(file))
            return nullptr;
        *height = 7;
        w.actorsAlive++;
        Actor *a = new Actor{file};
        w.solid.insert(a);
        return a;
    };
    s.releaseActor = [](void *a) {
        w.actorsAlive--;
        w.solid.erase(a);
        delete (Actor *)a;
    };
    s.showActor = [](void *a, int on) { ((Actor *)a)->visible = on != 0; };
    s.addActor = [](void *, void *a) { w.sceneActors.push_back({s_Scene(), a}); };
    s.removeActor = [](void *, void *a) {
        for (size_t i = 0; i < w.sceneActors.size(); i++)
            if (w.sceneActors[i].second == a)
                w.sceneActors.erase(w.sceneActors.begin() + (long)i);
    };
    s.collideActor = [](void *a, int on) {
        if (on)
            w.solid.insert(a);
        else
            w.solid.erase(a);
    };
    // A move from inside a solid actor stops at once; else it stops at the wall when it crosses it.
    s.collideMove = [](const float from[3], const float move[3], float stop[3]) {
        memcpy(stop, from, 3 * sizeof(float));
        if (!w.solid.empty())
            return 1;
        if (w.wallX && from[0] < w.wallX && from[0] + move[0] > w.wallX) {
            stop[0] = w.wallX;
            return 1;
        }
        return 0;
    };
    s.actorHeight = [](void *) { return 7.0f; };
    s.project = [](const float p[3], int *sx, int *sy) {
        *sx = (int)(p[0] - g_cam.x) + 320, *sy = 240 - (int)p[2];
        return 1;
    };
    s.pickIs = [](int, int, void *actor) { return w.blocked.count(actor) ? 0 : 1; };
    s.labelCreate = [](const char *name, uint32_t color) -> void * {
        w.labelsAlive++;
        return new Label{name, color};
    };
    s.labelShow = [](void *l, int, int) { ((Label *)l)->shown = true; };
    s.labelHide = [](void *l) { ((Label *)l)->shown = false; };
    s.labelDestroy = [](void *l) {
        w.labelsAlive--;
        delete (Label *)l;
    };
    return s;
}

class AvatarTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        w = World();
        kept = ycCommState;
        ycCommState.loginState = 2;
        snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        chat1 = ygCreateObject("scene(65537)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(world);
        ycSceneMgrAddScene(chat1);
        ycSceneMgrSetCurrentScene(world);
        g_cam = ygCamera{};
        g_cam.x = g_cam.y = 800000;
        ycUserData.positionCamera = &g_cam;
        gravity = ycTerrainGetGravity();
        ycTerrainSetGravity(1);
        ycAvatarReset();
        ycAvatarServices_t s = s_Double();
        ycAvatarSetServices(&s);
        start();
    }
    void TearDown() override
    {
        ycAvatarReset();
        EXPECT_EQ(w.labelsAlive, 0);
        EXPECT_EQ(w.actorsAlive, 0);
        ycAvatarSetServices(nullptr);
        ycStopNavigation();
        ycInterfaceSetFollowing(0);
        ycInterfaceSetLeading(0);
        ycTerrainAllowPerspective(1);
        ycTerrainSetGravity(gravity);
        ycUserData.positionCamera = nullptr;
        ycSceneMgrSetCurrentScene(nullptr);
        ycSceneMgrRemoveScene(chat1);
        ycSceneMgrRemoveScene(world);
        ygReleaseObject(chat1);
        ygReleaseObject(world);
        ycCommState = kept;
        FriendsTest::TearDown();
    }
    ycCommState_t kept;
    int gravity = 1;
    ygObject_t *world = nullptr, *chat1 = nullptr;
    // A friend on line with a reported position, dx units east of the user.
    void friendAt(const char *name, float dx, uint32_t extra = 0, uint32_t avatar = 2, uint32_t scene = 0)
    {
        if (!yfIsFriend(name))
            add(name, YF_REACHABLE | extra);
        ASSERT_EQ(yfLock(), 0);
        yfFriend_t *f = yfFindFriend(name);
        f->flags = YF_REACHABLE | extra;
        f->x = g_cam.x + dx, f->y = g_cam.y, f->z = 0;
        f->avatar = avatar;
        f->sceneId = scene;
        f->positionValid = 1;
        yfUnlock();
    }
    // Runs frames with the user in a room already (no area join on the first frame).
    void frame(int n = 1)
    {
        for (int i = 0; i < n; i++)
            ycAvatarAction();
    }
    void settle()
    {
        frame();   // the first frame joins the area's room and ends there
        w.inRoom = 1;
    }
    static ycRemoteAvatar_t *find(ycRemoteAvatar_t *list, const char *name)
    {
        for (; list; list = list->next)
            if (strcmp(list->report.name, name) == 0)
                return list;
        return nullptr;
    }
    static int count(ycRemoteAvatar_t *list)
    {
        int n = 0;
        for (; list; list = list->next)
            n++;
        return n;
    }
    static ycChatMember_t member(const char *name, float x, float y)
    {
        ycChatMember_t m = {};
        snprintf(m.name, sizeof m.name, "%s", name);
        m.x = x, m.y = y;
        m.avatar = 1;
        return m;
    }
};

}  // namespace

TEST_F(AvatarTest, FriendInTheRoomIsShownOnceAsAFriend)
{
    settle();
    friendAt("Bob", 50);
    w.members = {member("Bob", g_cam.x + 50, g_cam.y), member("Cy", g_cam.x + 60, g_cam.y),
                 member("Ann", g_cam.x, g_cam.y)};
    frame();
    ASSERT_EQ(count(ycAvatarFriends()), 1);
    ASSERT_EQ(count(ycAvatarChatMembers()), 1);   // Cy: Bob is a friend, Ann is the user
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(((Label *)bob->label)->color, 1u);
    EXPECT_EQ(((Label *)find(ycAvatarChatMembers(), "Cy")->label)->color, 0u);
    // Leaving the room drops the chat avatars.
    w.inRoom = 0;
    frame();
    EXPECT_EQ(count(ycAvatarChatMembers()), 0);
    EXPECT_EQ(count(ycAvatarFriends()), 1);
}

TEST_F(AvatarTest, ModelsFallBackToAvatarOneThenToALabel)
{
    settle();
    friendAt("Bob", 50, 0, 7);
    frame();
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob && bob->actor);
    EXPECT_STREQ(bob->modelFile, "avatar1_.yai");
    EXPECT_EQ(bob->avatarNumber, 1);
    // A changed avatar number drops the avatar; the next report makes it anew.
    w.models.clear();
    friendAt("Bob", 50, 0, 2);
    frame();
    EXPECT_EQ(count(ycAvatarFriends()), 0);
    frame();
    bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->actor, nullptr);
    EXPECT_TRUE(((Label *)bob->label)->shown);   // without a model the label shows at its place
}

TEST_F(AvatarTest, FarReportsJumpAndNearOnesGlideOntoTheTarget)
{
    struct {
        float fps, away, move;
        int frames;   // frames until the avatar stands on the reported position
    } cases[] = {{60, 20000, 100, 1}, {60, 100, 100, 79}, {0, 100, 100, 1}, {30, 100, -100, 39}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " " + std::to_string(c.away) + " " + std::to_string(c.move));
        ycAvatarReset();
        w.fps = c.fps;
        settle();
        friendAt("Bob", c.away);
        frame();
        ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
        ASSERT_TRUE(bob);
        float target = g_cam.x + c.away + c.move;
        friendAt("Bob", c.away + c.move);
        int n = 0;
        while (bob->position[0] != target && n < 500) {
            frame();
            n++;
        }
        EXPECT_EQ(n, c.frames);
        EXPECT_EQ(bob->position[0], target);
        frame(5);
        EXPECT_EQ(bob->position[0], target);   // and stays there
    }
}

TEST_F(AvatarTest, FollowersAndTheFollowedFriend)
{
    settle();
    friendAt("Bob", 50, YF_FOLLOWS_USER);
    friendAt("Cy", 80);
    frame();
    EXPECT_FALSE(find(ycAvatarFriends(), "Bob"));   // follows the user, who follows nobody
    EXPECT_TRUE(find(ycAvatarFriends(), "Cy"));
    // The user follows Dee: only Dee is shown, and the user goes behind her.
    friendAt("Bob", 50);
    friendAt("Dee", 100, YF_USER_FOLLOWS);
    frame(2);
    EXPECT_EQ(count(ycAvatarFriends()), 1);
    ycRemoteAvatar_t *dee = find(ycAvatarFriends(), "Dee");
    ASSERT_TRUE(dee);
    float dx = g_cam.x - dee->position[0], dy = g_cam.y - dee->position[1];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 13.0f, 0.1f);   // floats step by 0.0625 out here
    EXPECT_EQ(ycTerrainGetGravity(), 0);   // a follower floats with the leader
    EXPECT_EQ(ycAvatarAreaKey(), 0u);   // no area room while following
}

TEST_F(AvatarTest, WalkingIntoTheNextSectorChangesTheAreaRoom)
{
    g_cam.x = 524288 + 16384 * 3 + 100;
    friendAt("Bob", 50);
    sent.clear();
    frame();
    ASSERT_EQ(w.joins.size(), 1u);
    EXPECT_EQ(w.joins[0].second, 255u);
    // The user's position goes to the friends with the join.
    ASSERT_EQ(sentOf(YF_MSG_STATUS).size(), 1u);
    EXPECT_EQ(sentOf(YF_MSG_STATUS)[0].as<yfStatus_t>().x, g_cam.x);
    uint32_t first = ycAvatarAreaKey();
    EXPECT_NE(first, 0u);
    w.inRoom = 1;
    g_cam.x += 200;   // within the sector: nothing changes
    frame();
    EXPECT_EQ(w.joins.size(), 1u);

    // The next sector east, whose room the user chose in the locate menus.
    float x = 524288 + 16384 * 4 + 100;
    char room[32];
    ycAvatarAreaRoomName(ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(g_cam.y * 0.25f)), room);
    EXPECT_NE(std::string(room), w.joins[0].first);
    ycAvatarSetPendingChat(room, 42);
    g_cam.x = x;
    frame();
    ASSERT_EQ(w.joins.size(), 2u);
    EXPECT_EQ(w.leaves, 1);
    EXPECT_EQ(w.joins[1].first, room);
    EXPECT_EQ(w.joins[1].second, 42u);
    // The chosen number is used once: coming back into that room later takes 255 again.
    g_cam.x = 524288 + 16384 * 3 + 100;
    frame();
    g_cam.x = x;
    frame();
    ASSERT_EQ(w.joins.size(), 4u);
    EXPECT_EQ(w.joins[3].second, 255u);
}

TEST_F(AvatarTest, LabelHiddenBehindABuilding)
{
    settle();
    friendAt("Bob", 50);
    frame();
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_TRUE(((Label *)bob->label)->shown);
    w.blocked.insert(bob->actor);
    frame();
    EXPECT_FALSE(((Label *)bob->label)->shown);
    w.blocked.clear();
    frame();
    EXPECT_TRUE(((Label *)bob->label)->shown);
    // While a movement runs every label is hidden.
    float far[3] = {g_cam.x + 50000, g_cam.y, 0};
    ycFlightSetup(&g_cam, far, 7, 0, 0);
    ASSERT_TRUE(ycIsNavigating());
    frame();
    EXPECT_FALSE(((Label *)bob->label)->shown);
}

TEST_F(AvatarTest, GoBeyondRangeAsksTheFriendAndTheAnswerFliesThere)
{
    settle();
    friendAt("Bob", 20000);
    frame();
    sent.clear();
    const ygCamera before = g_cam;
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    std::vector<yfSent> msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_GOTO);
    EXPECT_STREQ(msgs[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_EQ(g_cam.x, before.x);
    EXPECT_FALSE(ycIsNavigating());
    // The answer flies the user to Bob, to stop 7 units short of him: a flight, or in warp mode the
    // jump, which lands at once.
    ycAvatarGoTo("Bob", YC_GOTO_ANSWER);
    EXPECT_TRUE(ycIsFlying());
    ycStopNavigation();
    g_cam = before;
    ycSetWarpMode(1);
    ycAvatarGoTo("Bob", YC_GOTO_ANSWER);
    ycSetWarpMode(0);
    EXPECT_NEAR(g_cam.x, before.x + 20000 - 7, 0.5f);
    EXPECT_NEAR(g_cam.y, before.y, 0.5f);

    // Near: the user lands 30 units in front of the friend, facing it.
    friendAt("Bob", 100);
    frame(80);
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    float dx = g_cam.x - bob->position[0], dy = g_cam.y - bob->position[1];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 30.0f, 0.1f);
    EXPECT_NEAR(g_cam.heading, 180.0f, 0.01f);
    // Unknown friends move nobody.
    const float x = g_cam.x;
    ycAvatarGoTo("Zed", YC_GOTO_GO);
    EXPECT_EQ(g_cam.x, x);
}

TEST_F(AvatarTest, LoggingOffDropsEveryAvatar)
{
    settle();
    friendAt("Bob", 50);
    w.members = {member("Cy", g_cam.x + 60, g_cam.y)};
    frame();
    ASSERT_EQ(count(ycAvatarFriends()) + count(ycAvatarChatMembers()), 2);
    ycCommState.loginState = 0;
    frame();
    EXPECT_EQ(count(ycAvatarFriends()) + count(ycAvatarChatMembers()), 0);
    EXPECT_EQ(ycAvatarAreaKey(), 0u);
}

TEST_F(AvatarTest, AvatarsOfASceneThatWentAreReleasedWithoutTouchingIt)
{
    settle();
    friendAt("Bob", 50);
    frame();
    ASSERT_EQ(w.sceneActors.size(), 1u);
    // Bob goes to a chat scene: his avatar leaves the world scene with his next report.
    friendAt("Bob", 50, 0, 2, 0x10001);
    frame();
    EXPECT_EQ(count(ycAvatarFriends()), 0);
    EXPECT_TRUE(w.sceneActors.empty());
    // The user went to chat scene 1 and that scene was unloaded since: the avatar is released
    // and its scene left alone.
    ycSceneMgrSetCurrentScene(chat1);
    frame();
    ASSERT_EQ(count(ycAvatarFriends()), 1);
    ASSERT_EQ(w.sceneActors.size(), 1u);
    ycSceneMgrRemoveScene(chat1);   // unloaded
    ycSceneMgrSetCurrentScene(world);
    frame(2);   // back in the world, the first frame joins the area's room
    EXPECT_EQ(count(ycAvatarFriends()), 0);
    EXPECT_EQ(w.sceneActors.size(), 1u);   // not touched: the unloaded scene took its actors along
    EXPECT_EQ(w.actorsAlive, 0);
}

TEST_F(AvatarTest, GoStopsAtAWallBetweenAndFacesTheFriend)
{
    settle();
    friendAt("Bob", 100);
    frame();
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    float bx = bob->position[0];
    // No wall: 30 units in front of the friend (its own model is not in the way).
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    EXPECT_NEAR(g_cam.x, bx + 30, 0.1f);
    EXPECT_NEAR(g_cam.heading, 180.0f, 0.01f);
    EXPECT_EQ(w.solid.count(bob->actor), 1u);   // and collides again afterwards
    // A wall 10 units in front: the user stands at the wall, facing the friend.
    w.wallX = bx + 10;
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    EXPECT_NEAR(g_cam.x, bx + 10, 0.1f);
    EXPECT_NEAR(g_cam.heading, 180.0f, 0.01f);
}
