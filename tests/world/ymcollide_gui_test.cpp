// COLLISION events of the collision test: a push fires the COLLISION events that hang directly
// under the solid, and only when firing is asked for, also through a scene's collision move.
#include "tests/world/ymscenefixture.h"
#include "world/ymactorevent.h"
#include "world/ymcollide.h"

namespace
{

class CollisionEventTest : public SceneTest
{
protected:
    CollisionEventTest() { addModel("wall", squareModel(50, 100)); }
    static ygObject_t *event(ygObject_t *target, const char *trigger, const char *action)
    {
        ygObject_t *e = ygGetActor(nullptr);
        ymActorSetType(e, nullptr, YM_ACTOR_EVENT);
        ymActorSetParam(e, "TRIGGER", trigger);
        ymActorSetParam(e, "ACTION", action);
        ymActorAddChild(target, e);
        return e;
    }
};

TEST_F(CollisionEventTest, FiresOnEveryPushOnlyWithTheFlag)
{
    // The COLLISION event hides the wall; the PICK event would switch its collision off, and the
    // COLLISION event below another event (no direct child of the wall) would disable that one.
    ygObject_t *wall = solid(0, 0, 0, "m\\wall.y3c");
    event(wall, "COLLISION", "HIDE");
    event(wall, "PICK", "COLLIDEOFF");
    ygObject_t *inner = event(wall, "PROXIMITY 0 -1", "PLAY");
    event(inner, "COLLISION", "DISABLE");
    for (int fire : {0, 1, 1, 0}) {
        ymActorSolidSetVisible(wall, 1);
        ymMoveBox_t b = body(-25, -2, 75);
        EXPECT_EQ(ymActorCollideEllipsoid(&b, wall, fire), 1);
        EXPECT_EQ(ymActorSolidGetVisible(wall), !fire) << fire;
    }
    EXPECT_EQ(ymActorEventGetEnabled(inner), 1);
    // A scene move fires only when asked.
    ymSceneSetBounds(scene, -512, -512, 0, 512, 512, 0);
    ymSceneAddActor(scene, wall);
    float x, y, z;
    ymActorSolidSetVisible(wall, 1);
    EXPECT_EQ(ymSceneCollideMove(scene, -25, -20, 65, 0, 40, 0, &x, &y, &z, 7, 20, 0), 1);
    EXPECT_EQ(ymActorSolidGetVisible(wall), 1);
    EXPECT_EQ(ymSceneCollideMove(scene, -25, -20, 65, 0, 40, 0, &x, &y, &z, 7, 20, 1), 1);
    EXPECT_EQ(ymActorSolidGetVisible(wall), 0);
}

}   // namespace
