// Golden frame of a solid with and without texture override: the override replaces the shared
// model's material "override" while this actor draws (checked on the device's call record) and the
// model's own material is back for the next actor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/y3dframe.h"
#include "platform/device/pldevtrace.h"
#include "tools/gen/yobjfilegen.h"
#include "tests/support/ygolden.h"
#include "tests/world/ymactorfixture.h"

namespace
{

class OverrideTest : public ActorTest
{
protected:
    OverrideTest()
    {
        // A square of side 10 facing the camera, showing the material "override" (blue).
        ymgModel_t m;
        m.slots = {"override"};
        ymgNode_t sq;
        sq.name = "square";
        sq.vertices = {-5, 0, 0, 5, 0, 0, 5, 0, 10, -5, 0, 10};
        ymgFace_t f1, f2;
        f1.a = 0, f1.b = 1, f1.c = 2;
        f2.a = 0, f2.b = 2, f2.c = 3;
        for (ymgFace_t *f : {&f1, &f2})
            for (int k = 0; k < 3; k++)
                f->normals[3 * k] = 0, f->normals[3 * k + 1] = -1, f->normals[3 * k + 2] = 0;
        f1.uv[2] = 1, f1.uv[3] = 0, f1.uv[4] = 1, f1.uv[5] = 1;
        f2.uv[2] = 1, f2.uv[3] = 1, f2.uv[4] = 0, f2.uv[5] = 1;
        sq.faces = {f1, f2};
        m.nodes = {sq};
        update("blue.gif", yofGIF(2, 2, {{1, 1, 1, 1}}, {0, 0, 0, 40, 80, 255}, 0));
        update("red.gif", yofGIF(2, 2, {{1, 1, 1, 1}}, {0, 0, 0, 255, 40, 40}, 0));
        update("green.gif", yofGIF(2, 2, {{1, 1, 1, 1}}, {0, 0, 0, 40, 255, 40}, 0));
        addModel("sign", ymgModel(m), "", "MATERIAL override { TEXTURE blue.gif TWOSIDED SELFILLUM (1, 1, 1) }\n");
        update("m\\sign.Y3T", "blue.gif\n");
        place(0, -20, 5, 0, 1, 0);
    }
    std::vector<uint32_t> frame(ygObject_t *a)
    {
        Y3D_SetClearColor(0.1f, 0.1f, 0.1f);
        Y3D_BeginFrame(1, 1);
        ymActorDraw(a, cam);
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        return f ? std::vector<uint32_t>(f, f + w * h) : std::vector<uint32_t>();
    }
    static std::string deviceTexture(ygObject_t *map)
    {
        char text[64];
        snprintf(text, sizeof text, "SetTexture 0 %p", (void *)((ygTextureMap_t *)map->data)->texture->deviceCopy);
        return text;
    }
};

TEST_F(OverrideTest, SwappedInOnlyWhileDrawing)
{
    ygObject_t *a = ygGetActor("m\\sign.y3c"), *plain = ygGetActor("m\\sign.y3c");
    ASSERT_NE(a, nullptr);
    Y3DMATERIAL *shared = Y3D_StageFindMaterial(geom(a)->stage, "override");
    ASSERT_NE(shared, nullptr);
    Y3DMATERIAL before = *shared;
    ygObject_t *red = ygGetTextureMap("red.gif"), *green = ygGetTextureMap("green.gif");
    ASSERT_NE(red, nullptr);
    int redRefs = red->references;
    ymActorSolidSetTextureOverride(a, ygGetTextureMap("red.gif"));
    EXPECT_EQ(ymActorSolidGetTextureOverride(a), red);
    EXPECT_EQ(red->references, redRefs + 1);

    plDevRecordStart();
    std::vector<uint32_t> withOverride = frame(a);
    std::vector<std::string> calls = plDevRecordTake();
    plDevRecordStop();
    EXPECT_EQ(memcmp(shared, &before, sizeof before), 0);   // the shared material is back
    EXPECT_NE(std::find(calls.begin(), calls.end(), deviceTexture(red)), calls.end());
    std::vector<uint32_t> without = frame(plain);
    ASSERT_FALSE(withOverride.empty());
    EXPECT_NE(withOverride, without);
    uint32_t centre = withOverride[240 * 640 + 320], other = without[240 * 640 + 320];
    EXPECT_GT(centre >> 16 & 0xFF, centre & 0xFF) << std::hex << centre;   // red
    EXPECT_GT(other & 0xFF, other >> 16 & 0xFF) << std::hex << other;      // blue

    // Both in one golden: the overridden sign on the left half, the plain one on the right.
    std::vector<uint32_t> both(640 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            both[y * 640 + x] = x < 320 ? withOverride[y * 640 + x + 160] : without[y * 640 + x - 160];
    EXPECT_TRUE(goldenMatches("ymactorsolid_override", both, 640, 480));

    // A second override gives the first map back.
    ymActorSolidSetTextureOverride(a, ygGetTextureMap("green.gif"));
    EXPECT_EQ(red->references, redRefs);
    ymActorSolidSetTextureOverride(a, nullptr);
    EXPECT_EQ(ymActorSolidGetTextureOverride(a), green);
    ygReleaseObject(a);
    ygReleaseObject(plain);
    ygReleaseObject(red);
    ygReleaseObject(green);
}

}   // namespace
