// Golden frames of the toolkit's dialog and menu drawn from the default interface with the fonts
// the program maps: a titled dialog (its title inside the title band), an untitled modal one (no
// empty band) and a menu whose checked items show their check mark.
#include <cstdlib>

#include "engine/y3dfont.h"
#include "gui/ycdialog.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "tests/gui/ycguidefault.h"
#include "tests/support/ygolden.h"

namespace {

class SkinGolden : public GuiTest {
protected:
    SkinGolden()
    {
        worldEngine = true;
        screenW = 640;
        screenH = 480;
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        // The program's own font mapping in place of the scripted face.
        ycGUIDestroy();
        ygFontFreeAll();
        Y3D_FontSetRaster(nullptr);
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(screenW, screenH);
        ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    }
};

TEST_F(SkinGolden, TitledDialogWritesItsTitleInsideTheTitleBand)
{
    ycGUIWidget_t *d = ycDialogCreate(nullptr, "titled", "Personality Information", 1, nullptr);
    ASSERT_NE(d, nullptr);
    ycGUIWidget_t *t = ycStaticTextCreate(d, nullptr, "A dialog with a title, OK and Cancel.", 240, 0);
    ycGUIWidgetShow(t, 1);
    ycDialogAddOK(d, nullptr);
    ycDialogAddCancel(d, nullptr);
    ycDialogAddClose(d);
    ycGUIWidgetShow(d, 1);
    renderFrame(96, 136, 184);
    // The title's white pixels sit in the middle of the title band (the run of the band's colour
    // down the column just inside the left border).
    const int left = ycGUIWidgetGetX(d) + 4, top = ycGUIWidgetGetY(d), mid = top + 14;
    const uint32_t band = framePixel(left, mid);
    int bandTop = mid, bandBottom = mid;
    while (bandTop > top && framePixel(left, bandTop - 1) == band)
        bandTop--;
    while (framePixel(left, bandBottom + 1) == band)
        bandBottom++;
    int textTop = -1, textBottom = -1;
    for (int y = top + 3; y < bandBottom + 4; y++)
        for (int x = left + 2; x < left + 120; x++)
            if ((framePixel(x, y) & 0xffffffu) == 0xffffffu) {
                if (textTop < 0)
                    textTop = y;
                textBottom = y;
            }
    ASSERT_GE(textTop, 0);
    EXPECT_GT(textTop, bandTop) << "title drawn over the band's top edge";
    EXPECT_LT(textBottom, bandBottom);
    EXPECT_LE(std::abs((textTop + textBottom) - (bandTop + bandBottom)), 3)
        << "text " << textTop << ".." << textBottom << ", band " << bandTop << ".." << bandBottom;
    EXPECT_TRUE(goldenMatches("ycdialog_titled_default_skin", window));
}

// A modal question without a title (the Build Manager's, the bookmarks' Rename and Delete) has no
// title band to leave empty: none of its pixels has the band's colour, read off a titled dialog.
TEST_F(SkinGolden, AnUntitledModalDialogDrawsNoEmptyTitleBand)
{
    ycGUIWidget_t *titled = ycDialogCreate(nullptr, "titled", "Build Manager", 1, nullptr);
    ycGUIWidget_t *untitled = ycDialogCreate(nullptr, "untitled", nullptr, 1, nullptr);
    ASSERT_TRUE(titled && untitled);
    for (ycGUIWidget_t *d : {titled, untitled}) {
        ycGUIWidget_t *t = ycStaticTextCreate(d, nullptr, "Do you wish to clear all objects from the scene?", 260, 0);
        ycGUIWidgetShow(t, 1);
        ycDialogAddOK(d, nullptr);
        ycDialogAddCancel(d, "Back");
    }
    ycGUIWidgetShow(titled, 1);
    renderFrame(96, 136, 184);
    const uint32_t band = framePixel(ycGUIWidgetGetX(titled) + 4, ycGUIWidgetGetY(titled) + 6);
    ycGUIWidgetShow(titled, 0);
    ycGUIWidgetShow(untitled, 1);
    renderFrame(96, 136, 184);
    int inBandColour = 0;
    for (int y = ycGUIWidgetGetY(untitled); y < ycGUIWidgetGetBottom(untitled); y++)
        for (int x = ycGUIWidgetGetX(untitled); x < ycGUIWidgetGetRight(untitled); x++)
            inBandColour += framePixel(x, y) == band;
    EXPECT_EQ(inBandColour, 0) << "band colour " << std::hex << band;
    EXPECT_TRUE(goldenMatches("ycdialog_untitled_modal_default_skin", window));
}

TEST_F(SkinGolden, CheckedMenuItemsShowTheirCheckMark)
{
    ycGUIWidget_t *m = ycMenuCreate(nullptr, "checks", nullptr);
    ASSERT_NE(m, nullptr);
    ycMenuAddItem(m, "Show Names");
    ycMenuAddItem(m, "Show Chat");
    ycMenuAddItem(m, "Third Person");
    ycMenuSetCheck(m, 1, 1);
    ycMenuSetCheck(m, 3, 1);
    ycMenuEnableItem(m, 3, 0);
    ycMenuPopup(m, 100, 100);
    renderFrame(96, 136, 184);
    // Black ink left of the text in the checked row, none in the unchecked one.
    auto ink = [&](int row) {
        const int rowH = ycGUIWidgetGetHeight(m) / 3, y0 = ycGUIWidgetGetY(m) + (row - 1) * rowH;
        int n = 0;
        for (int y = y0; y < y0 + rowH; y++)
            for (int x = ycGUIWidgetGetX(m); x < ycGUIWidgetGetX(m) + 11; x++)
                n += (framePixel(x, y) & 0xffffffu) == 0;
        return n;
    };
    EXPECT_GE(ink(1), 15);
    EXPECT_EQ(ink(2), 0);
    EXPECT_TRUE(goldenMatches("ycmenu_check_default_skin", window));
}

}   // namespace
