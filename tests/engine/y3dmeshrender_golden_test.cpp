// Golden frame of three lit, textured boxes in fog, one partly and one wholly behind the nearest:
// drawn once with opaque faces written straight into the batch and once through the coverage
// buffer, the two frames must be the same pixel for pixel, and the frame must match its PNG in
// tests/golden/ pixel for pixel; on a mismatch the frame and a difference image are written to
// golden-failures/ in the build folder.
#include <cmath>
#include <vector>

#include "engine/content/y3dlight.h"
#include "engine/y3dcoverage.h"
#include "engine/y3ddefer.h"
#include "engine/y3ddraw.h"
#include "engine/y3dmeshbuild.h"
#include "engine/y3dmeshrender.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

const int W = 96, H = 72;

class MeshRenderGolden : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    Y3DTEXTURE *checker = nullptr;
    Y3DMATERIAL *mat = nullptr;
    Y3DMESH *box = nullptr;
    Y3DLIST *lights = nullptr;
    Y3DLIGHT *sun = nullptr, *lamp = nullptr;
    Y3DCOVERAGE *coverage = nullptr;
    Y3DXFORM placements[3] = {};

    void TearDown() override
    {
        Y3D_DrawListSetCoverage(nullptr);
        Y3D_DrawListReset();
        Y3D_CoverageFree(coverage);
        Y3D_MeshFree(box);
        Y3D_MaterialFree(mat);
        Y3D_LightFree(sun);
        Y3D_LightFree(lamp);
        Y3D_ListFree(lights);
        if (checker)
            Y3D_TextureFree(checker);
        Y3D_CameraFree(cam);
    }
    // Object matrix: turned about z by the angle in degrees, scaled by s, moved by t.
    static Y3DXFORM placed(float degrees, float s, float tx, float ty, float tz)
    {
        Y3DXFORM x = {};
        float c = std::cos(degrees * 3.14159265f / 180) * s, n = std::sin(degrees * 3.14159265f / 180) * s;
        const float m[16] = {c, -n, 0, tx, n, c, 0, ty, 0, 0, s, tz, 0, 0, 0, 1};
        for (int i = 0; i < 16; i++)
            x.object[i] = m[i];
        float inv[16];
        ygMatrixInverse(m, inv);
        for (int i = 0; i < 12; i++)
            x.inverse[i] = inv[i];
        return x;
    }
    // One frame of the boxes, the nearest first; returns its pixels and the emitted count.
    std::vector<uint32_t> frame(bool withCoverage, uint32_t *emitted)
    {
        Y3D_SetClearColor(0.55f, 0.6f, 0.7f);
        Y3D_BeginFrame(1, 1);
        EXPECT_EQ(Y3D_SetFog(0.55f, 0.6f, 0.7f, 45, 80, 1, 200), 1);
        Y3D_DrawListReset();
        if (withCoverage) {
            EXPECT_EQ(Y3D_CoverageResize(coverage, W, H), 1);
            Y3D_DrawListSetCoverage(coverage);
        }
        for (Y3DXFORM &x : placements)
            Y3D_MeshDraw(box, cam, &x, lights);
        Y3D_DrawListFlush();
        Y3D_DrawListSetCoverage(nullptr);
        *emitted = Y3D_FrameStats.polysEmitted;
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        EXPECT_EQ(w, (uint32_t)W);
        EXPECT_EQ(h, (uint32_t)H);
        return f ? std::vector<uint32_t>(f, f + w * h) : std::vector<uint32_t>();
    }
};

TEST_F(MeshRenderGolden, CoveragePathMatchesBatchPathForLitBoxes)
{
    open(W, H);
    checker = solidTexture(0xFFFFFFFFu, 8, 8);
    void *p = nullptr;
    int pitch = 0;
    ASSERT_EQ(Y3D_TextureLockWrite(checker, 0, &p, &pitch), 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ((uint32_t *)((uint8_t *)p + (size_t)y * pitch))[x] = (x / 2 + y / 2) % 2 ? 0xFFFFFFFFu : 0xFFA0A0A0u;
    Y3D_TextureUnlock(checker, 0);

    mat = Y3D_MaterialCreate(checker);
    const float diffuse[3] = {0.9f, 0.6f, 0.3f};
    for (int k = 0; k < 3; k++) {
        mat->diffuse[k] = diffuse[k];
        mat->specular[k] = 1.0f;
        mat->selfIllum[k] = 0.1f;
    }
    mat->shine = 0.6f;
    box = Y3D_MeshBuildBox(nullptr, mat, 8, 8, 8);
    ASSERT_NE(box, nullptr);

    lights = Y3D_ListCreate();
    sun = Y3D_LightCreate(Y3D_LIGHT_DIRECTIONAL);   // from above, the left and behind the camera
    sun->position[0] = -100;
    sun->position[1] = 40;
    sun->position[2] = 80;
    sun->color[2] = 0.7f;
    lamp = Y3D_LightCreate(Y3D_LIGHT_POINT);        // a blue lamp right of the near box
    lamp->position[0] = 18;
    lamp->position[1] = -14;
    lamp->position[2] = 4;
    lamp->range = 30;
    lamp->color[0] = lamp->color[1] = 0.3f;
    Y3D_ListAppend(lights, nullptr, 0, sun);
    Y3D_ListAppend(lights, nullptr, 0, lamp);

    cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, W, H);
    Y3D_CameraSetViewport(cam, 0, 0, W, H);
    Y3D_CameraSetLens(cam, 700, 525, 1, 200);
    cam->position[2] = 14;
    Y3D_CameraLookAlong(cam, 1, 0, -0.25f);
    placements[0] = placed(30, 1, 28, -3, 0);
    placements[1] = placed(-20, 1.5f, 58, 4, 2);       // larger, half hidden, in the fog
    placements[2] = placed(10, 0.5f, 44.8f, -4.8f, -8.4f);   // small, straight behind the first
    coverage = Y3D_CoverageCreate();
    ASSERT_NE(coverage, nullptr);

    uint32_t direct = 0, covered = 0;
    std::vector<uint32_t> a = frame(false, &direct);
    if (HasFailure())
        plPresenterWritePng(window, "y3dmeshrender_golden_batch.png");
    std::vector<uint32_t> b = frame(true, &covered);
    if (HasFailure())
        plPresenterWritePng(window, "y3dmeshrender_golden_coverage.png");
    ASSERT_EQ(a.size(), (size_t)(W * H));
    ASSERT_EQ(b.size(), a.size());
    EXPECT_LT(covered, direct) << "the coverage buffer should hide the small box";
    int differing = 0;
    for (size_t i = 0; i < a.size(); i++)
        differing += a[i] != b[i];
    EXPECT_EQ(differing, 0);

    EXPECT_TRUE(goldenMatches("y3dmeshrender_lit_boxes", a, W, H));
    if (HasFailure())
        plPresenterWritePng(window, "y3dmeshrender_golden_coverage.png");
}

}   // namespace
