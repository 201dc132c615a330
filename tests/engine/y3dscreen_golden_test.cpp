// Golden frame of screen rectangles: a filled rectangle, an outline and a rectangle cut by the clip
// rectangle, every pixel checked against the expected picture. On a mismatch the frame is written
// as a PNG into the working (build) folder.
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class ScreenGolden : public EngineTest {
protected:
    void TearDown() override
    {
        if (HasFailure())
            plPresenterWritePng(window, "y3dscreen_golden_quads.png");
    }
};

TEST_F(ScreenGolden, QuadsOutlineAndClipRect)
{
    open(32, 24);
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_SetZFuncAlways();
    Y3D_FillRect2D(2, 2, 6, 4, 255, 0, 0, 255);          // red 2..7 x 2..5
    Y3D_DrawFrame2D(10, 2, 8, 6, 0, 255, 0, 255);        // green outline 10..17 x 2..7
    Y3D_SetClipRect(20, 10, 8, 8);
    Y3D_FillRect2D(16, 6, 20, 20, 0, 0, 255, 255);       // blue, only 20..27 x 10..17
    Y3D_ClearClipRect();
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 32u);
    ASSERT_EQ(h, 24u);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) {
            uint32_t want = 0xFF000000u;
            if (x >= 2 && x < 8 && y >= 2 && y < 6)
                want = 0xFFFF0000u;
            bool inFrame = x >= 10 && x < 18 && y >= 2 && y < 8;
            if (inFrame && (x == 10 || x == 17 || y == 2 || y == 7))
                want = 0xFF00FF00u;
            if (x >= 20 && x < 28 && y >= 10 && y < 18)
                want = 0xFF0000FFu;
            ASSERT_EQ(f[y * 32 + x], want) << x << "," << y;
        }
}

}  // namespace
