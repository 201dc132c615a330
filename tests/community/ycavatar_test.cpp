// Remote avatars over their real neighbours: real figures (world actors of small models) in the
// scene manager's scenes, real name labels in the GUI, the view camera's projection and pick, real
// collisions with a wall, the terrain view's measured frame rate, and the chat module at its
// transport for the area rooms and their members. The friends come from the real friends
// protocol; the user's position camera, the login state and the movements are the real ones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "community/avatars/ycavatar.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"
#include "tests/community/ycavatar_support.h"

namespace {

class AvatarTest : public AvatarWorldTest {
protected:
    // A friend on line with a reported position, dx units east of the user.
    void friendAt(const char *name, float dx, uint32_t extra = 0, uint32_t avatar = 2, uint32_t scene = 0)
    {
        if (!yfIsFriend(name))
            add(name, YF_REACHABLE | extra);
        ASSERT_EQ(yfLock(), 0);
        yfFriend_t *f = yfFindFriend(name);
        f->flags = YF_REACHABLE | extra;
        f->x = position.x + dx, f->y = position.y, f->z = 0;
        f->avatar = avatar;
        f->sceneId = scene;
        f->positionValid = 1;
        yfUnlock();
    }
};

}  // namespace

TEST_F(AvatarTest, FriendInTheRoomIsShownOnceAsAFriend)
{
    settle();
    friendAt("Bob", 50);
    member("Bob", position.x + 50, position.y);
    member("Cy", position.x + 60, position.y);
    member("Ann", position.x, position.y);
    frame();
    ASSERT_EQ(count(ycAvatarFriends()), 1);
    ASSERT_EQ(count(ycAvatarChatMembers()), 1);   // Cy: Bob is a friend, Ann is the user
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(labelColour(bob), 1u);
    EXPECT_EQ(labelColour(find(ycAvatarChatMembers(), "Cy")), 0u);
    EXPECT_EQ(actorsIn(world), 2);
    // Leaving the room drops the chat avatars.
    ycChatLeaveRoom();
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
    for (int n : {1, 2})
        std::filesystem::remove(dir.file("updates/avatar" + std::to_string(n) + "_.yai"));
    friendAt("Bob", 50, 0, 2);
    frame();
    EXPECT_EQ(count(ycAvatarFriends()), 0);
    frame();
    bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->actor, nullptr);
    EXPECT_TRUE(labelShown(bob));   // without a model the label shows at its place
}

TEST_F(AvatarTest, FarReportsJumpAndNearOnesGlideOntoTheTarget)
{
    // The frame rate as the terrain view measures it: five frames in ms milliseconds (50 and 25
    // frames a second; 0: not measured yet).
    struct {
        uint32_t ms;
        float away, move;
        int frames;   // frames until the avatar stands on the reported position
    } cases[] = {{100, 20000, 100, 1}, {100, 100, 100, 66}, {0, 100, 100, 1}, {200, 100, -100, 33}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " " + std::to_string(c.away) + " " + std::to_string(c.move));
        ycAvatarReset();
        ycChatLeaveRoom();
        frameRate(c.ms);
        settle();
        friendAt("Bob", c.away);
        frame();
        ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
        ASSERT_TRUE(bob);
        float target = position.x + c.away + c.move;
        friendAt("Bob", c.away + c.move);
        int n = 0;
        while (bob->position[0] != target && n < 500) {
            frame();
            n++;
        }
        EXPECT_EQ(n, c.frames);
        EXPECT_EQ(bob->position[0], target);
        float x, y, z;
        ymActorGetPos(&x, &y, &z, bob->actor);   // the figure stands there too
        EXPECT_EQ(x, target);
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
    float dx = position.x - dee->position[0], dy = position.y - dee->position[1];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 13.0f, 0.1f);   // floats step by 0.0625 out here
    EXPECT_EQ(ycTerrainGetGravity(), 0);   // a follower floats with the leader
    EXPECT_EQ(ycAvatarAreaKey(), 0u);   // no area room while following
}

TEST_F(AvatarTest, WalkingIntoTheNextSectorChangesTheAreaRoom)
{
    position.x = 524288 + 16384 * 3 + 100;
    friendAt("Bob", 50);
    sent.clear();
    frame();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].second, 255u);
    // The user's position goes to the friends with the join.
    ASSERT_EQ(sentOf(YF_MSG_STATUS).size(), 1u);
    EXPECT_EQ(sentOf(YF_MSG_STATUS)[0].as<yfStatus_t>().x, position.x);
    uint32_t first = ycAvatarAreaKey();
    EXPECT_NE(first, 0u);
    enterRoom();
    position.x += 200;   // within the sector: nothing changes
    frame();
    EXPECT_EQ(joins.size(), 1u);
    EXPECT_EQ(ychInRoom(), 1);

    // The next sector east, whose room the user chose in the locate menus.
    float x = 524288 + 16384 * 4 + 100;
    char room[32];
    ycAvatarAreaRoomName(ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(position.y * 0.25f)), room);
    EXPECT_NE(std::string(room), joins[0].first);
    ycAvatarSetPendingChat(room, 42);
    position.x = x;
    frame();
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(closed, 1);   // the first room's chat channel
    EXPECT_EQ(ychInRoom(), 0);
    EXPECT_EQ(joins[1].first, room);
    EXPECT_EQ(joins[1].second, 42u);
    // The chosen number is used once: coming back into that room later takes 255 again.
    position.x = 524288 + 16384 * 3 + 100;
    frame();
    position.x = x;
    frame();
    ASSERT_EQ(joins.size(), 4u);
    EXPECT_EQ(joins[3].second, 255u);
}

// A login just made, which the communication layer has not taken in yet: when it does, it ends the
// last session's room, and would end one the area had joined before. The area's room waits for it.
TEST_F(AvatarTest, TheAreaRoomWaitsUntilTheLoginIsTakenIn)
{
    ycCommState.loginChanged = 1;
    frame(3);
    EXPECT_TRUE(joins.empty());
    EXPECT_EQ(ycAvatarAreaKey(), 0u);
    // Taken in as the communication layer does: the last session's room left, the change cleared.
    ychLeave();
    ycCommState.loginChanged = 0;
    frame();
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].second, 255u);
    enterRoom();
    frame(3);
    EXPECT_EQ(joins.size(), 1u);
    EXPECT_EQ(ychInRoom(), 1);
}

TEST_F(AvatarTest, LabelHiddenBehindABuilding)
{
    settle();
    friendAt("Bob", 50);
    frame();
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    EXPECT_TRUE(labelShown(bob));
    // It stands on the figure's head, which the view sees in the middle above the horizon.
    EXPECT_NEAR(bob->label->x + bob->label->width / 2, 320, 1);
    EXPECT_LT(bob->label->y + bob->label->height, 240);
    // A building between the user and the figure hides the label.
    ygObject_t *building = wall(position.x + 25, position.y);
    frame();
    EXPECT_FALSE(labelShown(bob));
    ymSceneRemoveActor(world, building);
    ygReleaseObject(building);   // handed back by the scene
    frame();
    EXPECT_TRUE(labelShown(bob));
    // While a movement runs every label is hidden.
    float far[3] = {position.x + 50000, position.y, 0};
    ycFlightSetup(&position, far, 7, 0, 0);
    ASSERT_TRUE(ycIsNavigating());
    frame();
    EXPECT_FALSE(labelShown(bob));
}

TEST_F(AvatarTest, GoBeyondRangeAsksTheFriendAndTheAnswerFliesThere)
{
    settle();
    friendAt("Bob", 20000);
    frame();
    sent.clear();
    const ygCamera before = position;
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    std::vector<yfSent> msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_GOTO);
    EXPECT_STREQ(msgs[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_EQ(position.x, before.x);
    EXPECT_FALSE(ycIsNavigating());
    // The answer flies the user to Bob, to stop 7 units short of him: a flight, or in warp mode the
    // jump, which lands at once.
    ycAvatarGoTo("Bob", YC_GOTO_ANSWER);
    EXPECT_TRUE(ycIsFlying());
    ycStopNavigation();
    position = before;
    ycSetWarpMode(1);
    ycAvatarGoTo("Bob", YC_GOTO_ANSWER);
    ycSetWarpMode(0);
    EXPECT_NEAR(position.x, before.x + 20000 - 7, 0.5f);
    EXPECT_NEAR(position.y, before.y, 0.5f);

    // Near: the user lands 30 units in front of the friend, facing it.
    friendAt("Bob", 100);
    frame(80);
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    ycRemoteAvatar_t *bob = find(ycAvatarFriends(), "Bob");
    float dx = position.x - bob->position[0], dy = position.y - bob->position[1];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 30.0f, 0.1f);
    EXPECT_NEAR(position.heading, 180.0f, 0.01f);
    // Unknown friends move nobody.
    const float x = position.x;
    ycAvatarGoTo("Zed", YC_GOTO_GO);
    EXPECT_EQ(position.x, x);
}

TEST_F(AvatarTest, LoggingOffDropsEveryAvatar)
{
    settle();
    friendAt("Bob", 50);
    member("Cy", position.x + 60, position.y);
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
    ASSERT_EQ(actorsIn(world), 1);
    // Bob goes to a chat scene: his avatar leaves the world scene with his next report.
    friendAt("Bob", 50, 0, 2, 0x10001);
    frame();
    EXPECT_EQ(count(ycAvatarFriends()), 0);
    EXPECT_EQ(actorsIn(world), 0);
    // The user went to chat scene 1 and that scene was unloaded since: the avatar is released
    // and its scene left alone.
    ycSceneMgrSetCurrentScene(chat1);
    frame();
    ASSERT_EQ(count(ycAvatarFriends()), 1);
    ASSERT_EQ(actorsIn(chat1), 1);
    ygObject_t *figure = ycAvatarFriends()->actor;
    EXPECT_EQ(figure->references, 2);   // the avatar's and the scene's
    ycSceneMgrRemoveScene(chat1);   // unloaded
    ycSceneMgrSetCurrentScene(world);
    frame(2);   // back in the world, the first frame joins the area's room
    EXPECT_EQ(count(ycAvatarFriends()), 0);
    EXPECT_EQ(actorsIn(chat1), 1);   // not touched: the unloaded scene took its actors along
    EXPECT_EQ(figure->references, 1);   // the avatar let its own go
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
    EXPECT_NEAR(position.x, bx + 30, 0.1f);
    EXPECT_NEAR(position.heading, 180.0f, 0.01f);
    // ... and collides again afterwards: the same move is stopped by it.
    float stop[3];
    EXPECT_NE(ymSceneCollideMove(world, bx, position.y, 0, 30, 0, 0, &stop[0], &stop[1], &stop[2], 1, 1, 0), 0);
    EXPECT_LT(stop[0], bx + 1);
    // A wall 10 units in front: the user stands at the wall, facing the friend.
    ygObject_t *w = wall(bx + 10, position.y);
    ycAvatarGoTo("Bob", YC_GOTO_GO);
    EXPECT_NEAR(position.x, bx + 10 - 0.5f, 0.1f);   // the mover's half width short of it
    EXPECT_NEAR(position.heading, 180.0f, 0.01f);
    ymSceneRemoveActor(world, w);
    ygReleaseObject(w);   // handed back by the scene
}
