// Golden frames of the sky at sunset seen from a camera looking a little upwards along +x: the dome
// with its glow towards the camera, the dome turned away, and the box. Every pixel must be sky (the
// clear colour is set to magenta after the colour update), the glow side redder than the turned
// dome, and each frame must match its PNG in tests/golden/ pixel for pixel; on a mismatch the frame
// and a difference image are written to golden-failures/ in the build folder.
#include <vector>

#include "engine/content/y3dsky.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

const int W = 64, H = 48;

class SkyGolden : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    Y3DSKY *sky = nullptr;

    void TearDown() override
    {
        Y3D_SkyFree(sky);
        Y3D_CameraFree(cam);
    }
    std::vector<uint32_t> frame(int box, int clouds = 1)
    {
        Y3D_SetClearColor(1, 0, 1);
        Y3D_BeginFrame(1, 1);
        Y3D_SkyDraw(sky, cam, clouds, box);
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        EXPECT_EQ(w, (uint32_t)W);
        EXPECT_EQ(h, (uint32_t)H);
        return f ? std::vector<uint32_t>(f, f + w * h) : std::vector<uint32_t>();
    }
    static int red(uint32_t p) { return (int)(p >> 16 & 0xFF); }
    static int blue(uint32_t p) { return (int)(p & 0xFF); }
};

TEST_F(SkyGolden, SunsetDomeAndBox)
{
    open(W, H);
    cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, W, H);
    Y3D_CameraSetViewport(cam, 0, 0, W, H);
    Y3D_CameraSetLens(cam, 900, 675, 1, 200);
    cam->position[0] = 300;
    cam->position[2] = 40;
    Y3D_CameraLookAlong(cam, 1, 0, 0.25f);
    sky = Y3D_SkyCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(sky, nullptr);

    Y3D_SkyUpdateColors(sky, 0.0f, 880.0f);
    std::vector<uint32_t> glow = frame(0);
    if (HasFailure())
        plPresenterWritePng(window, "y3dsky_golden_glow.png");
    Y3D_SkyUpdateColors(sky, 1800.0f, 880.0f);   // heading alone: the dome turns, no recolouring
    Y3D_SkySetZenithColor(sky, 0.6f, 0.6f, 0.9f);  // stale: the draw recomputes with heading 1800
    std::vector<uint32_t> away = frame(0);
    if (HasFailure())
        plPresenterWritePng(window, "y3dsky_golden_away.png");
    std::vector<uint32_t> box = frame(1);
    if (HasFailure())
        plPresenterWritePng(window, "y3dsky_golden_box.png");
    ASSERT_EQ(glow.size(), (size_t)(W * H));
    ASSERT_EQ(away.size(), glow.size());
    ASSERT_EQ(box.size(), glow.size());

    for (size_t i = 0; i < glow.size(); i++) {
        ASSERT_NE(glow[i] & 0xFFFFFF, 0xFF00FFu) << "uncovered pixel " << i;
        ASSERT_NE(away[i] & 0xFFFFFF, 0xFF00FFu) << "uncovered pixel " << i;
        ASSERT_NE(box[i] & 0xFFFFFF, 0xFF00FFu) << "uncovered pixel " << i;
    }
    // Just above the horizon straight ahead the glow shows; turned away it does not. (The bottom
    // rows are the lip below the horizon, which never glows.)
    uint32_t lowGlow = glow[28 * W + W / 2], lowAway = away[28 * W + W / 2];
    EXPECT_EQ(glow[40 * W + W / 2], away[40 * W + W / 2]);
    EXPECT_GT(red(lowGlow), red(lowAway) + 40);
    // Higher up the dome is bluer than at the horizon.
    EXPECT_GT(blue(away[1 * W + W / 2]) - red(away[1 * W + W / 2]),
              blue(lowAway) - red(lowAway));
    EXPECT_TRUE(goldenMatches("y3dsky_glow", glow, W, H));
    EXPECT_TRUE(goldenMatches("y3dsky_away", away, W, H));
    EXPECT_TRUE(goldenMatches("y3dsky_box", box, W, H));
}

TEST_F(SkyGolden, CloudLayerCoversTheUpperSkyOnly)
{
    open(W, H);
    cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, W, H);
    Y3D_CameraSetViewport(cam, 0, 0, W, H);
    Y3D_CameraSetLens(cam, 900, 675, 1, 200);
    cam->position[2] = 40;
    Y3D_CameraLookAlong(cam, 1, 0, 0.25f);
    Y3DTEXTURE *grey = solidTexture(0xFF404040u, 8, 8);
    Y3DMATERIAL *cloud = Y3D_MaterialCreate(grey);
    sky = Y3D_SkyCreate(cloud, nullptr, nullptr);
    ASSERT_NE(sky, nullptr);
    Y3D_SkyUpdateColors(sky, 0.0f, 0.0f);
    std::vector<uint32_t> clear = frame(0, 0);
    std::vector<uint32_t> cloudy = frame(0, 1);
    ASSERT_EQ(clear.size(), (size_t)(W * H));
    ASSERT_EQ(cloudy.size(), clear.size());
    int topDiffers = 0;
    for (int x = 0; x < W; x++) {
        topDiffers += clear[x] != cloudy[x];
        EXPECT_EQ(clear[(H - 1) * W + x], cloudy[(H - 1) * W + x]) << x;   // below the horizon
    }
    EXPECT_EQ(topDiffers, W);
    Y3D_SkyFree(sky);
    sky = nullptr;
    Y3D_MaterialFree(cloud);
    Y3D_TextureFree(grey);
}

}  // namespace
