// Scene tests: a scene object over the actor fixture, solid actors of a small triangle model
// ("m\box.y3c", 2 x 2 x height units from its origin), and a timer pump on the manual clock.
#pragma once
#include "platform/kernel/plclock.h"
#include "runtime/ytimer.h"
#include "tests/world/ymactorfixture.h"
#include "world/ymcollide.h"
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
    // A square in the plane y = 0 facing -y: x from -half to half, z from 0 to height, texture
    // coordinates u = (x + half) / half (0..2, tiling) and v = 2 z / height.
    static std::string squareModel(float half, float height)
    {
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t sq;
        sq.name = "root";
        sq.vertices = {-half, 0, 0, half, 0, 0, half, 0, height, -half, 0, height};
        ymgFace_t f1, f2;
        f1.a = 0, f1.b = 1, f1.c = 2;
        f2.a = 0, f2.b = 2, f2.c = 3;
        const float uv[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
        const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        ymgFace_t *faces[2] = {&f1, &f2};
        for (int f = 0; f < 2; f++)
            for (int k = 0; k < 3; k++) {
                faces[f]->uv[2 * k] = uv[corners[f][k]][0];
                faces[f]->uv[2 * k + 1] = uv[corners[f][k]][1];
                faces[f]->normals[3 * k] = 0, faces[f]->normals[3 * k + 1] = -1, faces[f]->normals[3 * k + 2] = 0;
            }
        sq.faces = {f1, f2};
        m.nodes = {sq};
        return ymgModel(m);
    }
    // An ellipsoid of width 7 and height 20 centred at (x, y, z).
    static ymMoveBox_t body(float x, float y, float z)
    {
        ymMoveBox_t b = {};
        b.halfWidth = 3.5f;
        b.halfHeight = 10;
        b.heightRatio = 10 / 3.5f;
        b.widthRatio = 3.5f / 10;
        b.halfWidthSq = 3.5f * 3.5f;
        b.centre[0] = x, b.centre[1] = y, b.centre[2] = z;
        const float half[3] = {3.5f, 3.5f, 10};
        for (int i = 0; i < 3; i++)
            b.boxMin[i] = b.centre[i] - half[i], b.boxMax[i] = b.centre[i] + half[i];
        return b;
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
