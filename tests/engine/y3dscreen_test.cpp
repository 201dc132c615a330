// Screen-space drawing: vertices of clipped rectangles with their uv, offsets, outlines, gradients,
// rotated images, clipped lines, lines between world points and camera-facing beams, read back from
// the pending batch; the GUI image calls (turned images, animated maps) read back from the picture.
#include <algorithm>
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

TEST_F(ScreenTest, WorldLineIsProjectedClippedOrDropped)
{
    Y3DCAMERA *cam = beamCamera();
    ASSERT_NE(cam, nullptr);
    // A point straight ahead lands on the centre; a zero-length line there is one point, finite.
    Y3D_DrawLine3D(cam, 10, 0, 0, 1, 0, 0, 1, 10, 0, 0, 0, 1, 0, 1);
    ASSERT_EQ(pending(), 2);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    EXPECT_NEAR(v[0].x, 24.0f, 1e-3);
    EXPECT_NEAR(v[0].y, 24.0f, 1e-3);
    EXPECT_FLOAT_EQ(v[1].x, v[0].x);
    EXPECT_FLOAT_EQ(v[1].y, v[0].y);
    EXPECT_TRUE(std::isfinite(v[0].z) && std::isfinite(v[0].rhw));
    EXPECT_EQ((v[0].diffuse >> 16) & 255, 255u);   // red at the first end, green at the second
    EXPECT_EQ((v[1].diffuse >> 8) & 255, 255u);
    Y3D_BatchFlush();

    // From the centre far out to one side: cut at the viewport's edge, the colour moved with it.
    Y3D_DrawLine3D(cam, 10, 0, 0, 0, 0, 0, 1, 10, 100, 0, 1, 1, 1, 1);
    ASSERT_EQ(pending(), 2);
    v = Y3D_BatchVertices();
    EXPECT_NEAR(v[0].x, 24.0f, 1e-3);
    float edge = v[1].x;
    EXPECT_TRUE(edge == 0.0f || edge == 48.0f) << edge;
    EXPECT_NEAR(v[1].y, 24.0f, 1e-3);
    uint32_t red = (v[1].diffuse >> 16) & 255;
    EXPECT_GT(red, 0u);
    EXPECT_LT(red, 255u);
    Y3D_BatchFlush();

    // One end behind the eye (outside the depth range): nothing, even though the rest is in view.
    Y3D_DrawLine3D(cam, -10, 0, 0, 1, 1, 1, 1, 10, 0, 0, 1, 1, 1, 1);
    Y3D_DrawLine3D(cam, 2000, 0, 0, 1, 1, 1, 1, 10, 0, 0, 1, 1, 1, 1);   // beyond the far plane
    EXPECT_EQ(pending(), 0);
    Y3D_CameraFree(cam);
}

// The GUI image calls drawn into a frame and read back from the presented picture.
class GUIImageTest : public EngineTest {
protected:
    void SetUp() override
    {
        open(64, 48);
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        Y3D_SetZFuncAlways();
    }
    const uint32_t *present()
    {
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        EXPECT_EQ(w, 64u);
        return f;
    }
    // A 2 x 2 texture whose left column is red and right column green.
    static Y3DTEXTURE *halves()
    {
        Y3DTEXTURE *t = solidTexture(0xFFFF0000u, 2, 2);
        void *p = nullptr;
        int pitch = 0;
        EXPECT_EQ(Y3D_TextureLockWrite(t, 0, &p, &pitch), 1);
        for (int y = 0; y < 2; y++)
            ((uint32_t *)((uint8_t *)p + (size_t)y * pitch))[1] = 0xFF00FF00u;
        Y3D_TextureUnlock(t, 0);
        return t;
    }
};

TEST_F(GUIImageTest, RotatedImageAtZeroAndNinetyDegrees)
{
    ygTextureMap_t map = {halves(), nullptr, nullptr, 0};
    // At 0 degrees: 10 x 4 at (10, 10), red left and green right.
    EXPECT_EQ(ygGUIImageDrawRotated(&map, 10, 10, 10, 4, 255, 0, 0, 2, 2, 10, 10, 0.0f), 0);
    // At 90 degrees about its centre (45, 22): upright, 4 wide and 10 high, green (its right) on top.
    EXPECT_EQ(ygGUIImageDrawRotated(&map, 40, 20, 10, 4, 255, 0, 0, 2, 2, 45, 22, 90.0f), 0);
    EXPECT_EQ(ygGUIImageDrawRotated(nullptr, 0, 0, 10, 4, 255, 0, 0, 2, 2, 5, 2, 90.0f), 1);
    const uint32_t *f = present();
    ASSERT_NE(f, nullptr);
    auto at = [&](int x, int y) { return f[y * 64 + x] & 0xFFFFFFu; };
    // Filtering blends the two texels: which half a pixel shows is its stronger channel.
    auto redder = [&](int x, int y) { return ((at(x, y) >> 16) & 255) > ((at(x, y) >> 8) & 255); };
    for (int y = 8; y < 16; y++)
        for (int x = 8; x < 22; x++) {
            bool in = x >= 10 && x < 20 && y >= 10 && y < 14;
            EXPECT_EQ(at(x, y) != 0, in) << x << "," << y;
        }
    EXPECT_TRUE(redder(11, 12));
    EXPECT_FALSE(redder(18, 12));
    for (int y = 14; y < 30; y++)
        for (int x = 38; x < 52; x++) {
            bool in = x >= 43 && x < 47 && y >= 17 && y < 27;
            EXPECT_EQ(at(x, y) != 0, in) << x << "," << y;
        }
    EXPECT_FALSE(redder(45, 18));
    EXPECT_TRUE(redder(45, 25));
}

TEST_F(GUIImageTest, AnimatedMapStepsOneFramePerDraw)
{
    Y3DTEXTURE *t[3] = {solidTexture(0xFFFF0000u), solidTexture(0xFF00FF00u), solidTexture(0xFF0000FFu)};
    listCell_t *frames = nullptr;
    for (Y3DTEXTURE *x : t)
        frames = listAppend(x, frames);
    ygTextureMap_t map = {t[0], frames, frames, 0.1f};   // the current cell is the first
    ygTextureMap_t still = {t[1], nullptr, nullptr, 0};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ygGUIImageDraw(&map, 10 * i, 0, 8, 8, 255, 0, 0, 16, 16), 0);
    ygGUIImageDraw(&still, 0, 20, 8, 8, 255, 0, 0, 16, 16);
    ygGUIImageDraw(&still, 10, 20, 8, 8, 255, 0, 0, 16, 16);
    EXPECT_EQ(ygGUIImageDraw(nullptr, 30, 20, 8, 8, 255, 0, 0, 16, 16), 1);
    const uint32_t *f = present();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[4 * 64 + 4] & 0xFFFFFFu, 0x00FF00u);    // frame 2
    EXPECT_EQ(f[4 * 64 + 14] & 0xFFFFFFu, 0x0000FFu);   // frame 3
    EXPECT_EQ(f[4 * 64 + 24] & 0xFFFFFFu, 0xFF0000u);   // frame 1 again
    EXPECT_EQ(map.frame, frames);
    EXPECT_EQ(f[24 * 64 + 4] & 0xFFFFFFu, 0x00FF00u);   // a still map draws its one texture
    EXPECT_EQ(f[24 * 64 + 14] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(f[24 * 64 + 34] & 0xFFFFFFu, 0u);
    listFree(frames, nullptr);
}

}  // namespace
