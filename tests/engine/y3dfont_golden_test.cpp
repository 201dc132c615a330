// Golden text frame pinned to a packaged face: "Arial Black" finds DejaVu Sans Bold of
// fonts-dejavu-core by its installed path, and two lines (mono and antialiased, with accented
// Latin-1 letters and a kerned pair) are drawn at 12 points. Each frame must match its PNG in
// tests/golden/ pixel for pixel; on a mismatch the frame and a difference image are written to
// golden-failures/ in the build folder.
#include <string>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "platform/font/plfont.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

const char *const kPinnedFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class FontGolden : public EngineTest {
protected:
    void TearDown() override
    {
        if (HasFailure() && window)
            plPresenterWritePng(window, "y3dfont_golden_text.png");
        ygFontFreeAll();
        Y3D_FontSetColorARGB(0xFFFFFFFFu);
    }
};

TEST_F(FontGolden, PackagedFaceMonoAndAntialiased)
{
    plFont_t *face = plFontCreate("Arial Black", 16, nullptr);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(std::string(plFontFile(face)), kPinnedFace) << "the golden frame is pinned to fonts-dejavu-core";
    plFontFree(face);

    open(160, 48);
    Y3DFONT *mono = ygFontCreate("Arial Black", 12, 0);
    Y3DFONT *smooth = ygFontCreate("Arial Black", 12, YG_FONT_ANTIALIAS);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(mono->antialiased, 0);
    EXPECT_EQ(smooth->antialiased, 1);
    Y3D_SetClearColor(0.1f, 0.2f, 0.4f);
    Y3D_BeginFrame(1, 1);
    Y3D_SetZFuncAlways();
    ygTextSetColor(255, 255, 255, 255);
    ygTextShow("AVA Yaro \xC5\xE9\xFC!", mono, 2, 2);
    ygTextSetColor(255, 220, 64, 255);
    ygTextShow("AVA Yaro \xC5\xE9\xFC!", smooth, 2, 24);
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 160u);
    ASSERT_EQ(h, 48u);
    EXPECT_TRUE(goldenMatches("y3dfont_text", f, w, h));
}

}  // namespace
