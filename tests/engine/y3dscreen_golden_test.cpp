// Golden frames of screen rectangles and text: a filled rectangle, an outline and a rectangle cut
// by the clip rectangle, then text of box glyphs over a rectangle and cut by the clip rectangle,
// every pixel checked against the expected picture. Each frame must match its PNG in tests/golden/
// pixel for pixel; on a mismatch the frame and a difference image are written to golden-failures/
// in the build folder.
#include <string>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

class ScreenGolden : public EngineTest {
protected:
    void TearDown() override
    {
        if (HasFailure())
            plPresenterWritePng(window, (std::string("y3dscreen_golden_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png")
                                            .c_str());
    }
};

// A rasteriser whose every glyph is a box: 4 columns from the pen, rows 1 to the baseline (6),
// advance 5; the line is 8 high.
int boxDpi(void) { return 96; }
void *boxOpen(const char *, int, char *, int) { return (void *)1; }
void boxClose(void *) {}
int boxMetrics(void *, Y3DFONTMETRICS *m)
{
    *m = Y3DFONTMETRICS{8, 2, 0, 5};
    return 1;
}
int boxABC(void *, unsigned first, unsigned last, Y3DFONTABC *out)
{
    for (unsigned c = first; c <= last; c++)
        out[c - first] = Y3DFONTABC{0, 4, 1};
    return 1;
}
int boxKerning(void *, Y3DKERNINGPAIR *, int) { return 0; }
void boxDraw(void *, uint32_t *px, int w, int, int x, int y, unsigned char)
{
    for (int row = 1; row < y; row++)
        for (int col = x; col < x + 4 && col < w; col++)
            px[row * w + col] = 0x00FFFFFFu;
}
const Y3DFONTRASTER boxRaster = {boxDpi, boxOpen, boxClose, nullptr, boxMetrics, boxABC, nullptr, nullptr,
                                 boxKerning, boxDraw};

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
    EXPECT_TRUE(goldenMatches("y3dscreen_quads_outline_clip", f, w, h));
}

TEST_F(ScreenGolden, TextOverQuadsAndClipRect)
{
    open(40, 16);
    Y3D_FontSetRaster(&boxRaster);
    Y3DFONT *font = Y3D_FontCreate("Box", 10, 0);
    Y3D_FontSetRaster(nullptr);
    ASSERT_NE(font, nullptr);
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_SetZFuncAlways();
    ygGUIFillRect(0, 8, 12, 8, 0, 0, 255, 255);       // blue 0..11 x 8..15, under the text
    ygTextSetColor(255, 255, 0, 255);
    ygGUISetClipRect(0, 0, 29, 16);
    ygTextShow("AB CDE", font, 2, 6);                 // boxes at 2, 7, (space) 17, 22, 27 (cut at 29)
    ygGUIClearClipRect();
    Y3D_EndFrame(1);
    Y3D_FontFree(font);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 40u);
    ASSERT_EQ(h, 16u);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 40; x++) {
            uint32_t want = x < 12 && y >= 8 ? 0xFF0000FFu : 0xFF000000u;
            bool inBox = false;
            for (int pen : {2, 7, 17, 22, 27})
                inBox |= x >= pen && x < pen + 4 && x < 29 && y >= 7 && y < 12;
            if (inBox)
                want = 0xFFFFFF00u;
            ASSERT_EQ(f[y * 40 + x], want) << x << "," << y;
        }
    EXPECT_TRUE(goldenMatches("y3dscreen_text_over_quads", f, w, h));
}

}  // namespace
