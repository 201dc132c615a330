// COLLISION events of the collision test. A program of its own: the unit program carries other
// stand-ins for the event module's calls, and this one counts actions with ymevent_support.cpp's.
#include <cstdlib>

#include "tests/world/ymeventdouble.h"
#include "tests/world/ymscenefixture.h"
#include "world/ymactorevent.h"

namespace
{

class CollisionEventTest : public SceneTest
{
protected:
    ymActorTypeOps_t saved = ymActorTypeOps;
    CollisionEventTest()
    {
        ymActorTypeOps.typeNew[YM_ACTOR_EVENT] = [](ygObject_t *) -> void * { return calloc(1, sizeof(int)); };
        ymActorTypeOps.typeFree[YM_ACTOR_EVENT] = free;
        addModel("wall", squareModel(50, 100));
    }
    ~CollisionEventTest() override { ymActorTypeOps = saved; }
    static ygObject_t *event(ygObject_t *target, ymEventTrigger_t trigger)
    {
        ygObject_t *e = ygGetActor(nullptr);
        ymActorSetType(e, nullptr, YM_ACTOR_EVENT);
        *(int *)ymActorOf(e)->typeData = trigger;
        ymActorAddChild(target, e);
        return e;
    }
};

TEST_F(CollisionEventTest, FiresOnEveryPushOnlyWithTheFlag)
{
    ygObject_t *wall = solid(0, 0, 0, "m\\wall.y3c");
    event(wall, YM_TRIGGER_COLLISION);
    event(wall, YM_TRIGGER_PICK);
    ygObject_t *inner = event(wall, YM_TRIGGER_PROXIMITY);
    event(inner, YM_TRIGGER_COLLISION);   // not a direct child of the wall
    ymEventDoubleActions = 0;
    for (int fire : {0, 1, 1, 0}) {
        ymMoveBox_t b = body(-25, -2, 75);
        int before = ymEventDoubleActions;
        EXPECT_EQ(ymActorCollideEllipsoid(&b, wall, fire), 1);
        EXPECT_EQ(ymEventDoubleActions - before, fire);
    }
    // A scene move fires only when asked.
    ymSceneSetBounds(scene, -512, -512, 0, 512, 512, 0);
    ymSceneAddActor(scene, wall);
    float x, y, z;
    int before = ymEventDoubleActions;
    EXPECT_EQ(ymSceneCollideMove(scene, -25, -20, 65, 0, 40, 0, &x, &y, &z, 7, 20, 0), 1);
    EXPECT_EQ(ymEventDoubleActions, before);
    EXPECT_EQ(ymSceneCollideMove(scene, -25, -20, 65, 0, 40, 0, &x, &y, &z, 7, 20, 1), 1);
    EXPECT_GT(ymEventDoubleActions, before);
    ymSceneRemoveActor(scene, wall);   // freed while the event row can still free its records
    ygReleaseObject(wall);
}

} // namespace
