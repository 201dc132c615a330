// Map images over a generated terrain: sector and region pictures laid out north up, scaled from
// the tract grid's own light-map picture, and every failure logged with nothing left behind.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/content/ygterrainquery.h"
#include "tests/world/ymterrainscenefixture.h"
#include "world/ymmapimage.h"

namespace
{

typedef std::vector<uint8_t> Rgb;   // rows top first

// Sectors away from the world's edge, so every tract of the grid lies inside it.
const int X0 = 524288 + 16384 * 20, Y0 = 524288 + 16384 * 30;

class MapImageTest : public TerrainSceneTest
{
protected:
    ~MapImageTest() override { ymMapImageFailStep = 0; }

    static Rgb rgb(plImage_t *img)
    {
        Rgb out;
        std::vector<plImagePixel_t> row(plImageWidth(img));
        for (int y = 0; y < plImageHeight(img); y++) {
            EXPECT_EQ(plImageReadRow(img, y, row.data()), 0);
            for (const plImagePixel_t &p : row)
                out.insert(out.end(), {p.red, p.green, p.blue});
        }
        return out;
    }
    // The grid's light-map picture turned north up and averaged over blocks to cell x cell (the
    // blocks of uneven size when 1024 is no multiple of the cell).
    Rgb expectedCell(int cell) const
    {
        Rgb grid(1024 * 1024 * 3, 0);
        EXPECT_TRUE(ygTractGridGetMapImage(s->grid, grid.data()));
        Rgb out;
        for (int y = 0; y < cell; y++)
            for (int x = 0; x < cell; x++)
                for (int ch = 0; ch < 3; ch++) {
                    int sum = 0, n = 0;
                    for (int by = y * 1024 / cell; by < (y + 1) * 1024 / cell; by++)
                        for (int bx = x * 1024 / cell; bx < (x + 1) * 1024 / cell; bx++, n++)
                            sum += grid[((size_t)(1023 - by) * 1024 + bx) * 3 + ch];
                    out.push_back((uint8_t)((sum + n / 2) / n));
                }
        return out;
    }
    // The cell of the map at (left, top), cell x cell pixels.
    static Rgb cellOf(const Rgb &map, int side, int left, int top, int cell)
    {
        Rgb out;
        for (int y = top; y < top + cell; y++)
            out.insert(out.end(), map.begin() + ((size_t)y * side + left) * 3,
                       map.begin() + ((size_t)y * side + left + cell) * 3);
        return out;
    }
    // Largest channel difference; the library's filter may round a block's mean either way.
    static int maxDiff(const Rgb &a, const Rgb &b)
    {
        EXPECT_EQ(a.size(), b.size());
        int worst = a.size() == b.size() ? 0 : 255;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        return worst;
    }
    // Distinct values: a picture of the terrain is no flat fill.
    static size_t spread(const Rgb &pixels)
    {
        bool seen[256] = {};
        size_t n = 0;
        for (uint8_t v : pixels)
            n += !seen[v] && (seen[v] = true);
        return n;
    }
};

TEST_F(MapImageTest, SectorMapIsTheGridPictureScaledTo256)
{
    plImage_t *map = ymSceneGetMapImage(scene, Y0 + 16384, Y0, X0, 256);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(plImageWidth(map), 256);
    EXPECT_EQ(plImageHeight(map), 256);
    // One warp, to the sector's centre: the grid covers exactly the sector.
    EXPECT_EQ(gridExtent(), (std::vector<float>{(float)X0, (float)Y0, (float)X0 + 16384, (float)Y0 + 16384}));
    Rgb got = rgb(map), want = expectedCell(256);
    EXPECT_GT(spread(want), 20u);
    EXPECT_LE(maxDiff(got, want), 2);
    plImageDestroy(map);
    EXPECT_FALSE(logHas("ymSceneGetMapImage"));
    EXPECT_FALSE(logHas("GetMapFrameImg"));
}

TEST_F(MapImageTest, RegionMapOf2048ComposesSixtyFourCellsNorthUp)
{
    plImage_t *map = ymSceneGetMapImage(scene, Y0 + 131072, Y0, X0, 2048);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(plImageWidth(map), 2048);
    Rgb got = rgb(map);
    // The last sector drawn is the south-east one, in the bottom-right cell.
    EXPECT_EQ(gridExtent(), (std::vector<float>{(float)X0 + 7 * 16384, (float)Y0, (float)X0 + 8 * 16384,
                                                (float)Y0 + 16384}));
    EXPECT_LE(maxDiff(cellOf(got, 2048, 7 * 256, 7 * 256, 256), expectedCell(256)), 2);
    // The north-west sector is the top-left cell, the one east of it next on the right.
    ymSceneWarp(scene, X0 + 8192, Y0 + 7 * 16384 + 8192);
    Rgb northWest = expectedCell(256);
    EXPECT_LE(maxDiff(cellOf(got, 2048, 0, 0, 256), northWest), 2);
    EXPECT_GT(maxDiff(cellOf(got, 2048, 0, 7 * 256, 256), northWest), 2);   // the south-west cell differs
    ymSceneWarp(scene, X0 + 16384 + 8192, Y0 + 7 * 16384 + 8192);
    EXPECT_LE(maxDiff(cellOf(got, 2048, 256, 0, 256), expectedCell(256)), 2);
    plImageDestroy(map);
}

TEST_F(MapImageTest, RegionMapOf100UsesTwelvePixelCellsAndLeavesAStrip)
{
    plImage_t *map = ymSceneGetMapImage(scene, Y0 + 131072, Y0, X0, 100);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(plImageWidth(map), 100);
    Rgb got = rgb(map);
    // The strip right of and below the 96 x 96 cells stays black.
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            if (x < 96 && y < 96)
                continue;
            for (int ch = 0; ch < 3; ch++)
                ASSERT_EQ(got[((size_t)y * 100 + x) * 3 + ch], 0) << x << "," << y;
        }
    // The last cell painted ends at the strip. 1024 is no multiple of 12: compare cell means.
    Rgb cell = cellOf(got, 100, 84, 84, 12);
    EXPECT_GT(spread(cell), 3u);
    Rgb want = expectedCell(1);
    for (int ch = 0; ch < 3; ch++) {
        long sum = 0;
        for (size_t i = ch; i < cell.size(); i += 3)
            sum += cell[i];
        EXPECT_NEAR((double)sum / 144, want[ch], 4.0) << ch;
    }
    plImageDestroy(map);
}

TEST_F(MapImageTest, FailuresLogTheirLineAndFreeEverything)
{
    const char *built = "ymSceneGetMapImage: failed to build map";
    // Every step of a sector picture, as the library or memory would refuse it.
    const char *steps[] = {"failed to create img buffer", "failed to convert blob", "failed to flip image",
                           "failed to crop image", "failed to scale image"};
    for (int step = 1; step <= 5; step++) {
        ymMapImageFailStep = step;
        int before = logCount(built);
        EXPECT_EQ(ymSceneGetMapImage(scene, Y0 + 16384, Y0, X0, 256), nullptr) << step;
        EXPECT_TRUE(logHas(std::string("GetMapFrameImg: ") + steps[step - 1])) << step;
        EXPECT_EQ(logCount(built), before + 1) << step;
    }
    ymMapImageFailStep = 0;

    // A cell of 0 pixels (two sectors a side in 1 pixel) cannot be scaled to.
    EXPECT_EQ(ymSceneGetMapImage(scene, Y0 + 32768, Y0, X0, 1), nullptr);
    EXPECT_EQ(logCount("GetMapFrameImg: failed to scale image"), 2);

    // No map picture of that size.
    EXPECT_EQ(ymSceneGetMapImage(scene, Y0 + 16384, Y0, X0, 0), nullptr);
    EXPECT_TRUE(logHas("ygSceneGraphCreateMap: failed to create image"));

    // A side below one sector: no cells to divide the picture into.
    for (int side : {16383, 0, -16384})
        EXPECT_EQ(ymSceneGetMapImage(scene, Y0 + side, Y0, X0, 256), nullptr) << side;
    EXPECT_EQ(logCount("is below one sector"), 3);

    // Not a scene, or a scene without a grid: no picture, and no line from the frame.
    ygObject_t *bare = ygCreateObject("bare", YG_OBJ_SCENE);
    ygObject_t *path = ygCreateObject("path", YG_OBJ_PATH);
    int before = logCount("GetMapFrameImg");
    EXPECT_EQ(GetMapFrameImg(bare, 64), nullptr);
    EXPECT_EQ(GetMapFrameImg(path, 64), nullptr);
    EXPECT_EQ(GetMapFrameImg(nullptr, 64), nullptr);
    EXPECT_EQ(logCount("GetMapFrameImg"), before);
    EXPECT_EQ(ymSceneGetMapImage(bare, Y0 + 16384, Y0, X0, 256), nullptr);
    EXPECT_EQ(logCount(built), 7);
    ygReleaseObject(path);
    ygReleaseObject(bare);
}

}  // namespace
