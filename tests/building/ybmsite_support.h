// Shared set-up of the build-site tests: a scene with flat ground at height 0 (no terrain) as the
// scene manager's current scene (its world scene unless a test asks otherwise), the user's position camera looking along +y and a view
// camera in the user record, gallery objects ("galleries\objects\01\<kind>...Y3C", the 2 x 2 x 4
// triangle model) and images under "Updates".
#pragma once
#include <string>
#include <vector>

#include "building/build/ybmsite.h"
#include "client/view/ycuser.h"
#include "platform/image/plimage.h"
#include "tests/world/ymscenefixture.h"
#include "world/ycscenemgr.h"

class SiteTest : public SceneTest
{
protected:
    ygCamera *position = nullptr;
    ygCamera *view = nullptr;
    ycUserData_t savedUser = {};
    ygObject_t *plain = nullptr;   // the fixture's first scene, kept until the end when it was replaced

    // world: the scene is the scene manager's world scene, which it reloads around the user.
    explicit SiteTest(bool world = true)
    {
        if (world) {
            plain = scene;
            scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
            s = ymSceneOf(scene);
        }
        ycSceneMgrSetCurrentScene(scene);
        position = ygCameraCreate();
        ygCameraSetPosition(position, 0, -30, 5);
        ygCameraSetOrientation(position, 90, 0, 0);
        view = ygCameraCreate();
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(view, 640, 480);
        ygCameraSetLens(view, 60, 45, 1, 2000);
        ygCameraSetPosition(view, 0, -30, 5);
        ygCameraSetOrientation(view, 90, 0, 0);
        savedUser = ycUserData;
        ycUserData.positionCamera = position;
        ycUserData.viewCamera = view;
        s_ClearSite(&ybmSite);
        ybmState.allowance = 1000000;
        ybmState.selChild = -2;
        ybmState.selActor = nullptr;
        ybmState.link[0] = ybmState.description[0] = 0;
        snprintf(ybmState.locationName, sizeof ybmState.locationName, "%s", YBM_EMPTY);
        setOrigin(0, 0, 0, 1);
    }
    ~SiteTest() override
    {
        ybmRemoveAll();
        ycSceneMgrSetCurrentScene(nullptr);
        ycSceneMgrDestroy();
        if (plain)
            ygReleaseObject(plain);   // what the world's tract loads placed
        ycUserData = savedUser;
        ygCameraDestroy(view);
        ygCameraDestroy(position);
    }
    // Origin and a build box of `extent` units around it (half = extent x 64, height extent x 128).
    static void setOrigin(float x, float y, float z, int extent)
    {
        ybmState.origin[0] = x, ybmState.origin[1] = y, ybmState.origin[2] = z;
        ybmState.extent = (uint32_t)extent;
        float half = extent * 64.0f;
        ybmState.boxMin[0] = x - half, ybmState.boxMin[1] = y - half, ybmState.boxMin[2] = z;
        ybmState.boxMax[0] = x + half, ybmState.boxMax[1] = y + half, ybmState.boxMax[2] = z + extent * 128.0f;
    }
    // "galleries\objects\01\<file>" with the triangle model of the given height.
    std::string object(const std::string &file, float height = 4)
    {
        std::string name = "galleries\\objects\\01\\" + file;
        update(name, model({}, height));
        std::string script = name.substr(0, name.size() - 4) + ".Y3M";
        update(script, "MATERIAL stone { }\n");
        return name;
    }
    // An image file of `bytes` bytes under "Updates" (a 2 x 2 GIF padded at its end).
    void image(const std::string &name, size_t bytes = 0)
    {
        const uint8_t rgba[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        std::string b, why;
        EXPECT_EQ(plImageEncode(PL_IMAGE_GIF, rgba, 2, 2, 0, &b, &why), 0) << why;
        if (b.size() < bytes)
            b.resize(bytes, '\0');
        update(name, b);
    }
    static ybmSiteElement_t &slot(int i) { return ybmSite.elements[i]; }
    static float pos(int i, int axis)
    {
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], slot(i).actor);
        return p[axis];
    }
};
