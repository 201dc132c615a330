// Golden frame of two particle systems after three seconds at 25 frames a second: a fire of fading,
// shrinking points coloured along a palette as they age, added over the background, and a fountain
// of streaks pulled down by a force and thrown back up by a bouncer. The random draws come from the
// project generator from a fixed seed. Each frame must match its PNG in tests/golden/ pixel for
// pixel; on a mismatch the frame and a difference image are written to golden-failures/ in the
// build folder.
#include <cstdio>

#include "engine/content/y3dparticledraw.h"
#include "engine/y3dcamera.h"
#include "runtime/yrand.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

class ParticleGolden : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    Y3DPARTICLESYSTEM *fire = nullptr, *fountain = nullptr;
    Y3DPALETTE flame = {};

    void TearDown() override
    {
        if (HasFailure() && window)
            plPresenterWritePng(window, "y3dparticle_golden_fire_fountain.png");
        Y3D_ParticleSystemFree(fire);
        Y3D_ParticleSystemFree(fountain);
        Y3D_CameraFree(cam);
        Y3D_ParticlePoolFree();
    }
};

TEST_F(ParticleGolden, FireAndFountain)
{
    open(128, 96);
    Y3D_ParticlePoolCreate();
    Y3D_ParticleSetRandom(nullptr);
    yrSrand(1234);

    // White-yellow at entry 0 through orange and red to a dim red at 255.
    for (int i = 0; i < 256; i++) {
        float t = (float)i / 255.0f;
        float s = 1.0f - t;
        flame.colour[i][0] = 1.0f - 0.5f * t * t;
        flame.colour[i][1] = 0.8f * s * s;
        flame.colour[i][2] = 0.25f * s * s * s * s;
        flame.colour[i][3] = 1.0f;
    }
    fire = Y3D_ParticleSystemCreate();
    fountain = Y3D_ParticleSystemCreate();
    ASSERT_NE(fire, nullptr);
    ASSERT_NE(fountain, nullptr);

    const float base[3] = {60, 14, -12}, rise[3] = {0, 0, 14}, bed[3] = {8, 6, 0};
    Y3DEMITTER *flames = Y3D_EmitterCreate(
        1, Y3D_EMIT_CONSTANT, Y3D_EMITSHAPE_PLANE, bed, 160, base, rise, 0.35f, 0.98f, 1.2f, 1.0f, 2.2f, -1.2f, 0,
        Y3D_PSHAPE_POINT, 1, 1, 1, 1, 1, 1, 1, 0, 0, Y3D_PALMODE_LINEAR, &flame, 0, 255, 0, Y3D_PALPHA_DIFFUSE,
        Y3D_PBLEND_ALPHAADD, 0, nullptr);
    ASSERT_NE(flames, nullptr);
    Y3D_ParticleSystemAddEmitter(fire, flames);
    // A flicker of sparks from a ring around the fire.
    const float ring[3] = {3, 5, 2}, sparkUp[3] = {0, 0, 20};
    Y3DEMITTER *sparks = Y3D_EmitterCreate(
        1, Y3D_EMIT_STREAM, Y3D_EMITSHAPE_TUBE, ring, 20, base, sparkUp, 0.5f, 0.97f, 1.5f, 1.0f, 1.0f, 0, 0.08f,
        Y3D_PSHAPE_POINT, 1, 0.8f, 0.3f, 1, 1, 0, 1, 0, 0, Y3D_PALMODE_OFF, nullptr, 0, 255, 0, Y3D_PALPHA_DIFFUSE,
        Y3D_PBLEND_ADD, 0, nullptr);
    ASSERT_NE(sparks, nullptr);
    Y3D_ParticleSystemAddEmitter(fire, sparks);

    const float spout[3] = {60, -14, -12}, jet[3] = {0, 0, 30};
    Y3DEMITTER *water = Y3D_EmitterCreate(
        1, Y3D_EMIT_STREAM, Y3D_EMITSHAPE_POINT, nullptr, 400, spout, jet, 0.12f, 1.0f, 1.0f, 0.55f, 1.0f, 0, 0.005f,
        Y3D_PSHAPE_LINE, 0.45f, 0.75f, 1.0f, 1, 1, 0, 0, 1, 0, Y3D_PALMODE_OFF, nullptr, 0, 255, 0,
        Y3D_PALPHA_DIFFUSE, Y3D_PBLEND_BLEND, 0, nullptr);
    ASSERT_NE(water, nullptr);
    Y3D_ParticleSystemAddEmitter(fountain, water);
    const float gravity[3] = {0, 0, -40}, up[3] = {0, 0, 1}, floor[3] = {0, 0, -13}, none[3] = {0, 0, 0};
    Y3D_ParticleSystemAddAttractor(fountain, Y3D_AttractorCreate(1, Y3D_ATTRACT_FORCE, none, none, gravity, 0, 1));
    Y3D_ParticleSystemAddAttractor(fountain, Y3D_AttractorCreate(1, Y3D_ATTRACT_BOUNCER, none, floor, up, 0, 1));

    cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 128, 96);
    Y3D_CameraSetViewport(cam, 0, 0, 128, 96);
    Y3D_CameraSetLens(cam, 600, 450, 1, 1000);
    Y3D_CameraLookAlong(cam, 1, 0, 0);

    for (int frame = 0; frame < 75; frame++) {
        Y3D_ParticleSystemUpdate(fire, 0.04f);
        Y3D_ParticleSystemUpdate(fountain, 0.04f);
    }
    EXPECT_EQ(flames->liveCount, 160);
    EXPECT_GT(water->liveCount, 200);

    Y3D_SetClearColor(0.05f, 0.05f, 0.15f);
    Y3D_BeginFrame(1, 1);
    Y3D_SetZFuncAlways();
    Y3D_ParticleSystemDraw(fire, cam);
    Y3D_ParticleSystemDraw(fountain, cam);
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 128u);
    ASSERT_EQ(h, 96u);
    // The fire warms the left half (red over blue), the fountain cools the right (blue over red);
    // the top corners keep the background.
    int warm = 0, cool = 0;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint32_t p = f[y * w + x];
            int r = (int)(p >> 16 & 255), b = (int)(p & 255);
            if (x < w / 2 && r > 160 && r > b + 80)
                warm++;
            if (x >= w / 2 && b > 120 && b > r + 40)
                cool++;
        }
    EXPECT_GT(warm, 150);
    EXPECT_GT(cool, 80);
    EXPECT_EQ(f[0], f[w - 1]);
    EXPECT_EQ(f[0] & 0x00FFFFFFu, 0x000C0C26u);

    EXPECT_TRUE(goldenMatches("y3dparticle_fire_fountain", f, w, h));
}

}  // namespace
