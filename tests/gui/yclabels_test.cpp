// Avatar labels, seed-site labels, the budget bar and the tooltip widget: the avatar-label switch,
// colours and clicks, a two-line seed-site label centred on its point, the budget clamp and thumb
// widths from a generated skin, and the tooltip's size, wrapping, placement and look.
#include <algorithm>
#include <string>

#include "gui/ycbudget.h"
#include "gui/ycguiplace.h"
#include "gui/ycguiimage.h"
#include "gui/yclabels.h"
#include "gui/yctooltip.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/gui/ycguiharness.h"

namespace {

// Tests label, tooltip and budget-bar widgets by placing them at known points, drawing a frame and
// comparing positions, hit tests and single pixels with sums worked out by hand. Clicks go through
// the GUI mouse calls, and the listener turns the resulting notifications into journal lines that
// the tests compare as strings. LabelTest works on a 640 x 480 screen with the real tooltip, while
// BudgetTest first writes its own atlas and image list and registers them before it creates a bar.
// A frame has to be rendered again after a change before its pixels are read.
const uint32_t WHITE = 0xFFFFFFFFu, BLACK = 0xFF000000u, YELLOW = 0xFFFFFFE1u;

// Writes the notification's name, button and position as one line, such as "avatar Ann 2 90,40".
// Other messages leave no trace, and the result is 0 in both cases.
uint32_t avatarListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY) {
        auto *e = (const ycAvatarLabelEvent_t *)payload;
        guiJournal().push_back(std::string("avatar ") + e->name + " " + std::to_string(e->button) + " " +
                               std::to_string(e->x) + "," + std::to_string(e->y));
    }
    return 0;
}

class LabelTest : public GuiTest {
protected:
    LabelTest()
    {
        // The tooltip tests place real tooltips, and the right-edge case depends on the width of
        // 640 set here.
        realTooltip = true;
        screenW = 640;
        screenH = 480;
    }
    void TearDown() override
    {
        // The switch takes no label, so it outlives the test that turns it off. It is turned on
        // again here, before the base class takes the GUI down, or later tests would find their
        // avatar labels hidden.
        ycAvatarLabelsShow(1);
        GuiTest::TearDown();
    }
};

TEST_F(LabelTest, AvatarLabelsSitOnTheirPointAndHideTogether)
{
    ycGUIWidget_t *label = ycAvatarLabelCreate("Ann", avatarListener);
    ASSERT_NE(label, nullptr);
    ycGUIWidgetShow(label, 1);
    ycGUIPlaceOffset(label, 100, 50, 0);
    ycGUIPlaceUpdate(label);
    // 18 + 10 wide, 13 + 10 high, bottom-centre on (100, 50).
    EXPECT_EQ(ycGUIWidgetGetX(label), 86);
    // The box is 28 x 23, so x is 100 - 14 = 86 and y is 50 - 23 = 27. The pixel (87, 28) read
    // below is one step inside that corner and clear of the name, so it shows the background
    // colour.
    EXPECT_EQ(ycGUIWidgetGetY(label), 27);
    EXPECT_EQ(ycGUIWidgetGetWidth(label), 28);
    renderFrame();
    EXPECT_EQ(framePixel(87, 28), WHITE);
    EXPECT_EQ(framePixel(92, 35), BLACK);   // the name, 5 pixels in
    ycAvatarLabelSetColor(label, 1);
    renderFrame();
    EXPECT_EQ(framePixel(87, 28), 0xFFC8C8FFu);
    ycAvatarLabelSetColor(label, 7);        // outside the table: drawn as 0
    renderFrame();
    EXPECT_EQ(framePixel(87, 28), WHITE);

    // The point (90, 40) lies inside the box, which spans x 86 to 113 and y 27 to 49.
    EXPECT_EQ(ycGUIHitTest(layer(GUI_LAYER_LABELS), 90, 40), label);
    ycGUIMouseMove(90, 40);
    ycGUIMouseDown(2, 90, 40);
    ycGUIMouseUp(2, 90, 40);
    EXPECT_EQ(guiJournalFor("avatar"), (std::vector<std::string>{"avatar Ann 2 90,40"}));

    ycAvatarLabelsShow(0);
    EXPECT_EQ(ycAvatarLabelsShown(), 0);
    renderFrame();
    EXPECT_EQ(framePixel(87, 28), BLACK);
    EXPECT_NE(ycGUIHitTest(layer(GUI_LAYER_LABELS), 90, 40), label);
    // Drops the line left by the earlier click, so that the empty check below speaks for the
    // hidden label alone.
    clearJournal();
    EXPECT_EQ(ycGUIMouseDown(1, 90, 40), 0);   // on to the 3D view
    ycGUIMouseUp(1, 90, 40);
    EXPECT_TRUE(guiJournalFor("avatar").empty());
    EXPECT_EQ(ycAvatarLabelCreate(nullptr, nullptr), nullptr);
}

TEST_F(LabelTest, SeedSiteLabelIsCentredOnItsPoint)
{
    // Created first, so that the seed-site label has a sibling to be placed under. Children are
    // counted from 1, and index 1 is the bottom one.
    ycGUIWidget_t *other = ycAvatarLabelCreate("x", nullptr);
    ycGUIWidget_t *seed = ycSeedSiteLabelCreate("abcd\nef");
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(ycGUIWidgetGetChild(layer(GUI_LAYER_LABELS), 1), seed);   // under the other labels
    EXPECT_NE(other, nullptr);
    ycGUIWidgetShow(seed, 1);
    ycGUIPlaceOffset(seed, 400, 300, 0);
    ycGUIPlaceUpdate(seed);
    // The widget keeps no width of its own and the hit test passes over it. The position of its
    // text therefore has to be measured from the drawn pixels below.
    EXPECT_EQ(ycGUIWidgetGetWidth(seed), 0);
    EXPECT_NE(ycGUIHitTest(layer(GUI_LAYER_LABELS), 400, 300), seed);
    ycSeedSiteLabel_t *d = (ycSeedSiteLabel_t *)ycGUIWidgetGetData(seed, GUI_KIND_SEEDSITELABEL);
    const int lh = ygFontGetHeight(ycTextBlockGetFont(d->text));
    ASSERT_GT(lh, 0);
    // On a white ground any pixel that is not white belongs to the text, whatever shade its edges
    // have.
    renderFrame(255, 255, 255);
    // The dark pixels of the two lines: centred on x 400, between 300 - lh and 300 + lh.
    int left = 10000, right = -1, top = 10000, bottom = -1;
    for (int y = 250; y < 350; y++)
        for (int x = 340; x < 460; x++)
            if (framePixel(x, y) != WHITE) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // The right bound is inclusive, hence the + 1: dark columns 390 to 409 would give (390 + 409 +
    // 1) / 2 = 400.
    EXPECT_NEAR((left + right + 1) / 2.0, 400, 1.0);
    EXPECT_GE(top, 300 - lh);
    // The first line must start in the upper half of its own band, which ends at y 300. The second
    // must reach below 300 without passing 300 + lh.
    EXPECT_LT(top, 300 - lh / 2);
    EXPECT_LT(bottom, 300 + lh);
    EXPECT_GT(bottom, 300);
    const int before = ycTextBlockGetLineWidth(d->text, 1);
    ycSeedSiteLabelSetSize(seed, 2);
    EXPECT_GT(ycTextBlockGetLineWidth(d->text, 1), before);
}

TEST_F(LabelTest, TooltipHangsBelowATargetAtTheTopAndStaysOnScreen)
{
    ycGUIWidget_t *top = probe(nullptr, "top", 100, 0, 40, 20);
    ycGUIWidgetSetTooltip(top, "Hi");
    ASSERT_EQ(ycGUIShowTooltip(top, 110, 5), 1);
    ycGUIWidget_t *tip = ycGUIGetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(ycGUIWidgetGetKind(tip), (uint32_t)GUI_KIND_TOOLTIP);
    // Two characters of 6 pixels plus 4 on either side give 20. Centred on 110, the tooltip starts
    // at 110 - 10 = 100. With its target at y 0 there is no room above for its 15 pixels, so it
    // goes below.
    EXPECT_EQ(ycGUIWidgetGetWidth(tip), 12 + 8);
    EXPECT_EQ(ycGUIWidgetGetHeight(tip), 13 + 2);
    EXPECT_EQ(ycGUIWidgetGetY(tip), 20);   // below the target
    EXPECT_EQ(ycGUIWidgetGetX(tip), 100);   // centred on 110

    ycGUIWidget_t *mid = probe(nullptr, "mid", 100, 100, 40, 20);
    ycGUIWidgetSetTooltip(mid, "Hello");
    // The pointer fetched above stays in use from here on, so the test also relies on one tooltip
    // widget serving one target after another.
    ASSERT_EQ(ycGUIShowTooltip(mid, 120, 110), 1);
    EXPECT_EQ(ycGUIWidgetGetY(tip) + ycGUIWidgetGetHeight(tip), 100);   // on the target's top edge
    // "Hello" is 30 + 8 = 38 wide, and half of that is 19.
    EXPECT_EQ(ycGUIWidgetGetX(tip), 120 - 19);

    ycGUIWidget_t *edge = probe(nullptr, "edge", 620, 100, 20, 20);
    ycGUIWidgetSetTooltip(edge, "Right edge");
    ASSERT_EQ(ycGUIShowTooltip(edge, 638, 110), 1);
    // At 6 pixels a character the tooltip is 68 wide. Centred on 638 it would end at 672, so it is
    // pushed left until its right edge meets the screen's.
    EXPECT_EQ(ycGUIWidgetGetRight(tip), 640);
    ycGUIWidget_t *left = probe(nullptr, "left", 0, 100, 20, 20);
    ycGUIWidgetSetTooltip(left, "Left edge");
    ASSERT_EQ(ycGUIShowTooltip(left, 1, 110), 1);
    // Centred on 1, the tooltip would begin at a negative x, so it is held at 0.
    EXPECT_EQ(ycGUIWidgetGetX(tip), 0);

    // Without a target: the bottom at y, raised to the tooltip's height.
    ycTooltipPlace(tip, 160, 5, nullptr);
    // A bottom at 5 would put the 15-pixel tooltip at y -10, so the bottom is lowered to 15 and
    // the top lands on 0.
    EXPECT_EQ(ycGUIWidgetGetY(tip), 0);
    ycTooltipPlace(tip, 160, 100, nullptr);
    EXPECT_EQ(ycGUIWidgetGetBottom(tip), 100);
}

TEST_F(LabelTest, TooltipWrapsAt200AndDrawsABorderedBox)
{
    ycGUIWidget_t *tip = ycTooltipCreate("a long tooltip text that runs well past two hundred pixels");
    ASSERT_NE(tip, nullptr);
    ycTooltip_t *d = (ycTooltip_t *)ycGUIWidgetGetData(tip, GUI_KIND_TOOLTIP);
    EXPECT_EQ(ycTextBlockGetLineCount(d->text), 2);
    EXPECT_LE(ycTextBlockGetWidest(d->text), 200);
    // The box follows the widest wrapped line and not the limit of 200, so wrapped text leaves no
    // empty band on the right.
    EXPECT_EQ(ycGUIWidgetGetWidth(tip), ycTextBlockGetWidest(d->text) + 8);
    EXPECT_EQ(ycGUIWidgetGetHeight(tip), 2 * 13 + 2);
    ycTooltipSetText(tip, nullptr);   // ignored
    EXPECT_EQ(ycTextBlockGetLineCount(d->text), 2);
    ycTooltipSetText(tip, "ok");
    EXPECT_EQ(ycGUIWidgetGetWidth(tip), 20);

    // Shown, it comes to the front of its layer and draws a black border around pale yellow.
    ycGUIWidget_t *later = probe(layer(GUI_LAYER_TOOLTIP), "later", 0, 0, 1, 1);
    ycGUIWidgetMoveTo(tip, 10, 10, 1);
    ycGUIWidgetShow(tip, 1);
    // Children count from 1, so the index equal to the child count is the front one. The probe was
    // added after the tooltip, which means that showing it must have moved it.
    EXPECT_EQ(ycGUIWidgetGetChild(layer(GUI_LAYER_TOOLTIP), ycGUIWidgetGetChildCount(layer(GUI_LAYER_TOOLTIP))), tip);
    EXPECT_NE(later, nullptr);
    renderFrame(0, 0, 255);
    EXPECT_EQ(framePixel(10, 10), BLACK);
    // The last pixel of the 20 x 15 box placed at (10, 10): 10 + 19 and 10 + 14.
    EXPECT_EQ(framePixel(29, 24), BLACK);
    EXPECT_EQ(framePixel(11, 11), YELLOW);
    EXPECT_EQ(framePixel(14, 12), YELLOW);   // the text's pen is (14, 11); its glyph box starts 2 lower
    EXPECT_EQ(framePixel(13, 13), YELLOW);
    EXPECT_EQ(framePixel(14, 13), BLACK);
    EXPECT_EQ(ycTooltipCreate(nullptr), nullptr);
}

class BudgetTest : public GuiTest {
protected:
    BudgetTest() { worldEngine = true; }
};

TEST_F(BudgetTest, ValueIsClampedAndTheThumbFollowsIt)
{
    const uint32_t FILL = 0xFF404040u, FRAME = 0xFF0000C0u, THUMB = 0xFF00C000u;
    dir.write("updates/budget.yif", ygaAtlas(64, 16, {{"budget_left_fill", 0, 0, 2, 8, FILL, 0},
                                                      {"budget_right_fill", 4, 0, 2, 8, FILL, 0},
                                                      {"budget_left", 8, 0, 2, 8, FRAME, 0},
                                                      {"budget_middle", 12, 0, 4, 6, FRAME, 0},
                                                      {"budget_right", 18, 0, 2, 8, FRAME, 0},
                                                      {"budget_thumb_left", 22, 0, 1, 8, THUMB, 0},
                                                      {"budget_thumb_middle", 26, 0, 4, 8, THUMB, 0},
                                                      {"budget_thumb_right", 32, 0, 1, 9, THUMB, 0}}));
    // The list repeats the atlas rectangles under the same names, and the two tables have to be
    // changed together. Its colours are left at 0, since the pixels come from the atlas.
    dir.write("budget.lst", ygaList({{"budget_left_fill", 0, 0, 2, 8, 0, 0},
                                      {"budget_right_fill", 4, 0, 2, 8, 0, 0},
                                      {"budget_left", 8, 0, 2, 8, 0, 0},
                                      {"budget_middle", 12, 0, 4, 6, 0, 0},
                                      {"budget_right", 18, 0, 2, 8, 0, 0},
                                      {"budget_thumb_left", 22, 0, 1, 8, 0, 0},
                                      {"budget_thumb_middle", 26, 0, 4, 8, 0, 0},
                                      {"budget_thumb_right", 32, 0, 1, 9, 0, 0}}));
    ycGUIImageBuildList("budget.bmp", "budget.lst");
    EXPECT_EQ(ycBudgetCreate(nullptr, "b", 0, 40), nullptr);
    ycGUIWidget_t *b = ycBudgetCreate(nullptr, "b", 100, 40);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ycGUIWidgetGetHeight(b), 9);   // the tallest top row
    ycGUIWidgetMoveTo(b, 10, 10, 1);
    ycGUIWidgetShow(b, 1);
    // Fill over 10..49, inner span 12..47.
    auto row = [&] {
        renderFrame();
        std::string out;
        for (int x = 9; x < 51; x++) {
            const uint32_t p = framePixel(x, 13);
            out += p == FILL ? 'f' : p == FRAME ? '=' : p == THUMB ? 'T' : p == BLACK ? '.' : '?';
        }
        return out;
    };
    ycBudgetSetValue(b, 500);
    EXPECT_EQ(ycBudgetGetValue(b), 100);
    EXPECT_EQ(row(), ".ff" + std::string(36, 'T') + "ff.");
    ycBudgetSetValue(b, 0);
    EXPECT_EQ(row(), ".ff" + std::string(36, '=') + "ff.");
    ycBudgetSetValue(b, 50);
    // Half of the 36-pixel inner span is 18.
    EXPECT_EQ(row(), ".ff" + std::string(18, 'T') + std::string(18, '=') + "ff.");
    ycGUIWidgetEnable(b, 0);
    // The value was last set to 50, yet a disabled bar shows no thumb, and the next check finds
    // that it takes no mouse hits either.
    EXPECT_EQ(row(), ".ff" + std::string(36, '=') + "ff.");
    EXPECT_EQ(ycGUIHitTest(layer(GUI_LAYER_CONTROLS), 20, 13), nullptr);
}

}  // namespace
