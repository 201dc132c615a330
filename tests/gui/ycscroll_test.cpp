// Scroll info on a probe host 100 x 100 at the origin with the generated skin: the bar spans
// x 90..100, the up arrow y 0..9, the down arrow y 91..100 and the track y 10..90 (80 long). The
// clamp, paging, the auto-repeat schedule with the pointer leaving the part, the thumb drag and its
// snap back, a track too short for a thumb, and right clicks.
#include "gui/ycscroll.h"
#include "tests/gui/yclistskin.h"

namespace {

class ScrollTest : public GuiTest {
protected:
    ScrollTest() { worldEngine = true; }
    ycScrollInfo_t *s = nullptr;
    ycGUIWidget_t *host = nullptr;
    void SetUp() override
    {
        GuiTest::SetUp();
        guiLoadListSkin(dir);
        s = ycScrollCreate();
        ASSERT_NE(s, nullptr);
        host = probe(nullptr, "host", 0, 0, 100, 100);
    }
    void TearDown() override
    {
        free(s);
        GuiTest::TearDown();
    }
    void rows(int count, int visible, int first = 0)
    {
        ycScrollSetCount(s, (uint16_t)count);
        ycScrollSetVisible(s, (uint16_t)visible);
        ycScrollSetFirst(s, (uint16_t)first);
    }
    int mouse(uint32_t button, int x, int y, uint32_t down, uint32_t inside = 1)
    {
        ycGUIMouseEvent_t m = {down, inside, button, x, y};
        return ycScrollHandle(s, host, GUI_MSG_MOUSE, &m, nullptr);
    }
    int hover(int x, int y)
    {
        ycGUIHoverMsg_t h = {1, x, y};
        return ycScrollHandle(s, host, GUI_MSG_HOVER, &h, nullptr);
    }
    int tick(double seconds) { return ycScrollHandle(s, host, GUI_MSG_TICK, &seconds, nullptr); }
};

TEST_F(ScrollTest, SkinMetrics) { EXPECT_EQ(ycScrollGetWidth(), 10); }

TEST_F(ScrollTest, ClampKeepsTheLastPageAndAShortListHidesTheBar)
{
    rows(10, 5, 5);
    EXPECT_EQ(ycScrollGetFirst(s), 5);
    ycScrollSetFirst(s, 6);
    EXPECT_EQ(ycScrollGetFirst(s), 5);
    EXPECT_EQ(ycScrollHitTest(s, host, 95, 50), GUI_SCROLL_THUMB);
    ycScrollSetCount(s, 3);
    EXPECT_EQ(ycScrollGetFirst(s), 0);
    EXPECT_EQ(ycScrollHitTest(s, host, 95, 5), GUI_SCROLL_NONE);
    EXPECT_EQ(ycScrollHitTest(s, host, 95, 50), GUI_SCROLL_NONE);
    EXPECT_EQ(ycScrollGetCount(nullptr), 0);
    ycScrollSetFirst(nullptr, 3);   // no crash
}

TEST_F(ScrollTest, PagingKeepsOneRowOfOverlap)
{
    struct {
        int count, visible, first, y, expectFirst;
    } cases[] = {
        {20, 5, 0, 60, 4},   // thumb 10..30: below it pages down by visible - 1
        {20, 5, 4, 15, 0},   // thumb 26..46: above it pages back
        {20, 1, 0, 60, 1},   // one visible row pages by one
        {20, 1, 5, 11, 4},
        {20, 5, 0, 95, 1},   // arrows step by one
        {20, 5, 0, 5, 0},    // never below 0
    };
    for (const auto &c : cases) {
        rows(c.count, c.visible, c.first);
        uint16_t out = 999;
        ycGUIMouseEvent_t m = {1, 1, 1, 95, c.y};
        EXPECT_EQ(ycScrollHandle(s, host, GUI_MSG_MOUSE, &m, &out), 1);
        EXPECT_EQ(out, c.expectFirst) << c.count << "/" << c.visible << "/" << c.first << " at " << c.y;
        mouse(1, 95, c.y, 0);
    }
}

TEST_F(ScrollTest, HeldArrowRepeatsAfterHalfASecondThenEveryFifthAndPausesOffThePart)
{
    rows(50, 5);
    EXPECT_EQ(mouse(1, 95, 95, 1), 1);   // press: one step
    EXPECT_EQ(ycScrollGetFirst(s), 1);
    EXPECT_EQ(tick(0.375), 0);
    EXPECT_EQ(tick(0.125), 1);           // 0.5 s
    EXPECT_EQ(ycScrollGetFirst(s), 2);
    EXPECT_EQ(tick(0.125), 0);
    EXPECT_EQ(tick(0.0625), 0);          // 0.6875 s
    EXPECT_EQ(tick(0.015625), 1);        // 0.703125 s
    EXPECT_EQ(ycScrollGetFirst(s), 3);

    hover(50, 95);                       // off the bar, button still down
    EXPECT_EQ(tick(1.0), 0);
    EXPECT_EQ(ycScrollGetFirst(s), 3);
    hover(95, 96);                       // back on the arrow: the held time runs on
    EXPECT_EQ(tick(0.125), 0);
    EXPECT_EQ(tick(0.125), 1);
    EXPECT_EQ(ycScrollGetFirst(s), 4);
    mouse(1, 95, 96, 0);
    EXPECT_EQ(tick(1.0), 0);
    EXPECT_EQ(s->pressedPart, GUI_SCROLL_NONE);
}

TEST_F(ScrollTest, ThumbDragFollowsAndSnapsBackWhenDraggedFarAway)
{
    rows(20, 5);                         // thumb 10..30
    EXPECT_EQ(mouse(1, 95, 15, 1), 0);   // grab 5 pixels into the thumb
    EXPECT_EQ(s->grabOffset, 5);
    EXPECT_EQ(hover(95, 50), 1);         // 35 pixels down: 20 * 35 / 80 rows
    EXPECT_EQ(ycScrollGetFirst(s), 8);
    EXPECT_EQ(hover(69, 50), 1);         // beyond 20 pixels left of the bar
    EXPECT_EQ(ycScrollGetFirst(s), 0);
    EXPECT_EQ(s->hoverPart, GUI_SCROLL_NONE);
    EXPECT_EQ(hover(71, 50), 1);         // back within the zone: the drag resumes
    EXPECT_EQ(ycScrollGetFirst(s), 8);
    EXPECT_EQ(hover(95, 500), 1);        // far below: back again
    EXPECT_EQ(ycScrollGetFirst(s), 0);
}

TEST_F(ScrollTest, TrackNoLongerThanTheMinimumThumbIsAllThumb)
{
    ycGUIWidgetResizeQuiet(host, 100, 28);   // track 10..18, 8 long = minimum thumb
    rows(40, 5, 20);
    int offset = -1, length = -1;
    ycScrollThumbGeometry(s, 8, &offset, &length);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 8);
    for (int y : {10, 14, 17})
        EXPECT_EQ(ycScrollHitTest(s, host, 95, y), GUI_SCROLL_THUMB) << y;
    ycScrollThumbGeometry(s, 80, &offset, &length);   // a longer track: minimum length, placed by first
    EXPECT_EQ(length, 10);
    EXPECT_EQ(offset, 70 * 20 / 35);
}

TEST_F(ScrollTest, RightClicksDoNothing)
{
    rows(20, 5, 3);
    EXPECT_EQ(mouse(2, 95, 95, 1), 0);
    EXPECT_EQ(mouse(2, 95, 60, 1), 0);
    EXPECT_EQ(tick(1.0), 0);
    EXPECT_EQ(ycScrollGetFirst(s), 3);
    EXPECT_EQ(s->pressedPart, GUI_SCROLL_NONE);
}

}  // namespace
