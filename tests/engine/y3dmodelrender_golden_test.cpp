// Golden frame of a model: a textured cube read from a compiled model file, lit by the model light
// with a highlight, and a translucent pane in front of it drawn from the deferred lists. Each frame
// must match its PNG in tests/golden/ pixel for pixel; on a mismatch the frame and a difference
// image are written to golden-failures/ in the build folder.
#include <array>
#include <cmath>
#include <deque>
#include <string>

#include "engine/content/y3dmodeldraw.h"
#include "engine/y3dmodelfile.h"
#include "engine/y3dmodelrender.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"
#include "tools/gen/ymodelgen.h"

namespace {

class ModelGolden : public EngineTest {
protected:
    YDIR *dir = YDIR_CreateMemory(4);
    std::string file;
    Y3DSTAGE *stage = nullptr;
    Y3DGEOM *model = nullptr;
    Y3DCAMERA *cam = nullptr;

    ~ModelGolden() override
    {
        if (HasFailure() && window)
            plPresenterWritePng(window, "y3dmodelrender_golden_cube.png");
        Y3D_ModelFree(model);
        Y3D_StageFree(stage);
        Y3D_CameraFree(cam);
        YDIR_Close(dir);
        Y3D_ModelSetLightDirection(1, 1, 1);
        Y3D_ModelSetLightColor(255, 255, 255);
    }
};

// A cube of side 10 about the origin (slot 0) with flat corner normals, and a pane at x = -9
// (slot 1) that covers part of its near side.
ymgModel_t s_Scene()
{
    ymgModel_t m;
    m.slots = {"brick", "pane"};
    ymgNode_t cube;
    cube.name = "cube";
    for (int i = 0; i < 8; i++)
        cube.vertices.insert(cube.vertices.end(), {i & 1 ? 5.0f : -5.0f, i & 2 ? 5.0f : -5.0f, i & 4 ? 5.0f : -5.0f});
    for (int axis = 0; axis < 3; axis++)
        for (int side = 0; side < 2; side++) {
            // The side's corners in order round the square, then wound to face outward.
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            int idx[4];
            const int walk[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++)
                idx[k] = side << axis | walk[k][0] << u | walk[k][1] << v;
            float n[3] = {0, 0, 0};
            n[axis] = side ? 1.0f : -1.0f;
            // (u, v, axis) is right-handed, so this walk faces +axis.
            if (!side)
                std::swap(idx[1], idx[3]);
            const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (auto &t : tri) {
                ymgFace_t f;
                f.a = (uint32_t)idx[t[0]];
                f.b = (uint32_t)idx[t[1]];
                f.c = (uint32_t)idx[t[2]];
                for (int k = 0; k < 3; k++) {
                    f.uv[2 * k] = uv[t[k]][0];
                    f.uv[2 * k + 1] = uv[t[k]][1];
                    for (int c = 0; c < 3; c++)
                        f.normals[3 * k + c] = n[c];
                }
                f.material = 0;
                cube.faces.push_back(f);
            }
        }
    ymgNode_t pane;
    pane.name = "pane";
    pane.parent = "cube";
    pane.vertices = {-9, -2, -3, -9, 8, -3, -9, 8, 7, -9, -2, 7};
    for (auto &t : {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{0, 2, 3}}) {
        ymgFace_t f;
        f.a = t[0];
        f.b = t[1];
        f.c = t[2];
        for (int k = 0; k < 3; k++) {
            f.normals[3 * k] = -1;
            f.normals[3 * k + 2] = 0;
        }
        f.material = 1;
        pane.faces.push_back(f);
    }
    m.nodes = {cube, pane};
    return m;
}

TEST_F(ModelGolden, LitCubeBehindATranslucentPane)
{
    open(96, 72);
    stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    // An 8 x 8 checker of warm and pale texels.
    Y3DTEXTURE *checker = solidTexture(0xFFFFFFFFu, 8, 8);
    void *p = nullptr;
    int pitch = 0;
    ASSERT_EQ(Y3D_TextureLockWrite(checker, 0, &p, &pitch), 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ((uint32_t *)((uint8_t *)p + y * pitch))[x] = (x ^ y) & 2 ? 0xFFF0E0C0u : 0xFFB04020u;
    Y3D_TextureUnlock(checker, 0);
    Y3D_StageAddTexture(stage, checker, "checker");
    Y3DMATERIAL *brick = Y3D_MaterialCreate(checker);
    brick->selfIllum[0] = brick->selfIllum[1] = brick->selfIllum[2] = 0.12f;
    brick->specular[0] = brick->specular[1] = brick->specular[2] = 0.6f;
    brick->shine = 0.2f;
    brick->shineScale = 1;
    Y3D_StageAddMaterial(stage, brick, "brick");
    Y3DMATERIAL *pane = Y3D_MaterialCreate(nullptr);
    pane->diffuse[0] = 0.2f;
    pane->diffuse[1] = 0.5f;
    pane->diffuse[2] = 1.0f;
    pane->alpha = 0.5f;
    pane->flags = Y3D_MAT_ALPHA | Y3D_MAT_TWOSIDED;
    Y3D_StageAddMaterial(stage, pane, "pane");
    Y3D_StageAddMaterial(stage, Y3D_MaterialCreate(nullptr), "DEFAULT");

    file = ymgModel(s_Scene());
    ASSERT_EQ(YDIR_AddMemoryFile(dir, "model.y3c", file.data(), (uint32_t)file.size()), YDIR_OK);
    model = Y3D_ModelRead(dir, "model.y3c", stage, nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(Y3D_ModelGetNode(model, 1)->faces[0].material, pane);

    cam = Y3D_CameraCreate();
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 96, 72);
    Y3D_CameraSetViewport(cam, 0, 0, 96, 72);
    Y3D_CameraSetLens(cam, 600, 450, 1, 500);
    cam->position[0] = -30;
    cam->position[1] = -18;
    cam->position[2] = 16;
    Y3D_CameraLookAlong(cam, 30, 18, -16);

    Y3D_ModelSetLightDirection(-0.5f, -1, 0.8f);
    Y3D_ModelSetLightColor(255, 240, 220);
    Y3D_SetClearColor(0.1f, 0.1f, 0.15f);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawListReset();
    Y3D_ModelDraw(model, cam, nullptr, 0, 0);
    int a = 0, t = 0, g = 0;
    Y3D_ModelDrawListCounts(&a, &t, &g);
    EXPECT_EQ(t, 2);   // the pane's two faces wait for the flush
    Y3D_ModelDrawListFlush();
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 96u);
    ASSERT_EQ(h, 72u);
    // The pane tints what lies behind it blue; the cube's top away from the pane stays warm.
    auto at = [&](float x, float y, float z) {
        float q[4];
        const float wp[3] = {x, y, z};
        ygMatrixTransformPoint(cam->viewProj, wp, q);
        int sx = (int)(q[0] / q[3] * cam->halfWidth + cam->centerX);
        int sy = (int)(cam->centerY - q[1] / q[3] * cam->halfHeight);
        return f[sy * 96 + sx];
    };
    uint32_t tinted = at(-9, 3, 2), top = at(0, 2, 5);
    EXPECT_GT(tinted & 0xFF, tinted >> 16 & 0xFF) << std::hex << tinted;
    EXPECT_GT(top >> 16 & 0xFF, top & 0xFF) << std::hex << top;
    EXPECT_TRUE(goldenMatches("y3dmodelrender_cube", f, w, h));
}

}  // namespace
