// Coverage buffer: the fill rule on exact cells, polygons reaching far past the screen, depth
// tests of polygons and rectangles, and buffers without rows or with refused sizes.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/y3dcoverage.h"

namespace {

// Polygons built by small helpers are added to a coverage buffer or tested against it, and the
// cells they leave are compared as text. A cell holds a depth key where smaller means nearer;
// adding writes the cells where the polygon is nearer and returns 1 if it is visible, while
// testing only looks. The buffer has a guard band of 4 cells left and right and 2 rows above and
// below, so pixel (x, y) lives at rows[y + 2][x + 4]. A buffer must be resized before it can hide
// anything, and resizing again to the same size clears it for the next case.
struct Pt {
    float x, y;
};

std::vector<Y3DTLVERTEX> poly(std::initializer_list<Pt> pts, float z = 0.5f)
{
    // Only position and depth vary between vertices; the other fields are fixed. The last point
    // joins back to the first, so the order given is the outline.
    std::vector<Y3DTLVERTEX> v;
    for (Pt p : pts)
        v.push_back(Y3DTLVERTEX{p.x, p.y, z, 1.0f, 0xFFFFFFFFu, 0, 0, 0});
    return v;
}

std::vector<Y3DTLVERTEX> box(float x0, float y0, float x1, float y1, float z = 0.5f)
{
    // Right and bottom edges are exclusive: a box from 0 to 2 covers pixels 0 and 1.
    return poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, z);
}

// The written cells as "row:first-last" runs, guard band included.
std::string written(const Y3DCOVERAGE *c)
{
    std::string s;
    for (int y = 0; y < c->rowCount; y++)
        for (int x = 0; x < c->cellsPerRow; x++) {
            if (c->rows[y][x] == Y3D_COVERAGE_EMPTY)
                continue;
            // The run is stretched to its last written cell, and x then jumps there so that the
            // loop goes on after it. Pixels 2 to 4 of screen row 2 come out as "4:6-8", since the
            // guard band is counted.
            int e = x;
            while (e + 1 < c->cellsPerRow && c->rows[y][e + 1] != Y3D_COVERAGE_EMPTY)
                e++;
            s += (s.empty() ? "" : " ") + std::to_string(y) + ":" + std::to_string(x) + "-" + std::to_string(e);
            x = e;
        }
    return s;
}

class CoverageTest : public ::testing::Test {
protected:
    Y3DCOVERAGE *c = nullptr;
    void SetUp() override
    {
        c = Y3D_CoverageCreate();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(Y3D_CoverageResize(c, 16, 8), 1);   // 24 cells x 12 rows
    }
    // The framework calls this even when an assertion in SetUp failed, so the pointer may be null
    // here; the free function accepts that.
    void TearDown() override { Y3D_CoverageFree(c); }
    int add(const std::vector<Y3DTLVERTEX> &v) { return Y3D_CoverageAddPolygon(c, (int)v.size(), v.data()); }
};

TEST_F(CoverageTest, CellsCoveredFollowTheTopLeftRuleAndStayInTheBuffer)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Polygons are clipped to the buffer and not to the screen, so a covering one fills all 24
    // cells of all 12 rows.
    std::string full;
    for (int y = 0; y < 12; y++)
        full += (y ? " " : "") + std::to_string(y) + ":0-23";
    // Screen rows 0 to 9 over pixels 0 to 7. With a step of 0 the left edge stays at cell 4 on
    // every row.
    std::string column;
    for (int y = 2; y < 12; y++)
        column += (y > 2 ? " " : "") + std::to_string(y) + ":4-11";
    const struct {
        const char *name;
        std::vector<Y3DTLVERTEX> v;
        int visible;
        std::string cells;
    } cases[] = {
        {"fractional box", box(1.5f, 1.5f, 4.5f, 3.5f), 1, "4:6-8 5:6-8"},
        {"same box wound the other way", poly({{1.5f, 1.5f}, {1.5f, 3.5f}, {4.5f, 3.5f}, {4.5f, 1.5f}}), 1,
         "4:6-8 5:6-8"},
        {"pixel-aligned box", box(0, 0, 2, 2), 1, "2:4-5 3:4-5"},
        {"right triangle", poly({{0, 0}, {4, 0}, {0, 4}}), 1, "2:4-7 3:4-6 4:4-5 5:4-4"},
        {"past the top-left corner into the guard band", box(-10, -10, 3, 3), 1, "0:0-6 1:0-6 2:0-6 3:0-6 4:0-6"},
        {"a million pixels past every edge", box(-1e6f, -1e6f, 1e6f, 1e6f), 1, full},
        {"infinite corners", box(-inf, -inf, inf, inf), 1, full},
        {"edges to a vertex a million pixels away", poly({{0, 0}, {8, 0}, {-1e6f, 1e6f}}), 1,
         "2:4-11 3:3-10 4:2-9 5:1-8 6:0-7 7:0-6 8:0-5 9:0-4 10:0-3 11:0-2"},
        // Its left edge moves 1/8 of a 16.16 unit per scanline, which rounds to a step of 0.
        {"edge to a vertex 1e9 pixels below", poly({{0, 0}, {8, 0}, {8, 1e9f}}), 1, column},
        {"within one pixel column", poly({{3.2f, 0}, {3.8f, 0}, {3.8f, 5}, {3.2f, 5}}), 0, ""},
        {"wholly right of the buffer", box(1e6f, 0, 2e6f, 5), 0, ""},
        {"wholly above the buffer", box(0, -1e6f, 5, -100), 0, ""},
        {"wholly below the buffer", box(0, 100, 5, 1e7f), 0, ""},
        {"two vertices", poly({{0, 0}, {5, 5}}), 0, ""},
        {"position not a number", poly({{0, 0}, {std::nanf(""), 0}, {5, 5}}), 1, ""},
    };
    // Cells are covered when their whole-number position lies inside: 1.5 to 4.5 takes pixels 2, 3
    // and 4, and 3.2 to 3.8 takes none. In the right triangle the rows shrink by one, 4, 3, 2 and
    // 1 cells. A position that is not a number writes nothing but counts as visible, so such a
    // polygon is not dropped, whereas two vertices count as hidden.
    for (const auto &k : cases) {
        // Clears the cells of the case before, which would otherwise show up in the text and could
        // hide this polygon.
        ASSERT_EQ(Y3D_CoverageResize(c, 16, 8), 1);
        EXPECT_EQ(add(k.v), k.visible) << k.name;
        EXPECT_EQ(written(c), k.cells) << k.name;
    }
}

TEST_F(CoverageTest, SecondAddIsHiddenAndNearerAddIsVisible)
{
    auto v = poly({{2, 1}, {9, 3}, {4, 7}}, 0.5f);
    EXPECT_EQ(add(v), 1);
    // Equal depth counts as hidden: a polygon must be strictly nearer than a cell to show there.
    EXPECT_EQ(add(v), 0);
    for (auto &p : v)
        p.z = 0.7f;
    EXPECT_EQ(add(v), 0);
    v[1].z = 0.2f;   // written at its farthest vertex, 0.7: still hidden
    // Writing the nearest depth instead would claim 0.2 for the whole face and could hide things
    // that lie in front of most of it.
    EXPECT_EQ(add(v), 0);
    for (auto &p : v)
        p.z = 0.3f;
    EXPECT_EQ(add(v), 1);
}

TEST_F(CoverageTest, TrianglesSharingAnEdgeCoverItOnce)
{
    // A quad with fractional corners split along its diagonal, each half in its own buffer.
    auto a = poly({{1.3f, 0.6f}, {13.7f, 1.2f}, {2.1f, 7.4f}});
    // The shared edge from (13.7, 1.2) to (2.1, 7.4) is walked one way by the first half and the
    // other way by this one, so its cells must not depend on direction.
    auto b = poly({{13.7f, 1.2f}, {12.9f, 6.8f}, {2.1f, 7.4f}});
    auto whole = poly({{1.3f, 0.6f}, {13.7f, 1.2f}, {12.9f, 6.8f}, {2.1f, 7.4f}});
    // In one buffer the overlap could not be seen, because the second half would just be hidden at
    // equal depth.
    Y3DCOVERAGE *other = Y3D_CoverageCreate();
    ASSERT_EQ(Y3D_CoverageResize(other, 16, 8), 1);
    EXPECT_EQ(add(a), 1);
    EXPECT_EQ(Y3D_CoverageAddPolygon(other, 3, b.data()), 1);
    int both = 0, either = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 24; x++) {
            bool inA = c->rows[y][x] != Y3D_COVERAGE_EMPTY, inB = other->rows[y][x] != Y3D_COVERAGE_EMPTY;
            both += inA && inB;
            either += inA || inB;
        }
    EXPECT_EQ(both, 0);
    ASSERT_EQ(Y3D_CoverageResize(other, 16, 8), 1);
    Y3D_CoverageAddPolygon(other, 4, whole.data());
    int wholeCells = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 24; x++)
            wholeCells += other->rows[y][x] != Y3D_COVERAGE_EMPTY;
    // With no cell covered twice, equal counts also mean that no gap is left along the diagonal.
    EXPECT_EQ(either, wholeCells);
    // Guards against a pass on empty buffers. The quad's area is about 72 pixels, so 50 leaves
    // room for rounding.
    EXPECT_GT(wholeCells, 50);
    Y3D_CoverageFree(other);
}

TEST_F(CoverageTest, PolygonAndRectangleTestsAgainstAHalfDepthScreen)
{
    // Fills every cell, guard band included, with depth 0.5, so the results below depend on depth
    // and on the rectangle's extent alone.
    ASSERT_EQ(add(box(-1e6f, -1e6f, 1e6f, 1e6f, 0.5f)), 1);
    const std::string before = written(c);
    const struct {
        float rect[4];
        float depth;
        int visible;
    } rects[] = {
        {{0, 0, 15, 7}, 0.6f, 0},
        {{0, 0, 15, 7}, 0.4f, 1},
        {{3.9f, 2.9f, 3.9f, 2.9f}, 0.4f, 1},       // one pixel after truncation
        {{-1e9f, -1e9f, 1e9f, 1e9f}, 0.4f, 1},
        {{-1e9f, -1e9f, 1e9f, 1e9f}, 0.6f, 0},
        {{5, 5, 2, 2}, 0.0f, 0},                   // empty
    };
    // Rectangle corners are inclusive, unlike polygon edges: 0 to 15 by 0 to 7 is the whole
    // screen. Corners far outside are clamped, and a right edge left of the left edge is hidden
    // even at depth 0.
    for (const auto &r : rects)
        EXPECT_EQ(Y3D_CoverageTestRect(c, r.rect, r.depth), r.visible) << r.rect[0] << " " << r.depth;

    auto tri = poly({{2, 1}, {9, 3}, {4, 7}}, 0.6f);
    EXPECT_EQ(Y3D_CoverageTestPolygon(c, 3, tri.data()), 0);
    // Adding uses the farthest vertex and testing the nearest. Both lean towards visible, so a
    // face is not hidden by mistake.
    tri[2].z = 0.4f;   // tested at its nearest vertex
    EXPECT_EQ(Y3D_CoverageTestPolygon(c, 3, tri.data()), 1);
    Y3DTLVERTEX2 tri2[3];
    for (int i = 0; i < 3; i++)
        tri2[i] = Y3DTLVERTEX2{tri[i].x, tri[i].y, 0.45f, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Y3D_CoverageTestPolygon2(c, 3, tri2), 1);
    EXPECT_EQ(written(c), before);   // tests write nothing
    // Had the test just before written its 0.45, this add at the same depth would find itself
    // hidden.
    EXPECT_EQ(Y3D_CoverageAddPolygon2(c, 3, tri2), 1);
    EXPECT_EQ(Y3D_CoverageAddPolygon2(c, 3, tri2), 0);
    EXPECT_EQ(Y3D_CoverageTestPolygon2(c, 3, tri2), 0);
}

TEST_F(CoverageTest, RectangleLeftOfTheScreenIsHiddenWithoutLookingAtCells)
{
    const float left[4] = {-20, 0, -1, 7}, above[4] = {0, -20, 15, -1}, right[4] = {24, 0, 30, 7},
                guard[4] = {-4, 0, -1, 7};
    // The buffer is empty, so looking at any cell would report visible at depth 0. A result of 0
    // therefore means the rectangle was rejected by its position.
    EXPECT_EQ(Y3D_CoverageTestRect(c, left, 0.0f), 0);
    EXPECT_EQ(Y3D_CoverageTestRect(c, above, 0.0f), 0);
    EXPECT_EQ(Y3D_CoverageTestRect(c, right, 0.0f), 0);
    // These columns exist as guard cells 0 to 3, but rectangles are judged against the screen, so
    // the guard band does not make them visible.
    EXPECT_EQ(Y3D_CoverageTestRect(c, guard, 0.0f), 0);
}

TEST(CoverageBuffer, WithoutRowsEverythingIsVisible)
{
    auto v = box(0, 0, 5, 5);
    const float rect[4] = {-20, 0, -1, 7};
    EXPECT_EQ(Y3D_CoverageAddPolygon(nullptr, 4, v.data()), 1);
    Y3DCOVERAGE *c = Y3D_CoverageCreate();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rows, nullptr);
    const int sizes[][2] = {{-1, 0}, {0, -1}, {Y3D_COVERAGE_MAXSIZE + 1, 8}, {8, Y3D_COVERAGE_MAXSIZE + 1}};
    // Round 0 uses a buffer that was never sized. Rounds 1 to 4 size it properly first and then
    // ask for a refused size, which must drop the rows instead of keeping the old ones.
    for (int round = 0; round <= 4; round++) {
        if (round > 0) {
            ASSERT_EQ(Y3D_CoverageResize(c, 16, 8), 1);
            EXPECT_EQ(Y3D_CoverageResize(c, sizes[round - 1][0], sizes[round - 1][1]), 0) << round;
        }
        EXPECT_EQ(c->rows, nullptr);
        EXPECT_EQ(Y3D_CoverageAddPolygon(c, 4, v.data()), 1);
        // The repeated add is still visible because nothing was stored; with rows it would be
        // hidden at equal depth.
        EXPECT_EQ(Y3D_CoverageAddPolygon(c, 4, v.data()), 1);
        EXPECT_EQ(Y3D_CoverageTestPolygon(c, 4, v.data()), 1);
        // The same rectangle left of the screen is hidden once there are rows, so the check for
        // missing rows comes before the position check.
        EXPECT_EQ(Y3D_CoverageTestRect(c, rect, 0.0f), 1);
    }
    Y3D_CoverageFree(c);
    Y3D_CoverageFree(nullptr);
}

TEST(CoverageBuffer, ResizeKeepsALargerAllocationAndBoundsWorkToTheNewSize)
{
    Y3DCOVERAGE *c = Y3D_CoverageCreate();
    ASSERT_EQ(Y3D_CoverageResize(c, 32, 32), 1);
    auto all = box(-1e6f, -1e6f, 1e6f, 1e6f, 0.1f);
    Y3D_CoverageAddPolygon(c, 4, all.data());
    // Kept to show that the smaller size reuses this allocation. Its cells are 8 + 8 = 16 wide and
    // 4 + 4 = 8 rows high, guard band included.
    uint32_t **rows = c->rows;
    ASSERT_EQ(Y3D_CoverageResize(c, 8, 4), 1);
    EXPECT_EQ(c->rows, rows);
    EXPECT_EQ(c->cellsPerRow, 16);
    EXPECT_EQ(c->rowCount, 8);
    // Only the new area was cleared: work past it would meet the old frame's near cells.
    EXPECT_EQ(c->rows[8][0], Y3D_CoverageDepthKey(0.1f));
    EXPECT_EQ(c->rows[0][16], Y3D_CoverageDepthKey(0.1f));
    // The temporary vector lives until the end of the full expression, so the data pointer stays
    // valid during the call.
    EXPECT_EQ(Y3D_CoverageAddPolygon(c, 4, box(-1e6f, -1e6f, 1e6f, 1e6f, 0.9f).data()), 1);
    const float wide[4] = {0, 0, 100, 100};
    // The rectangle reaches to 100 but is cut to the new screen, where 0.95 lies behind the 0.9
    // just written.
    EXPECT_EQ(Y3D_CoverageTestRect(c, wide, 0.95f), 0);
    EXPECT_EQ(c->rows[8][0], Y3D_CoverageDepthKey(0.1f));
    ASSERT_EQ(Y3D_CoverageResize(c, 64, 4), 1);   // wider: a new allocation, all clear
    EXPECT_EQ(c->cellsPerRow, 72);
    // One clear cell is enough to make a rectangle visible, so depth 0 passes although the new
    // height is no greater than before.
    EXPECT_EQ(Y3D_CoverageTestRect(c, wide, 0.0f), 1);
    Y3D_CoverageFree(c);
}

TEST(CoverageBuffer, DepthKeys)
{
    const struct {
        float z;
        uint32_t key;
    } keys[] = {
        {0.0f, 0}, {-1.0f, 0}, {0.5f, 2147483520u}, {1.0f, 4294967040u}, {2.0f, 4294967040u},
        {std::nextafter(1.0f, 0.0f), 4294966784u},
    };
    // The key is the depth, clamped to 0 to 1, times 4294967040: 0.5 gives 2147483520. That factor
    // is the largest float below 2^32, so a depth of 1 still fits in 32 bits.
    for (const auto &k : keys)
        EXPECT_EQ(Y3D_CoverageDepthKey(k.z), k.key) << k.z;
    // Key order must follow depth order, since cells are compared by key.
    EXPECT_LT(Y3D_CoverageDepthKey(0.4f), Y3D_CoverageDepthKey(0.6f));
}

}  // namespace
