// Actor tests: a started engine (with the sound recorder) and small content: models with named
// nodes, a particle-system file, a wave file, and actor trees written to the updates folder.
#pragma once
#include <string>
#include <vector>

#include "engine/y3dcamera.h"
#include "tools/gen/yaigen.h"
#include "tools/gen/ymodelgen.h"
#include "tests/fixtures/yobjtypegen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ymactor.h"
#include "world/ymactorpsys.h"
#include "world/ymactorsnd.h"
#include "world/ymactorsolid.h"

class ActorTest : public WorldTest
{
protected:
    Y3DCAMERA *cam = nullptr;

    ActorTest()
    {
        startEngine();
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 640, 480);
        Y3D_CameraSetViewport(cam, 0, 0, 640, 480);
        Y3D_CameraSetLens(cam, 600, 450, 1, 500);
        place(0, -30, 5, 0, 1, 0);
    }
    ~ActorTest() override
    {
        Y3D_CameraFree(cam);
        ymActorResetCounters();
    }
    void place(float x, float y, float z, float dx, float dy, float dz)
    {
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    static ymGeom_t *geom(ygObject_t *o) { return (ymGeom_t *)rec(o)->base->data; }

    // A model whose root is a triangle from z = 0 to z = height, with empty child nodes (a
    // single-vertex node each, so not empty, when solid is set).
    static std::string model(const std::vector<std::string> &children, float height = 4, bool solid = false)
    {
        ymgModel_t m = rootModel(height);
        for (const std::string &c : children)
            m.nodes.push_back(node(c, "root", solid, m.nodes[0]));
        return ymgModel(m);
    }
    // A model of slot "stone" with one root node, a triangle from z = 0 to z = height.
    static ymgModel_t rootModel(float height = 4)
    {
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t root;
        root.name = "root";
        root.vertices = {0, 0, 0, 2, 0, 0, 0, 2, height};
        root.faces = {ymgFace_t()};
        m.nodes.push_back(root);
        return m;
    }
    // A node under parent: empty, or with the faces of like when solid is set.
    static ymgNode_t node(const std::string &name, const std::string &parent, bool solid, const ymgNode_t &like)
    {
        ymgNode_t n;
        n.name = name;
        n.parent = parent;
        if (solid) {
            n.vertices = like.vertices;
            n.faces = like.faces;
        }
        return n;
    }
    // "m\<name>.y3c" with its scene script and, when given, its instance text.
    void addModel(const std::string &name, const std::string &bytes, const std::string &instances = "",
                  const std::string &script = "MATERIAL stone { }\n")
    {
        update("m\\" + name + ".y3c", bytes);
        update("m\\" + name + ".Y3M", script);
        if (!instances.empty())
            update("m\\" + name + ".Y3I", instances);
    }
    void addSound() { update("s\\hum.wav", yofWave(yofWave_t())); }
    // One emitter at (1, 0, 0) with velocity (10, 0, 0), one attractor at (0, 2, 0) pushing along y.
    void addPartSys()
    {
        update("fx\\smoke.yps", "PARTSYS smoke { EMITTER { POSITION (1, 0, 0) VELOCITY (10, 0, 0) PARAMS (0, 3, 0) "
                                "RATE 0.01 PARTICLES 50 LIFE 5 } ATTRACTOR { POSITION (0, 2, 0) DIRECTION (0, 1, 0) "
                                "} }\n");
    }
    static ymActor_t *rec(ygObject_t *o) { return ymActorOf(o); }
    template <typename T> static T *data(ygObject_t *o) { return o ? (T *)ymActorOf(o)->typeData : nullptr; }
    // The tree read back from bytes stored as "<name>.yai".
    ygObject_t *readBack(const std::string &name, const std::string &bytes)
    {
        update(name + ".yai", bytes);
        return ygGetActor((name + ".yai").c_str());
    }
    static std::string written(ygObject_t *actor)
    {
        std::string out;
        ymActorWriteBytes(&out, actor);
        return out;
    }
    static void expectPos(ygObject_t *o, float x, float y, float z)
    {
        float p[3] = {-1, -1, -1};
        ymActorGetPos(&p[0], &p[1], &p[2], o);
        EXPECT_NEAR(p[0], x, 1e-4f);
        EXPECT_NEAR(p[1], y, 1e-4f);
        EXPECT_NEAR(p[2], z, 1e-4f);
    }
};
