// Span buffer: carving gaps case by case, full and far-off polygons, abutting polygons, rectangle
// tests, block reuse across resets and refused sizes.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/y3dspan.h"

namespace {

// Builds a rectangle as a four-corner polygon, in order around its outline. The right and bottom
// edges are exclusive for whole numbers: box(10, 3, 20, 4) covers pixel columns 10..19 of pixel
// row 3.
std::vector<Y3DTLVERTEX> box(float x0, float y0, float x1, float y1)
{
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<Y3DTLVERTEX> v;
    for (auto &p : xy)
        v.push_back(Y3DTLVERTEX{p[0], p[1], 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 0});
    return v;
}

// The gaps of a buffer row as "first-last" (guard columns).
std::string gaps(const Y3DSPANBUFFER *b, int row)
{
    // Walks the row's list in link order, so a comparison also checks that the gaps stay sorted
    // and separate. An empty string means the row is fully covered. Columns are guard columns,
    // pixel column plus 4, and rows are buffer rows, pixel row plus 2.
    std::string s;
    for (const Y3DSPANGAP *g = b->rows[row]; g; g = g->next)
        s += (s.empty() ? "" : " ") + std::to_string(g->first) + "-" + std::to_string(g->last);
    return s;
}

// Gives each test a fresh buffer of 40 x 8 pixels with one whole-width gap per row. add() carves
// the polygon out of the gaps and returns 1 if some of it was still visible; test() gives the same
// answer but leaves the gaps alone.
class SpanTest : public ::testing::Test {
protected:
    Y3DSPANBUFFER *b = nullptr;
    void SetUp() override
    {
        b = Y3D_SpanBufferCreate();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(Y3D_SpanBufferReset(b, 40, 8), 1);   // gaps 4-43 on rows 2..9
    }
    void TearDown() override { Y3D_SpanBufferFree(b); }
    int add(const std::vector<Y3DTLVERTEX> &v) { return Y3D_SpanBufferAddPolygon(b, (int)v.size(), v.data()); }
    int test(const std::vector<Y3DTLVERTEX> &v) { return Y3D_SpanBufferTestPolygon(b, (int)v.size(), v.data()); }
    // Pixel columns [x0, x1) of pixel row 3 (buffer row 5).
    int carve(float x0, float x1) { return add(box(x0, 3, x1, 4)); }
};

TEST_F(SpanTest, CarvingARowCaseByCase)
{
    // Pixels 10..19 are guard columns 14..23, so 4-43 falls into 4-13 and 24-43. The rows above
    // and below must stay whole, which shows that a polygon one pixel high touches one row only.
    EXPECT_EQ(carve(10, 20), 1);   // pixel columns 10..19 split the whole-row gap
    EXPECT_EQ(gaps(b, 5), "4-13 24-43");
    EXPECT_EQ(gaps(b, 4), "4-43");
    EXPECT_EQ(gaps(b, 6), "4-43");

    // From gaps 4-8, 14-23, 29-43 (pixels 0..4, 10..19, 25..39 free).
    const struct {
        const char *name;
        float x0, x1;
        int visible;
        const char *after;
    } cases[] = {
        {"a whole gap goes to the free list", 10, 20, 1, "4-8 29-43"},
        {"the end of a gap", 15, 23, 1, "4-8 14-18 29-43"},
        {"the start of a gap", 22, 28, 1, "4-8 14-23 32-43"},
        {"across three gaps", 2, 31, 1, "4-5 35-43"},
        {"between two gaps", 6, 9, 0, "4-8 14-23 29-43"},
        {"inside a gap: split", 12, 15, 1, "4-8 14-15 19-23 29-43"},
        {"touching a gap by one column", 20, 26, 1, "4-8 14-23 30-43"},
        {"past the right edge", 38, 1e6f, 1, "4-8 14-23 29-41"},
        {"past the left edge", -1e6f, 1, 1, "5-8 14-23 29-43"},
        {"within one pixel column", 12.2f, 12.8f, 0, "4-8 14-23 29-43"},
    };
    // Each case starts from a reset, because carving changes the list. Pixels 5..9 and 20..24 go
    // first, which are guard columns 9..13 and 24..28 and leave the three gaps. As an example,
    // carving 2 to 31 then takes guard columns 6..34: the first gap shrinks to 4-5, the middle one
    // vanishes and the last starts at 35.
    for (const auto &k : cases) {
        ASSERT_EQ(Y3D_SpanBufferReset(b, 40, 8), 1);
        carve(5, 10);
        carve(20, 25);
        ASSERT_EQ(gaps(b, 5), "4-8 14-23 29-43");
        EXPECT_EQ(carve(k.x0, k.x1), k.visible) << k.name;
        EXPECT_EQ(gaps(b, 5), k.after) << k.name;
    }
}

// Coordinates far outside the screen, even infinite ones, have to be cut to the screen without
// overflowing or missing a row. The far triangle also covers everything: at x = 0 it spans about
// -5 million to 5 million in y.
TEST_F(SpanTest, FullScreenPolygonLeavesNoGaps)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char *name;
        std::vector<Y3DTLVERTEX> v;
    } screens[] = {
        {"exact screen", box(0, 0, 40, 8)},
        {"a million pixels past every edge", box(-1e6f, -1e6f, 1e6f, 1e6f)},
        {"infinite corners", box(-inf, -inf, inf, inf)},
        {"a triangle with far vertices", {{-1e7f, -1e7f, 0.5f, 1, 0, 0, 0, 0},
                                          {1e7f, 0, 0.5f, 1, 0, 0, 0, 0},
                                          {-1e7f, 1e7f, 0.5f, 1, 0, 0, 0, 0}}},
    };
    // Unlike polygon edges, the right and bottom of a test rectangle are inclusive, so 39 and 7
    // name the last pixel column and row.
    const float whole[4] = {0, 0, 39, 7};
    for (const auto &s : screens) {
        ASSERT_EQ(Y3D_SpanBufferReset(b, 40, 8), 1);
        // The test comes before the add on purpose: the add can still return 1 only if testing
        // carved nothing.
        EXPECT_EQ(test(s.v), 1) << s.name;
        EXPECT_EQ(add(s.v), 1) << s.name;
        // Twelve rows are the 8 screen rows plus two guard rows on either side, and the guard rows
        // hold no gaps at any time here.
        for (int row = 0; row < 12; row++)
            EXPECT_EQ(b->rows[row], nullptr) << s.name << " row " << row;
        EXPECT_EQ(add(s.v), 0) << s.name;
        EXPECT_EQ(test(box(3, 2, 9, 5)), 0) << s.name;
        EXPECT_EQ(Y3D_SpanBufferTestRect(b, whole), 0) << s.name;
    }
}

// Polygons that miss the screen report 0 and carve nothing. One with a position that is not a
// number reports 1, so it would still be drawn, but it carves nothing either and so cannot hide
// what comes later. Since no case alters the gaps, they can share one buffer without a reset.
TEST_F(SpanTest, PolygonsOffTheScreenOrUnreadable)
{
    const struct {
        const char *name;
        std::vector<Y3DTLVERTEX> v;
        int visible;
    } cases[] = {
        {"wholly right", box(1e6f, 0, 2e6f, 5), 0},
        {"wholly above", box(0, -1e6f, 5, -3), 0},
        {"wholly below", box(0, 10, 5, 1e7f), 0},
        {"within the guard band", box(-4, 0, 0, 8), 0},
        {"position not a number", box(0, 0, std::nanf(""), 5), 1},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(add(k.v), k.visible) << k.name;
        for (int row = 2; row < 10; row++)
            EXPECT_EQ(gaps(b, row), "4-43") << k.name;
    }
}

// Both triangles share the edge a[1]-a[2]. If rounding left a column open along it, or the two
// disagreed on who owns it, the quad over both would still test visible. The second triangle goes
// in through the Y3DTLVERTEX2 calls, which must carve the same columns as the plain vertex calls.
TEST_F(SpanTest, AbuttingPolygonsHideTheirUnion)
{
    // Two triangles of a quad with fractional corners, then the quad itself.
    std::vector<Y3DTLVERTEX> a = {{1.3f, 0.6f, 0.5f, 1, 0, 0, 0, 0}, {33.7f, 1.2f, 0.5f, 1, 0, 0, 0, 0},
                                  {2.1f, 7.4f, 0.5f, 1, 0, 0, 0, 0}};
    std::vector<Y3DTLVERTEX> c = {a[1], {32.9f, 6.8f, 0.5f, 1, 0, 0, 0, 0}, a[2]};
    std::vector<Y3DTLVERTEX> quad = {a[0], a[1], c[1], a[2]};
    EXPECT_EQ(add(a), 1);
    EXPECT_EQ(test(c), 1);
    Y3DTLVERTEX2 c2[3];
    for (int i = 0; i < 3; i++)
        c2[i] = Y3DTLVERTEX2{c[i].x, c[i].y, 0.5f, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Y3D_SpanBufferAddPolygon2(b, 3, c2), 1);
    EXPECT_EQ(Y3D_SpanBufferTestPolygon2(b, 3, c2), 0);
    EXPECT_EQ(test(quad), 0);
    EXPECT_EQ(add(quad), 0);
    EXPECT_EQ(test(box(0, 0, 40, 8)), 1);   // the corners around the quad stay open
}

TEST_F(SpanTest, RectangleTests)
{
    // Fills the buffer and carves again where no gap is left; the reset that follows must bring
    // all the gaps back for the rectangle table.
    ASSERT_EQ(add(box(0, 0, 40, 8)), 1);
    carve(10, 20);   // nothing left to carve
    ASSERT_EQ(Y3D_SpanBufferReset(b, 40, 8), 1);
    add(box(0, 0, 20, 8));   // pixels 20..39 stay free
    const struct {
        float rect[4];
        int visible;
    } rects[] = {
        {{0, 0, 19, 7}, 0},
        {{0, 0, 20, 7}, 1},            // reaches one column into the gap
        {{0, 0, 20.9f, 7}, 1},
        {{0, 0, 19.9f, 7}, 0},         // truncated to 19
        {{25, -10, 30, -1}, 0},        // above the screen
        {{25, 8, 30, 12}, 0},          // below
        {{-10, 0, -1, 7}, 0},          // left
        {{40, 0, 50, 7}, 0},           // right
        {{30, 5, 25, 6}, 0},           // empty
        {{-1e9f, -1e9f, 1e9f, 1e9f}, 1},
        {{-1e9f, -1e9f, 19, 1e9f}, 0},
    };
    // Fractions are truncated and the last column counts: with pixels 0..19 covered, a right side
    // of 19.9 ends on covered column 19 while 20.0 reaches the free column 20.
    for (const auto &r : rects)
        EXPECT_EQ(Y3D_SpanBufferTestRect(b, r.rect), r.visible) << r.rect[0] << "," << r.rect[1] << " " << r.rect[2];
}

TEST_F(SpanTest, ResetReusesTheBlocksOfAFragmentedFrame)
{
    ASSERT_EQ(Y3D_SpanBufferReset(b, 2000, 8), 1);
    // Carves every even pixel column. The first stripe only trims the left end of each row's gap,
    // and each later one splits the remaining gap and takes one more record per row. That makes 8
    // + 999 * 8 = 8000 records, which fit in two blocks.
    auto stripes = [&] {
        for (int x = 0; x < 2000; x += 2)
            ASSERT_EQ(add(box((float)x, 0, (float)x + 1, 8)), 1);
    };
    stripes();   // 1000 gaps on each of 8 rows: past the first block
    Y3DSPANBLOCK *second = b->firstBlock->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(b->curBlock, second);

    // A reset rewinds to the first block and hands its first 8 records to the rows, but keeps the
    // second block linked. The free list must be empty, as its old entries point into records that
    // are about to be handed out again.
    ASSERT_EQ(Y3D_SpanBufferReset(b, 2000, 8), 1);
    EXPECT_EQ(b->curBlock, b->firstBlock);
    EXPECT_EQ(b->nextFresh, b->firstBlock->gaps + 8);
    EXPECT_EQ(b->gapsLeft, Y3D_SPAN_BLOCK_GAPS - 8);
    EXPECT_EQ(b->freeList, nullptr);
    EXPECT_EQ(b->firstBlock->next, second);
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(b->rows[y + 2], &b->firstBlock->gaps[y]);
        EXPECT_EQ(gaps(b, y + 2), "4-2003");
    }
    // The same load again must find the second block in place and add no third one, so repeated
    // frames do not grow the memory.
    stripes();
    EXPECT_EQ(b->firstBlock->next, second);
    EXPECT_EQ(second->next, nullptr);
    int count = 0;
    for (const Y3DSPANGAP *g = b->rows[9]; g; g = g->next, count++)
        EXPECT_EQ(g->first, 5 + 2 * count);   // the odd pixel columns stay free
    EXPECT_EQ(count, 1000);
}

// A buffer that is null or has no rows must report everything visible, so that nothing is wrongly
// left out.
TEST(SpanBuffer, WithoutRowsEverythingIsVisible)
{
    auto v = box(0, 0, 5, 5);
    const float above[4] = {0, -10, 5, -1};
    EXPECT_EQ(Y3D_SpanBufferAddPolygon(nullptr, 4, v.data()), 1);
    Y3DSPANBUFFER *b = Y3D_SpanBufferCreate();
    ASSERT_NE(b, nullptr);
    // A height beyond one block's gaps, a negative or too wide size are refused and leave no rows.
    const int sizes[][2] = {{40, Y3D_SPAN_BLOCK_GAPS + 1}, {-1, 8}, {40, -1}, {Y3D_SPAN_MAXWIDTH + 1, 8}};
    // Round 0 checks a buffer that was never reset. Rounds 1 to 4 first give it valid rows, so
    // that a refused size is seen to take them away instead of leaving the old ones in use.
    for (int round = 0; round <= 4; round++) {
        if (round > 0) {
            ASSERT_EQ(Y3D_SpanBufferReset(b, 40, 8), 1);
            EXPECT_EQ(Y3D_SpanBufferReset(b, sizes[round - 1][0], sizes[round - 1][1]), 0) << round;
        }
        EXPECT_EQ(b->rows, nullptr);
        EXPECT_EQ(Y3D_SpanBufferAddPolygon(b, 4, v.data()), 1);
        EXPECT_EQ(Y3D_SpanBufferAddPolygon(b, 4, v.data()), 1);
        EXPECT_EQ(Y3D_SpanBufferTestPolygon(b, 4, v.data()), 1);
        // With rows, a rectangle above the screen tests 0; without them the answer is 1 before any
        // position is looked at.
        EXPECT_EQ(Y3D_SpanBufferTestRect(b, above), 1);
    }
    // The tallest screen one block serves, and a screen without columns.
    ASSERT_EQ(Y3D_SpanBufferReset(b, 4, Y3D_SPAN_BLOCK_GAPS), 1);
    // One record per row uses up the whole first block, so the first split has to fetch a second
    // one. Cutting pixels 1 and 2 out of 4-7 leaves 4-4 and 7-7, checked on the last row.
    EXPECT_EQ(b->gapsLeft, 0);
    EXPECT_EQ(Y3D_SpanBufferAddPolygon(b, 4, box(1, 0, 3, Y3D_SPAN_BLOCK_GAPS).data()), 1);
    EXPECT_EQ(gaps(b, Y3D_SPAN_BLOCK_GAPS + 1), "4-4 7-7");
    EXPECT_NE(b->firstBlock->next, nullptr);
    // Zero columns is an accepted size, unlike a negative one: rows exist but have nothing to
    // show, so the polygon is hidden.
    ASSERT_EQ(Y3D_SpanBufferReset(b, 0, 8), 1);
    EXPECT_EQ(Y3D_SpanBufferAddPolygon(b, 4, v.data()), 0);
    Y3D_SpanBufferFree(b);
    Y3D_SpanBufferFree(nullptr);
}

}  // namespace
