// Screen-space drawing: vertices of clipped rectangles with their uv, offsets, outlines, gradients,
// rotated images, clipped lines and camera-facing beams, read back from the pending batch.
#include <cmath>

#include "engine/y3dcamera.h"
#include "engine/y3dscreen.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class ScreenTest : public EngineTest {
protected:
    void SetUp() override
    {
        open(64, 48);
        Y3D_ClearClipRect();
        Y3D_BeginFrame(1, 1);
    }
    void TearDown() override { Y3D_EndFrame(0); }
    static int pending()
    {
        int n = 0;
        Y3D_BatchPending(&n, nullptr);
        return n;
    }
};

TEST_F(ScreenTest, QuadClipsToScreenAndClipRectWithUvAndPixelCentre)
{
    ASSERT_FLOAT_EQ(Y3D_Context.pixelCentreOffset, 0.5f);
    // (-10, 0)-(10, 10) with u 0..1 starts at x 0 with u 0.5.
    Y3D_DrawQuad2D(nullptr, 0, 0, 1, 1, -10, 0, 10, 10, 0.25f, 1, 2, 3, 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    ASSERT_EQ(pending(), 4);
    const float xs[4] = {-0.5f, 9.5f, 9.5f, -0.5f}, ys[4] = {-0.5f, -0.5f, 9.5f, 9.5f};
    const float us[4] = {0.5f, 1, 1, 0.5f}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[i].y, ys[i]);
        EXPECT_FLOAT_EQ(v[i].tu, us[i]);
        EXPECT_FLOAT_EQ(v[i].tv, vs[i]);
        EXPECT_FLOAT_EQ(v[i].z, 0.25f);
        EXPECT_EQ(v[i].diffuse, 0x04010203u);
    }
    Y3D_BatchFlush();

    // Straddling the clip rectangle: cut with uv moved by the same fraction; wholly outside: nothing.
    Y3D_SetClipRect(20, 10, 20, 20);
    Y3D_DrawQuad2D(nullptr, 0, 0, 1, 1, 0, 0, 10, 10, 0, 255, 255, 255, 255);
    EXPECT_EQ(pending(), 0);
    Y3D_DrawQuad2D(nullptr, 0, 0, 1, 1, 10, 20, 30, 60, 0, 255, 255, 255, 255);
    ASSERT_EQ(pending(), 4);
    v = Y3D_BatchVertices();
    EXPECT_FLOAT_EQ(v[0].x, 19.5f);
    EXPECT_FLOAT_EQ(v[0].tu, 0.5f);
    EXPECT_FLOAT_EQ(v[2].y, 29.5f);
    EXPECT_FLOAT_EQ(v[2].tv, 0.25f);
    Y3D_BatchFlush();
    Y3D_ClearClipRect();

    // Screen rejections.
    Y3D_DrawQuad2D(nullptr, 0, 0, 1, 1, 64, 0, 70, 10, 0, 0, 0, 0, 0);
    Y3D_DrawQuad2D(nullptr, 0, 0, 1, 1, -20, 0, -1, 10, 0, 0, 0, 0, 0);
    EXPECT_EQ(pending(), 0);
}

TEST_F(ScreenTest, TexelOffsetAndImagePart)
{
    Y3DTEXTURE *t = solidTexture(0xFFFFFFFFu, 32, 16);
    Y3D_Context.texelOffset = 0.5f;
    Y3D_Context.pixelCentreOffset = 0.0f;
    Y3D_DrawImagePart(t, 8, 4, 16, 8, 10, 10, 16, 8, 128);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    // du = 0.5 / 16 per pixel, dv = 0.5 / 8: half of each pushed in.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].tu, 0.25f + 0.5f / 32);
    EXPECT_FLOAT_EQ(v[0].tv, 0.25f + 0.5f / 16);
    EXPECT_FLOAT_EQ(v[2].tu, 0.75f + 0.5f / 32);
    EXPECT_EQ(v[0].diffuse, 0x80FFFFFFu);
}

TEST_F(ScreenTest, FrameOfWidthOneHasLeftAndRightBarsOnOneColumn)
{
    Y3D_DrawFrame2D(5, 5, 1, 10, 255, 0, 0, 255);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    ASSERT_EQ(pending(), 16);
    EXPECT_FLOAT_EQ(v[4].x, 4.5f);   // left bar
    EXPECT_FLOAT_EQ(v[8].x, 4.5f);   // right bar
    EXPECT_FLOAT_EQ(v[9].x, 5.5f);
}

TEST_F(ScreenTest, GradientsMoveTheirColoursOnlyAlongTheirAxis)
{
    // 0..200 red over 20 pixels, cut 10 pixels at the left: starts at 100.
    Y3D_FillRectGradientH(-10, -5, 20, 10, 0, 0, 0, 255, 200, 0, 0, 255);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    EXPECT_EQ(v[0].diffuse, 0xFF640000u);
    EXPECT_EQ(v[3].diffuse, 0xFF640000u);
    EXPECT_EQ(v[1].diffuse, 0xFFC80000u);
    EXPECT_FLOAT_EQ(v[0].y, -0.5f);
    Y3D_BatchFlush();
    Y3D_FillRectGradientV(-10, -5, 20, 10, 0, 0, 0, 255, 0, 0, 100, 255);
    v = Y3D_BatchVertices();
    EXPECT_EQ(v[0].diffuse, 0xFF000032u);   // top, moved by 5 of 10 pixels
    EXPECT_EQ(v[1].diffuse, 0xFF000032u);
    EXPECT_EQ(v[2].diffuse, 0xFF000064u);
}

TEST_F(ScreenTest, RotatedImageTurnsCounterClockwise)
{
    Y3DTEXTURE *t = solidTexture(0xFFFFFFFFu);
    Y3D_DrawImageRotated(t, 0, 0, 16, 16, 20, 20, 10, 4, 0, 0, 900, 255);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    // The corner (10, 0) from the pivot goes up the screen: (0, -10).
    EXPECT_NEAR(v[3].x, 19.5f, 1e-4);
    EXPECT_NEAR(v[3].y, 9.5f, 1e-4);
    EXPECT_FLOAT_EQ(v[3].tu, 1.0f);
    Y3D_BatchFlush();
    Y3D_DrawImageRotated(nullptr, 0, 0, 16, 16, 20, 20, 10, 4, 0, 0, 900, 255);
    Y3D_DrawImageRotated(t, 0, 0, 16, 16, 70, 20, 10, 4, 0, 0, 900, 255);
    EXPECT_EQ(pending(), 0);
}

TEST_F(ScreenTest, ScreenLineIsCutAtTheViewportWithItsColour)
{
    Y3DCAMERA *cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    cam->vpLeft = 10, cam->vpTop = 0, cam->vpRight = 60, cam->vpBottom = 40;
    Y3D_DrawLineClipped(cam, 0, 20, 0.5f, 1, 0, 0, 0, 1, 20, 20, 0.5f, 1, 1, 0, 0, 1);
    ASSERT_EQ(pending(), 2);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_EQ((v[0].diffuse >> 16) & 255, 127u);   // half-way red
    Y3D_BatchFlush();
    Y3D_DrawLineClipped(cam, 0, 20, 0, 1, 0, 0, 0, 1, 5, 30, 0, 1, 0, 0, 0, 1);   // both left of it
    EXPECT_EQ(pending(), 0);
    Y3D_CameraFree(cam);
}

// A camera at the origin looking along +x (z up), square pixels on 48 x 48.
Y3DCAMERA *beamCamera()
{
    Y3DCAMERA *cam = Y3D_CameraCreate();
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 48, 48);
    Y3D_CameraSetViewport(cam, 0, 0, 48, 48);
    Y3D_CameraSetLens(cam, 900, 900, 1, 1000);
    Y3D_CameraLookAlong(cam, 1, 0, 0);
    return cam;
}

TEST_F(ScreenTest, BeamFacesTheCameraWithItsColoursAndUv)
{
    Y3DCAMERA *cam = beamCamera();
    ASSERT_NE(cam, nullptr);
    // Vertical, 10 ahead: a band 2 wide standing in the view, start colour at the bottom.
    Y3D_DrawBeamSegment(cam, nullptr, 1, 4, 10, 0, -2, 0, 0, 1, 10.4f, 20.6f, 30, 100, 200, 100, 0, 201, 0.25f,
                        0.5f, 0.75f, 1);
    ASSERT_EQ(pending(), 4);
    EXPECT_EQ(Y3D_FrameStats.polysClipped, 0u);
    EXPECT_EQ(Y3D_FrameStats.polysAccepted, 1u);
    Y3DTLVERTEX v[4];
    memcpy(v, Y3D_BatchVertices(), sizeof v);
    const uint32_t start = 0x970A151Eu, end = 0x97C86400u;   // alpha round(150.5)
    const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1}, {0.25f, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].diffuse, i < 2 ? start : end) << i;
        EXPECT_EQ(v[i].specular, 0u);
        EXPECT_FLOAT_EQ(v[i].tu, uv[i][0]);
        EXPECT_FLOAT_EQ(v[i].tv, uv[i][1]);
        EXPECT_NEAR(v[i].rhw, 0.1f, 1e-5);
    }
    // 2 wide and 4 high on screen, centred: (x, y) pairs mirror about the centre.
    EXPECT_NEAR(v[0].x + v[1].x, 2 * cam->centerX, 1e-3);
    EXPECT_NEAR(v[0].y + v[3].y, 2 * cam->centerY, 1e-3);
    EXPECT_GT(v[0].y, v[3].y);
    EXPECT_NEAR(std::fabs(v[0].y - v[3].y), 2 * std::fabs(v[0].x - v[1].x), 1e-3);
    Y3D_BatchDiscard();

    // The same band from its two ends.
    Y3D_DrawBeam(cam, nullptr, 1, 10, 0, -2, 10, 0, 2, 10.4f, 20.6f, 30, 100, 200, 100, 0, 201, 0.25f, 0.5f, 0.75f, 1);
    ASSERT_EQ(pending(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(Y3D_BatchVertices()[i].x, v[i].x, 1e-3) << i;
        EXPECT_NEAR(Y3D_BatchVertices()[i].y, v[i].y, 1e-3) << i;
    }
    Y3D_BatchDiscard();

    // Lying along y: the band turns up to face the camera, 2 high across its 6 of length.
    Y3D_DrawBeam(cam, nullptr, 1, 10, -3, 0, 10, 3, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 1, 1);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *h = Y3D_BatchVertices();
    EXPECT_NEAR(std::fabs(h[0].y - h[1].y) * 3, std::fabs(h[1].x - h[2].x), 1e-3);
    EXPECT_NEAR(h[0].x, h[1].x, 1e-3);
    Y3D_BatchDiscard();
    Y3D_CameraFree(cam);
}

TEST_F(ScreenTest, BeamIsClippedOrDropped)
{
    Y3DCAMERA *cam = beamCamera();
    ASSERT_NE(cam, nullptr);
    // Running from the middle far out to the right: cut at the edge of the view.
    Y3D_DrawBeam(cam, nullptr, 0.5f, 10, 0, 0, 10, -40, 0, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 1, 1);
    int n = pending();
    ASSERT_GE(n, 3);
    EXPECT_EQ(Y3D_FrameStats.polysClipped, 1u);
    for (int i = 0; i < n; i++) {
        const Y3DTLVERTEX &v = Y3D_BatchVertices()[i];
        EXPECT_GE(v.x, -1e-3f);
        EXPECT_LE(v.x, 48 + 1e-3f);
        // Colour runs from red at the start towards blue; the cut end is in between.
        EXPECT_GT(v.diffuse >> 16 & 255, 0u);
    }
    Y3D_BatchDiscard();
    // Behind the camera, or seen end-on from its own axis: nothing.
    Y3D_DrawBeam(cam, nullptr, 1, -10, 0, -2, -10, 0, 2, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 1, 1);
    Y3D_DrawBeam(cam, nullptr, 1, 5, 0, 0, 20, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 1, 1);
    Y3D_DrawBeam(nullptr, nullptr, 1, 10, 0, -2, 10, 0, 2, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 1, 1);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(Y3D_FrameStats.polysAccepted, 1u);
    Y3D_CameraFree(cam);
}

}  // namespace
