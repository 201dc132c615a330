// Golden frame of the widget kinds drawn through the software device from a small generated
// atlas and its image list: a push button framed by the built-in "button_" pieces, a checked check
// box with its label, a picture (straight and turned) and the tooltip hanging below the button,
// compared with its PNG file in tests/golden/.
#include <string>

#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/ycgraphic.h"
#include "gui/ycguiimage.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/gui/ycguiharness.h"
#include "tests/support/ygolden.h"

namespace {

const uint32_t CORNER = 0xFF203870u, EDGE = 0xFF4A6FB8u, FACE = 0xFFB8C8E8u, DOWN = 0xFF8090B0u;

std::vector<ygaPiece_t> skin()
{
    std::vector<ygaPiece_t> p;
    const char *parts[9] = {"topleft", "top", "topright", "left", "middle", "right", "botleft", "bottom", "botright"};
    for (int i = 0; i < 9; i++) {
        const uint32_t c = i == 4 ? FACE : i % 2 ? EDGE : CORNER;
        p.push_back({std::string("button_") + parts[i] + ".bmp", (i % 3) * 6, (i / 3) * 6, 4, 4, c, 0});
        p.push_back({std::string("button_down_") + parts[i], 20 + (i % 3) * 6, (i / 3) * 6, 4, 4,
                     i == 4 ? DOWN : c, 0});
    }
    p.push_back({"chkbox", 0, 20, 10, 10, 0xFFFFFFFFu, 0xFF000000u});
    p.push_back({"chkbox_chk", 12, 20, 10, 10, 0xFF30C030u, 0xFF000000u});
    p.push_back({"logo.bmp", 0, 34, 24, 16, 0xFFFF9020u, 0xFFC02010u});
    return p;
}

class KindsGolden : public GuiTest {
protected:
    KindsGolden()
    {
        worldEngine = true;
        realTooltip = true;
    }
};

uint32_t ignore(ycGUIWidget_t *, uint32_t, uint32_t, void *) { return 0; }

TEST_F(KindsGolden, ButtonCheckboxPictureAndTooltip)
{
    dir.write("updates/kinds.yif", ygaAtlas(64, 64, skin()));
    dir.write("kinds.lst", "# generated skin\n" + ygaList(skin()));
    ycGUIImageBuildList("kinds.bmp", "kinds.lst");

    ycGUIWidget_t *bg = ycGraphicColorCreate(nullptr, "bg", 160, 100, 90, 90, 110, 255, nullptr);
    ycGUIWidgetShow(bg, 1);
    ycGUIWidget_t *ok = ycButtonCreate(nullptr, "ok", "OK", nullptr, nullptr, nullptr, ignore);
    ASSERT_NE(ok, nullptr);
    ycGUIWidgetMoveTo(ok, 8, 8, 1);
    ycGUIWidgetShow(ok, 1);
    ycGUIWidgetSetTooltip(ok, "Press me");
    ycGUIWidget_t *box = ycCheckboxCreate(nullptr, "box", "Sound", 0, 0, 0, 0, 0, 0, nullptr);
    ycCheckboxSetState(box, 1);
    ycGUIWidgetMoveTo(box, 8, 60, 1);
    ycGUIWidgetShow(box, 1);
    ycGUIImage_t *logo = ycGUIImageFind("logo");
    ASSERT_NE(logo, nullptr);
    ycGUIWidget_t *pic = ycGraphicCreate(nullptr, "pic", logo, nullptr);
    ycGUIWidgetMoveTo(pic, 100, 8, 1);
    ycGUIWidgetShow(pic, 1);
    ycGUIWidget_t *turned = ycGraphicCreate(nullptr, "turned", logo, nullptr);
    ycGraphicSetAngle(turned, 90);
    ycGUIWidgetMoveTo(turned, 100, 50, 1);
    ycGUIWidgetShow(turned, 1);
    ASSERT_EQ(ycGUIShowTooltip(ok, 20, 15), 1);
    renderFrame();

    // The frame: 4-pixel corners and edges around the face, 31 x 22 for "OK".
    EXPECT_EQ(ycGUIWidgetGetWidth(ok), 31);
    EXPECT_EQ(framePixel(9, 9), CORNER);
    EXPECT_EQ(framePixel(20, 9), EDGE);
    EXPECT_EQ(framePixel(10, 20), EDGE);
    EXPECT_EQ(framePixel(14, 20), FACE);
    EXPECT_EQ(framePixel(9, 60 + 5), 0xFF30C030u);   // checked box, left edge, centred
    EXPECT_EQ(framePixel(110, 15), 0xFFFF9020u);
    EXPECT_TRUE(goldenMatches("yckinds_button_checkbox_picture_tooltip", window));
}

}  // namespace
