// Placement: the sixteen presets inside and outside a reference, alignment beside a reference,
// percent offsets, a zero-size parent, pin thresholds and re-placing on resize.
#include <string>
#include <vector>

#include "gui/ycguiplace.h"
#include "tests/gui/ycguiharness.h"

using Journal = std::vector<std::string>;

namespace {

class PlaceTest : public GuiTest {
protected:
    // A 40 x 20 reference at (100, 100) and a 10 x 6 widget, both in the controls layer.
    ycGUIWidget_t *ref = nullptr, *w = nullptr;
    void SetUp() override
    {
        GuiTest::SetUp();
        ref = probe(nullptr, "ref", 100, 100, 40, 20);
        w = probe(nullptr, "w", 0, 0, 10, 6);
    }
};

TEST_F(PlaceTest, PresetsOutsideAndInside)
{
    // {x, y} outside, then inside, for presets 0..15 with their default offsets.
    const int want[16][4] = {
        {115, 89, 115, 105}, {130, 89, 130, 105}, {152, 89, 118, 105}, {152, 100, 118, 100},
        {152, 107, 118, 107}, {152, 114, 118, 114}, {152, 125, 118, 109}, {130, 125, 130, 109},
        {115, 125, 115, 109}, {100, 125, 100, 109}, {78, 125, 112, 109}, {78, 114, 112, 114},
        {78, 107, 112, 107},  {78, 100, 112, 100},  {78, 89, 112, 105},   {100, 89, 100, 105},
    };
    for (int preset = 0; preset < 16; preset++)
        for (int outside : {1, 0}) {
            ycGUIPlace(w, ref, outside, preset, 1);
            ycGUIPlaceUpdate(w);
            const int *xy = want[preset] + (outside ? 0 : 2);
            EXPECT_EQ(ycGUIWidgetGetX(w), xy[0]) << "preset " << preset << (outside ? " outside" : " inside");
            EXPECT_EQ(ycGUIWidgetGetY(w), xy[1]) << "preset " << preset << (outside ? " outside" : " inside");
        }
    // Without default offsets the offsets are kept; a preset out of range keeps the alignments.
    ycGUIPlace(w, ref, 1, GUI_PLACE_BELOW, 0);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetY(w), 125);
    ycGUIPlace(w, ref, 1, 16, 1);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 115);
    EXPECT_EQ(ycGUIWidgetGetY(w), 120);
}

TEST_F(PlaceTest, UpdateMovesOnlyWhenOffTargetAndCarriesTheSubtree)
{
    ycGUIWidget_t *child = probe(w, "child", 2, 2, 2, 2);
    ycGUIPlaceUpdate(w);   // the default placement: already on the parent's top-left corner
    clearJournal();
    ycGUIPlaceUpdate(w);
    EXPECT_TRUE(guiJournal().empty());
    ycGUIPlace(w, ref, 1, GUI_PLACE_BELOW, 1);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(guiJournalFor("w h"), (Journal{"w h MOVE{115,125}"}));
    EXPECT_EQ(ycGUIWidgetGetX(child), 117);
    clearJournal();
    ycGUIPlaceUpdate(w);
    EXPECT_TRUE(guiJournal().empty());
    // Moving the reference does not re-place the widgets placed against it.
    ycGUIWidgetMoveTo(ref, 0, 0, 1);
    EXPECT_EQ(ycGUIWidgetGetX(w), 115);
    ycGUIPlaceReset(w);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 0);
}

TEST_F(PlaceTest, AlignInsideTheParentAndBesideAReference)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 20, 30, 200, 100);
    ycGUIWidgetAddChild(panel, w);
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_RIGHT, GUI_ALIGN_BOTTOM);
    ycGUIPlaceOffset(w, -10, -10, 0);
    for (int size : {120, 150}) {
        ycGUIWidgetSetSize(panel, 2 * size, size);   // re-places w
        EXPECT_EQ(ycGUIWidgetGetRight(w), ycGUIWidgetGetRight(panel) - 10) << size;
        EXPECT_EQ(ycGUIWidgetGetBottom(w), ycGUIWidgetGetBottom(panel) - 10) << size;
    }
    // Beside a reference: right of it, centred, flush; the offsets are kept.
    ycGUIPlaceOffset(w, 0, 0, 0);
    ycGUIPlaceAlign(w, ref, GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 140);
    EXPECT_EQ(ycGUIWidgetGetY(w), 107);
    ycGUIPlaceAlign(w, ref, GUI_ALIGN_LEFT, GUI_ALIGN_BOTTOM);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetRight(w), 100);
    EXPECT_EQ(ycGUIWidgetGetY(w), 120);
    // Anchor alone changes which point of the widget is placed.
    ycGUIPlaceAnchor(w, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 100);
}

TEST_F(PlaceTest, PercentOffsets)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 10, 20, 110, 60);
    ycGUIWidgetAddChild(panel, w);
    ycGUIWidgetResizeQuiet(w, 10, 20);
    ycGUIPlaceOffset(w, 50, 50, GUI_PLACE_XPERCENT | GUI_PLACE_YPERCENT);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetCenterX(w), ycGUIWidgetGetCenterX(panel));
    EXPECT_EQ(ycGUIWidgetGetCenterY(w), ycGUIWidgetGetCenterY(panel));
    ycGUIPlaceOffset(w, 100, 0, GUI_PLACE_XPERCENT);   // 100 %: right edges meet
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetRight(w), ycGUIWidgetGetRight(panel));
    EXPECT_EQ(ycGUIWidgetGetY(w), 20);

    // Against a reference widget the base is the reference's size; -50 % of 101 is -50.
    ycGUIWidgetResizeQuiet(ref, 101, 20);
    ycGUIPlaceAlign(w, ref, GUI_ALIGN_RIGHT, GUI_ALIGN_TOP);   // w's left on ref's right
    ycGUIPlaceOffset(w, -50, 0, GUI_PLACE_XPERCENT);
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 201 - 50);
}

TEST_F(PlaceTest, ZeroSizeParent)
{
    ycGUIWidget_t *empty = probe(nullptr, "empty", 30, 40, 0, 0);
    ycGUIWidgetAddChild(empty, w);
    ycGUIPlace(w, nullptr, 0, GUI_PLACE_BELOW, 1);   // bottom-centre 5 pixels above the parent's
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 25);
    EXPECT_EQ(ycGUIWidgetGetY(w), 29);
    ycGUIPlaceReset(w);
    ycGUIPlaceOffset(w, 50, 0, GUI_PLACE_XPERCENT);   // half of (0 - 10)
    ycGUIPlaceUpdate(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 25);
}

TEST_F(PlaceTest, PinAnchorsToTheNearerEdge)
{
    struct Case {
        int left, right;   // distances from the parent's edges (parent 0..width), widget 20 wide
        uint32_t align;
        int dx;
    } cases[] = {
        {10, 500, GUI_ALIGN_LEFT, 10},   {300, 320, GUI_ALIGN_CENTER, -10}, {500, 10, GUI_ALIGN_RIGHT, -10},
        {100, 200, GUI_ALIGN_LEFT, 100}, {200, 100, GUI_ALIGN_RIGHT, -100}, {-5, 40, GUI_ALIGN_LEFT, -5},
    };
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 0, 100);
    ycGUIWidgetAddChild(panel, w);
    for (const Case &c : cases) {
        ycGUIWidgetResizeQuiet(panel, c.left + 20 + c.right, 100);
        ycGUIWidgetResizeQuiet(w, 20, 10);
        ycGUIWidgetMoveTo(w, c.left, 10, 1);
        ycGUIPlaceOffset(w, 1, 1, GUI_PLACE_XPERCENT);
        ycGUIWidgetPin(w);
        const ycGUIPlacement_t *p = ycGUIWidgetGetPlacement(w);
        EXPECT_EQ(p->xAlign, c.align) << c.left << "/" << c.right;
        EXPECT_EQ(p->refXAlign, c.align) << c.left << "/" << c.right;
        EXPECT_EQ(p->dx, c.dx) << c.left << "/" << c.right;
        EXPECT_EQ(p->flags, 0);
        EXPECT_EQ(p->ref, nullptr);
        EXPECT_EQ(p->yAlign, (uint32_t)GUI_ALIGN_LEFT);   // 10 from the top, 80 from the bottom
        EXPECT_EQ(p->dy, 10);
        // Pinned, the widget stays where it is.
        clearJournal();
        ycGUIPlaceUpdate(w);
        EXPECT_TRUE(guiJournalFor("w h MOVE").empty());
    }
    // Anchored right, a wider parent keeps the distance to the right edge.
    ycGUIWidgetResizeQuiet(panel, 530, 100);
    ycGUIWidgetMoveTo(w, 500, 10, 1);
    ycGUIWidgetPin(w);
    ycGUIWidgetSetSize(panel, 600, 100);
    EXPECT_EQ(ycGUIWidgetGetRight(w), 590);
}

TEST_F(PlaceTest, AResizeReplacesTheChildrenOnly)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 50, 50, 100, 100);
    ycGUIWidgetAddChild(panel, w);
    ycGUIPlace(w, nullptr, 0, GUI_PLACE_BELOW_RIGHT, 0);   // bottom-right on the panel's
    ycGUIPlaceAlign(panel, nullptr, GUI_ALIGN_CENTER, GUI_ALIGN_CENTER);   // would move the panel
    clearJournal();
    ycGUIWidgetSetSize(panel, 120, 80);
    EXPECT_EQ(ycGUIWidgetGetX(panel), 50);
    EXPECT_EQ(ycGUIWidgetGetRight(w), 170);
    EXPECT_EQ(ycGUIWidgetGetBottom(w), 130);
    EXPECT_TRUE(guiJournalFor("panel h MOVE").empty());
}

TEST_F(PlaceTest, MissingWidgetOrPlacementDoesNothing)
{
    ycGUIPlace(nullptr, ref, 1, 0, 1);
    ycGUIPlaceUpdate(nullptr);
    ycGUIWidgetPin(nullptr);
    ycGUIPlacementFree(w->placement);
    w->placement = nullptr;   // as after a failed allocation
    ycGUIPlace(w, ref, 1, GUI_PLACE_BELOW, 1);
    ycGUIPlaceUpdate(w);
    ycGUIWidgetPin(w);
    EXPECT_EQ(ycGUIWidgetGetX(w), 0);
    // The root has no parent and no reference: nothing happens.
    ycGUIPlaceUpdate(ycGUIWidgetGetRoot());
    EXPECT_EQ(ycGUIWidgetGetX(ycGUIWidgetGetRoot()), 0);
}

}  // namespace
