// Pictures, colour rectangles, static texts, containers and the compass: angles, hit tests of
// transparent and unclickable pictures, a text rectangle following its text, static text height
// fitting and alignment, container fitting, and compass drags with snapping through the shell's
// heading.
#include <string>
#include <vector>

#include "gui/yccompass.h"
#include "gui/yccontainer.h"
#include "gui/ycgraphic.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/gui/ycguiharness.h"

namespace {

class GraphicTest : public GuiTest {
protected:
    // Image records without texture: sizes only (nothing is drawn from them here).
    ycGUIImage_t image(int w, int h) { return ycGUIImage_t{nullptr, 0, 0, (uint16_t)w, (uint16_t)h, nullptr}; }
    ycGUIWidget_t *shown(ycGUIWidget_t *w, int x, int y)
    {
        EXPECT_NE(w, nullptr);
        ycGUIWidgetMoveTo(w, x, y, 1);
        ycGUIWidgetShow(w, 1);
        return w;
    }
};

TEST_F(GraphicTest, AngleKeepsItsSign)
{
    ycGUIImage_t img = image(20, 20);
    ycGUIWidget_t *p = ycGraphicCreate(nullptr, "p", &img, nullptr);
    ycGraphic_t *d = (ycGraphic_t *)ycGUIWidgetGetData(p, GUI_KIND_PICTURE);
    const int cases[][2] = {{370, 10}, {-30, -30}, {720, 0}, {-370, -10}, {359, 359}};
    for (auto &c : cases) {
        ycGraphicSetAngle(p, c[0]);
        EXPECT_EQ(d->angle, c[1]) << c[0];
    }
    EXPECT_EQ(ycGraphicCreate(nullptr, "none", nullptr, nullptr), nullptr);
    EXPECT_EQ(ycGraphicScaledCreate(nullptr, "s", 10, 0, d->group, nullptr), nullptr);   // height 0 needs a text
}

TEST_F(GraphicTest, TransparentAndUnclickablePicturesAreNeverHit)
{
    ycGUIWidget_t *below = probe(layer(GUI_LAYER_PICTURES), "below", 0, 0, 100, 100);
    ycGUIImage_t img = image(20, 20);
    ycGUIWidget_t *pic = shown(ycGraphicCreate(nullptr, "pic", &img, nullptr), 10, 10);
    ycGUIWidget_t *clear = shown(ycGraphicColorCreate(nullptr, "clear", 20, 20, 255, 0, 0, 0, nullptr), 40, 10);
    ycGUIWidget_t *solid = shown(ycGraphicColorCreate(nullptr, "solid", 20, 20, 255, 0, 0, 128, nullptr), 70, 10);
    ycGUIWidget_t *root = layer(GUI_LAYER_PICTURES);
    EXPECT_EQ(ycGUIHitTest(root, 15, 15), pic);
    EXPECT_EQ(ycGUIHitTest(root, 29, 29), pic);
    EXPECT_EQ(ycGUIHitTest(root, 30, 15), below);   // right edge excluded
    EXPECT_EQ(ycGUIHitTest(root, 75, 15), below);   // colour rectangles start unclickable
    ycGraphicSetClickable(clear, 1);
    ycGraphicSetClickable(solid, 1);
    EXPECT_EQ(ycGUIHitTest(root, 45, 15), below);   // alpha 0
    EXPECT_EQ(ycGUIHitTest(root, 75, 15), solid);
    ycGraphicSetClickable(pic, 0);
    EXPECT_EQ(ycGUIHitTest(root, 15, 15), below);
}

// What the GUI will cover outright: shown colour rectangles of alpha 255 only, in the drawn layers'
// shown subtrees; the rectangles then show their own colour over anything beneath.
TEST_F(GraphicTest, CoveredRectsAreTheShownOpaqueRectangles)
{
    ycGUIWidget_t *solid = shown(ycGraphicColorCreate(nullptr, "solid", 30, 20, 0, 0, 255, 255, nullptr), 10, 10);
    shown(ycGraphicColorCreate(nullptr, "faint", 30, 20, 0, 0, 0, 1, nullptr), 50, 10);
    ycGUIWidget_t *hidden = ycGraphicColorCreate(nullptr, "hidden", 30, 20, 0, 255, 0, 255, nullptr);
    ycGUIWidgetMoveTo(hidden, 90, 10, 1);
    // An opaque rectangle inside a hidden container is not drawn either.
    ycGUIWidget_t *box = probe(layer(GUI_LAYER_PICTURES), "box", 0, 100, 100, 50);
    ycGUIWidget_t *inner = ycGraphicColorCreate(box, "inner", 10, 10, 255, 0, 0, 255, nullptr);
    ycGUIWidgetMoveTo(inner, 5, 105, 1);
    ycGUIWidgetShow(inner, 1);
    ycGUIWidgetShow(box, 0);
    int rects[8][4];
    ASSERT_EQ(ycGUICoveredRects(rects, 8), 1);
    EXPECT_EQ(std::vector<int>(rects[0], rects[0] + 4), (std::vector<int>{10, 10, 40, 30}));
    for (int bg : {0, 255}) {
        renderFrame((uint8_t)bg, (uint8_t)bg, (uint8_t)bg);
        EXPECT_EQ(framePixel(10, 10), 0xFF0000FFu);
        EXPECT_EQ(framePixel(39, 29), 0xFF0000FFu);
    }
    ycGUIWidgetShow(box, 1);
    ycGUIWidgetShow(hidden, 1);
    ASSERT_EQ(ycGUICoveredRects(rects, 8), 3);
    EXPECT_EQ(rects[2][0], 5);   // drawing order: the pictures, then the container's child
    EXPECT_EQ(ycGUICoveredRects(rects, 2), 2);   // no more than asked for
    // Disabled, the picture draws its disabled colour: translucent, it covers nothing.
    ((ycGraphic_t *)ycGUIWidgetGetData(solid, GUI_KIND_PICTURE))->disabledColour[3] = 200;
    EXPECT_EQ(ycGUICoveredRects(rects, 8), 3);
    ycGUIWidgetEnable(solid, 0);
    ASSERT_EQ(ycGUICoveredRects(rects, 8), 2);
    EXPECT_EQ(rects[0][0], 90);
}

TEST_F(GraphicTest, TextRectangleOfHeightZeroFollowsItsText)
{
    // 100 wide: the text wraps at 76 (12 characters), two lines of 13.
    ycGUIWidget_t *c = shown(ycGraphicColorCreate(nullptr, "c", 100, 0, 0, 0, 80, 255, "aaaa bbbb cccc dddd"), 10, 10);
    ycGUIWidget_t *text = ycGraphicGetText(c);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ycGUIWidgetGetHeight(text), 26);
    EXPECT_EQ(ycGUIWidgetGetHeight(c), 36);
    ycGUITick(0.02);
    EXPECT_EQ(ycGUIWidgetGetHeight(c), 46);
    EXPECT_EQ(ycGUIWidgetGetWidth(c), 100);
    EXPECT_EQ(ycGUIWidgetGetY(text), 10 + 10);   // kept centred
    EXPECT_EQ(ycGUIWidgetGetX(text), 10 + 12);
    ycStaticTextSetText(text, "aaaa");
    ycGUITick(0.02);
    EXPECT_EQ(ycGUIWidgetGetHeight(c), 33);
    // A fixed height keeps the text at height - 10.
    ycGUIWidget_t *fixed =
        shown(ycGraphicColorCreate(nullptr, "f", 100, 40, 0, 0, 80, 255, "a b c d e f g h i j k l m n"), 10, 100);
    EXPECT_EQ(ycGUIWidgetGetHeight(ycGraphicGetText(fixed)), 30);
    ycGUITick(0.02);
    EXPECT_EQ(ycGUIWidgetGetHeight(fixed), 40);
}

TEST_F(GraphicTest, StaticTextFitsItsHeight)
{
    ycGUIWidget_t *three = ycStaticTextCreate(nullptr, "three", "a\nb\nc", 50, 0);
    EXPECT_EQ(ycGUIWidgetGetHeight(three), 39);
    ycStaticTextSetText(three, "a");
    EXPECT_EQ(ycGUIWidgetGetHeight(three), 13);
    // A narrower widget re-wraps.
    ycStaticTextSetText(three, "aaa bbb");
    ycGUIWidgetSetSize(three, 30, 13);
    EXPECT_EQ(ycGUIWidgetGetHeight(three), 26);

    ycGUIWidget_t *tall = ycStaticTextCreate(nullptr, "tall", "one", 50, 100);
    EXPECT_EQ(ycGUIWidgetGetHeight(tall), 100);

    std::string many;
    for (int i = 0; i < 200; i++)
        many += "x\n";
    ycGUIWidget_t *capped = ycStaticTextCreate(nullptr, "capped", many.c_str(), 50, 0);   // 201 lines
    EXPECT_EQ(ycGUIWidgetGetHeight(capped), 2000);
    ycStaticTextSetMaxHeight(capped, 3000);
    EXPECT_EQ(ycGUIWidgetGetHeight(capped), 201 * 13);
    ycStaticTextSetMaxHeight(capped, 100);
    EXPECT_EQ(ycGUIWidgetGetHeight(capped), 100);
    ycStaticTextSetMinHeight(tall, 150);
    EXPECT_EQ(ycGUIWidgetGetHeight(tall), 150);
    EXPECT_EQ(ycStaticTextCreate(nullptr, "bad", "x", 0, 10), nullptr);
}

TEST_F(GraphicTest, StaticTextAlignsItsLines)
{
    ycGUIWidget_t *t = shown(ycStaticTextCreate(nullptr, "t", "ab", 60, 100), 10, 10);
    ycStaticTextSetColor(t, 255, 255, 255, 255);
    struct {
        uint32_t x, y;
        int penX, penY;
    } cases[] = {
        {GUI_ALIGN_LEFT, GUI_ALIGN_TOP, 10, 10},
        {GUI_ALIGN_CENTER, GUI_ALIGN_CENTER, 10 + 24, 10 + 43},
        {GUI_ALIGN_RIGHT, GUI_ALIGN_BOTTOM, 10 + 48, 10 + 87},
    };
    for (auto &c : cases) {
        ycStaticTextSetAlignX(t, c.x);
        ycStaticTextSetAlignY(t, c.y);
        renderFrame();
        // The first glyph box: columns pen..pen+4, rows pen+2..pen+9.
        EXPECT_EQ(framePixel(c.penX, c.penY + 2), 0xFFFFFFFFu) << c.x;
        EXPECT_EQ(framePixel(c.penX - 1, c.penY + 2), 0xFF000000u) << c.x;
        EXPECT_EQ(framePixel(c.penX, c.penY + 1), 0xFF000000u) << c.x;
    }
    ycGUIWidgetEnable(t, 0);
    renderFrame();
    EXPECT_EQ(framePixel(10 + 48, 10 + 89), 0xFF808080u);
}

TEST_F(GraphicTest, ContainerFitsItsChildren)
{
    ycGUIWidget_t *box = ycContainerCreate(nullptr, "box");
    ASSERT_NE(box, nullptr);
    ycGUIWidgetMoveTo(box, 50, 50, 0);
    ycGUIWidgetResizeQuiet(box, 30, 30);
    ycContainerFit(box);
    EXPECT_EQ(ycGUIWidgetGetX(box), 0);
    EXPECT_EQ(ycGUIWidgetGetY(box), 0);
    EXPECT_EQ(ycGUIWidgetGetWidth(box), 0);
    EXPECT_EQ(ycGUIWidgetGetHeight(box), 0);

    ycGUIWidget_t *a = probe(box, "a", 0, 0, 20, 10);
    ycGUIWidget_t *b = probe(box, "b", 0, 0, 20, 10);
    ycGUIPlaceOffset(a, 10, 20, 0);
    ycGUIPlaceOffset(b, 50, 5, 0);
    ycContainerFit(box);
    EXPECT_EQ(ycGUIWidgetGetX(box), 10);
    EXPECT_EQ(ycGUIWidgetGetY(box), 5);
    EXPECT_EQ(ycGUIWidgetGetWidth(box), 60);
    EXPECT_EQ(ycGUIWidgetGetHeight(box), 25);
    ycGUIWidgetMoveTo(box, 110, 105, 1);   // the children move along
    EXPECT_EQ(ycGUIWidgetGetX(a), 110);
    EXPECT_EQ(ycGUIWidgetGetY(b), 105);
}

TEST_F(GraphicTest, CompassDragTurnsAndSnapsTheHeading)
{
    ycGUIImage_t e = image(90, 10), s = image(90, 10), w = image(90, 10), n = image(90, 10);
    ycGUIWidget_t *c = shown(ycCompassCreate(nullptr, "compass", &e, &s, &w, &n, 200), 100, 100);
    EXPECT_EQ(ycGUIWidgetGetHeight(c), 10);
    struct {
        float start;
        int dx;
        int heading;
    } cases[] = {
        {43, 2, 45},      // within 5 of 45
        {350, 7, 0},      // 357 snaps to 0
        {10, -20, 350},   // wraps below 0
        {100, 3, 103},
        {43, -100, 303},  // the drag goes on outside the widget
    };
    for (auto &k : cases) {
        RecordingShell::heading = k.start;
        ycGUIMouseMove(150, 105);
        ycGUIMouseDown(1, 150, 105);
        ycGUIMouseMove(150 + k.dx, 105);
        EXPECT_EQ((int)(RecordingShell::heading + 0.5f), k.heading) << k.start << " " << k.dx;
        ycGUIMouseUp(1, 150 + k.dx, 105);
        const float after = RecordingShell::heading;
        ycGUIMouseMove(160, 105);   // no drag any more
        EXPECT_EQ(RecordingShell::heading, after);
    }
    // Both edges belong to an interactive compass; a fixed one is never hit.
    EXPECT_EQ(ycGUIHitTest(layer(GUI_LAYER_CONTROLS), 300, 110), c);
    ycCompassSetInteractive(c, 0);
    EXPECT_EQ(ycGUIHitTest(layer(GUI_LAYER_CONTROLS), 150, 105), nullptr);
    RecordingShell::heading = 43;
    ycGUIMouseDown(1, 150, 105);
    ycGUIMouseMove(152, 105);
    ycGUIMouseUp(1, 152, 105);
    EXPECT_EQ(RecordingShell::heading, 43);
}

class CompassDrawTest : public GuiTest {
protected:
    CompassDrawTest() { worldEngine = true; }
};

TEST_F(CompassDrawTest, StripScrollsWithTheHeading)
{
    const uint32_t E = 0xFFFF0000u, S = 0xFF00FF00u, W = 0xFF0000FFu, N = 0xFFFFFF00u;
    const std::vector<ygaPiece_t> pieces = {{"east", 0, 0, 90, 8, E, 0},
                                            {"south", 92, 0, 90, 8, S, 0},
                                            {"west", 184, 0, 90, 8, W, 0},
                                            {"north", 276, 0, 90, 8, N, 0}};
    dir.write("updates/compass.yif", ygaAtlas(512, 16, pieces));
    dir.write("compass.lst", ygaList(pieces));
    ycGUIImageBuildList("compass.bmp", "compass.lst");
    auto f = ycGUIImageFind;
    ycGUIWidget_t *c = ycCompassCreate(nullptr, "compass", f("east"), f("south"), f("west"), f("north"), 200);
    ASSERT_NE(c, nullptr);
    ycGUIWidgetMoveTo(c, 100, 100, 1);
    ycGUIWidgetShow(c, 1);
    // One pixel per degree; the strip starts with east at centre - (360 - heading) and repeats
    // every 360 pixels, clipped to 100..299.
    struct {
        float heading;
        std::string colours;   // at x = 105, 150, 195, 205, 250, 295
    } cases[] = {
        {0, "WNNEES"},      // east at -160: W 20..109, N 110..199, E 200..289, S 290..
        {90, "SWWNNE"},     // east at -70: S 20..109, W 110..199, N 200..289, E 290..
        {-270, "SWWNNE"},   // brought into [0, 360)
        {300, "NEEESS"},    // east at 140, stepped left to west at -40: N 50..139, E 140..229, S 230..
    };
    auto letter = [&](uint32_t p) { return p == E ? 'E' : p == S ? 'S' : p == W ? 'W' : p == N ? 'N' : '?'; };
    for (auto &k : cases) {
        RecordingShell::heading = k.heading;
        renderFrame();
        std::string got;
        for (int x : {105, 150, 195, 205, 250, 295})
            got += letter(framePixel(x, 104));
        EXPECT_EQ(got, k.colours) << k.heading;
        EXPECT_EQ(framePixel(99, 104), 0xFF000000u);   // clipped to the widget
        EXPECT_EQ(framePixel(300, 104), 0xFF000000u);
    }
    // Disabled without disabled images: nothing; with them, the disabled set.
    ycGUIWidgetEnable(c, 0);
    renderFrame();
    EXPECT_EQ(framePixel(150, 104), 0xFF000000u);
    ycCompassSetDisabledImages(c, f("north"), f("north"), f("north"), nullptr);   // not all four: ignored
    renderFrame();
    EXPECT_EQ(framePixel(150, 104), 0xFF000000u);
    ycCompassSetDisabledImages(c, f("north"), f("north"), f("north"), f("north"));
    renderFrame();
    EXPECT_EQ(framePixel(150, 104), N);
}

}  // namespace
