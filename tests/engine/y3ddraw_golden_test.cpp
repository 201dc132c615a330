// Golden frame of vertex fog: a red textured quad band seen through blue fog, near (clear), in the
// fog window (graded) and beyond it (all fog), presented into a headless window. Each frame must
// match its PNG in tests/golden/ pixel for pixel; on a mismatch the frame and a difference image
// are written to golden-failures/ in the build folder.
#include <string>

#include "engine/y3ddraw.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

class FogGolden : public EngineTest {
protected:
    static float depth(float d) { return 10000.0f / 9999.0f + (10000.0f / -9999.0f) / d; }
    void TearDown() override
    {
        if (HasFailure())
            plPresenterWritePng(window, "y3ddraw_golden_fogged_quad.png");
    }
};

TEST_F(FogGolden, FoggedQuad)
{
    open(96, 16);
    Y3DTEXTURE *red = solidTexture(0xFFFF0000u, 8, 8);
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    ASSERT_EQ(Y3D_SetFog(0, 0, 1, 1000, 4000, 1, 10000), 1);
    Y3DTLVERTEX v[4];
    // Near band: inside the start distance, no fog; far band: beyond the end, all fog; the middle
    // band runs from the start to the end of the window.
    const float bands[3][2] = {{1000, 1000}, {1000, 4000}, {4000, 5000}};
    for (int i = 0; i < 3; i++) {
        quad(v, 32.0f * i, 0, 32.0f * (i + 1), 16, 0, 0xFFFFFFFFu);
        v[0].z = v[3].z = depth(bands[i][0]);
        v[1].z = v[2].z = depth(bands[i][1]);
        Y3D_DrawPolygon(red, v, 4);
    }
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 96u);
    ASSERT_EQ(h, 16u);
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 32; x++) {
            ASSERT_EQ(f[y * 96 + x], 0xFFFF0000u) << x << "," << y;
            ASSERT_EQ(f[y * 96 + 64 + x], 0xFF0000FFu) << x + 64 << "," << y;
        }
        // The graded band goes from red to blue, never back, the same on every row.
        uint32_t prevRed = 256, prevBlue = 0;
        for (uint32_t x = 32; x < 64; x++) {
            uint32_t p = f[y * 96 + x];
            uint32_t r = (p >> 16) & 0xFF, b = p & 0xFF;
            ASSERT_EQ((p >> 8) & 0xFF, 0u);
            ASSERT_LE(r, prevRed) << x;
            ASSERT_GE(b, prevBlue) << x;
            ASSERT_GE(r + b, 254u) << x;   // a mix of the two, nothing lost
            ASSERT_EQ(p, f[x]) << x << "," << y;
            prevRed = r;
            prevBlue = b;
        }
    }
    EXPECT_GT((f[33] >> 16) & 0xFF, 240u);
    EXPECT_LE((f[62] >> 16) & 0xFF, 24u);
    EXPECT_TRUE(goldenMatches("y3ddraw_fogged_quad", f, w, h));
}

}  // namespace
