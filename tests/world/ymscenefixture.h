// Scene tests: a scene object over the actor fixture, solid actors of a small triangle model
// ("m\box.y3c", 2 x 2 x height units from its origin), and a timer pump on the manual clock.
#pragma once
#include "platform/kernel/plclock.h"
#include "runtime/ytimer.h"
#include "tests/world/ymactorfixture.h"
#include "world/ymscene.h"

class SceneTest : public ActorTest
{
protected:
    ygObject_t *scene = nullptr;
    ymScene_t *s = nullptr;

    SceneTest()
    {
        plClockSetManual(1, 1000);
        ycTimerInit();
        scene = ygCreateObject("scene", YG_OBJ_SCENE);
        s = ymSceneOf(scene);
        addModel("box", model({}));
    }
    ~SceneTest() override
    {
        ygReleaseObject(scene);
        pump(40000);   // cancelled chains run out and free their loads
        ycTimerDestroy();
        plClockSetManual(0, 0);
    }
    // A solid at (x, y, z); the scene does not hold it until it is added.
    ygObject_t *solid(float x, float y, float z = 0, const char *model = "m\\box.y3c")
    {
        ygObject_t *a = ygGetActor(model);
        ymActorSetPos(a, x, y, z);
        return a;
    }
    ygObject_t *addSolid(float x, float y, float z = 0, const char *model = "m\\box.y3c")
    {
        ygObject_t *a = solid(x, y, z, model);
        ymSceneAddActor(scene, a);
        return a;
    }
    // Advances the clock by ms in 100 ms steps, running the due timers after each.
    static void pump(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            plClockAdvance(100);
            ycTimerRunCallbacks();
        }
    }
    // Cells that hold the actor anywhere in the tree.
    static int cellsOf(const ymSceneNode_t *n, ygObject_t *actor)
    {
        if (!n)
            return 0;
        int count = 0;
        for (const ymSceneCell_t *c = n->cells; c; c = c->next)
            count += c->actor == actor;
        for (const ymSceneNode_t *child : n->children)
            count += cellsOf(child, actor);
        return count;
    }
};
