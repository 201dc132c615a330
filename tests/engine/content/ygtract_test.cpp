// Tract grid: slots and height range, shifting, error terms, tile-edge modes, area paint and the
// tract-file reader.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/content/ygtract.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Sets up an empty grid for each test and keeps every tract made through tract() in a list of its
// own. The grid only points at tracts, so one that is cleared or shifted out of it is still freed
// at the end.
class TractTest : public EngineTest {
protected:
    std::vector<ygTract_t *> tracts;
    ygTractGrid_t *grid = nullptr;

    void SetUp() override
    {
        open();
        grid = ygTractGridCreate(nullptr, nullptr, nullptr, 4.0f);
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override
    {
        // The grid goes first, while the tracts its slots and cells point at still exist.
        ygTractGridFree(grid);
        for (ygTract_t *t : tracts)
            ygTractFree(t);
    }
    // The height range is set by hand because the grid takes it from these two fields; the samples
    // are not consulted.
    ygTract_t *tract(float lo = 0, float hi = 0)
    {
        ygTract_t *t = ygTractCreate();
        EXPECT_NE(t, nullptr);
        t->minHeight = lo;
        t->maxHeight = hi;
        tracts.push_back(t);
        return t;
    }
    // ASSERT macros return from the function they stand in, so this helper must be void. The one
    // that returns a texel uses EXPECT for that reason.
    static void fillMap(ygTile_t *t, uint16_t v)
    {
        void *p;
        int pitch;
        ASSERT_EQ(Y3D_TextureLockWrite(t->lightMap, 0, &p, &pitch), 1);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                ((uint16_t *)((uint8_t *)p + y * pitch))[x] = v;
        Y3D_TextureUnlock(t->lightMap, 0);
    }
    static uint16_t texel(ygTile_t *t, int x, int y)
    {
        void *p;
        int pitch;
        EXPECT_EQ(Y3D_TextureLockRead(t->lightMap, 0, &p, &pitch), 1);
        uint16_t v = ((uint16_t *)((uint8_t *)p + y * pitch))[x];
        Y3D_TextureUnlock(t->lightMap, 0);
        return v;
    }
    // A row has 32 cells: 8 slots of 4 tiles each.
    ygTileCell_t &cell(int col, int row) { return grid->cells[row * 32 + col]; }
};

TEST_F(TractTest, SlotsLayOutCellsAndWidenTheHeightRange)
{
    EXPECT_EQ(grid->spacing, 16.0f);
    // The far edge follows from 8 slots of 4 tiles, 32 sample steps per tile and a spacing of 16.
    EXPECT_EQ(grid->farX, 16384.0f);
    // An empty grid holds an inverted range, so the first tract replaces both ends.
    EXPECT_EQ(grid->minHeight, 1e38f);
    EXPECT_EQ(grid->maxHeight, -1e38f);
    for (auto &c : grid->cells)
        ASSERT_TRUE(c.tile == nullptr && c.flags == YG_CELL_EMPTY);

    ygTract_t *a = tract(-20, 300);
    ygTractGridSetTract(grid, a, 2, 3);
    EXPECT_EQ(grid->minHeight, -20.0f);
    EXPECT_EQ(grid->maxHeight, 300.0f);
    // Tile (1, 2) of slot (2, 3): cell column 9, row 14.
    ygTileCell_t &c = cell(9, 14);
    EXPECT_EQ(c.tile, &a->tiles[2 * 4 + 1]);
    EXPECT_EQ(c.flags, 0u);
    // A tile spans 32 steps of 16, or 512 units. Column 9 thus begins at 4608, and row 14 ends
    // where row 15 begins, at 7680.
    EXPECT_EQ(c.x0, 9 * 512.0f);
    EXPECT_EQ(c.y1, 15 * 512.0f);
    EXPECT_EQ(a->tiles[2 * 4 + 1].flags & YG_TILE_SPLIT, 1u);   // (row + column) & 1
    EXPECT_EQ(a->tiles[0].waterLevel, YG_NO_WATER);

    ygTractGridSetTract(grid, tract(0, 0), 8, 0);   // outside: ignored
    ygTractGridClearSlot(grid, 2, 3);
    EXPECT_EQ(c.tile, nullptr);
    EXPECT_EQ(c.flags, YG_CELL_EMPTY);
    EXPECT_EQ(grid->minHeight, -20.0f);   // clearing does not narrow
    ygTractGridUpdateTiles(grid);
    // The update rebuilds the range from the tracts still in slots. With none left, it returns to
    // the inverted start value.
    EXPECT_EQ(grid->minHeight, 1e38f);
}

TEST_F(TractTest, ShiftingMovesSlotsOriginAndCellsBothWays)
{
    ygTract_t *t[8][8];
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            ygTractGridSetTract(grid, t[r][c] = tract(), c, r);

    // Every tract moves one slot towards lower x while the origin moves up by one slot, 4 * 512 =
    // 2048, so tracts keep their world position. Column 0 drops out and column 7 becomes empty.
    ygTractGridShiftPosX(grid);
    EXPECT_EQ(grid->originX, 2048.0f);
    EXPECT_EQ(grid->farX, 2048.0f + 16384.0f);
    EXPECT_EQ(grid->slots[0], t[0][1]);
    EXPECT_EQ(grid->slots[7], nullptr);
    EXPECT_EQ(cell(28, 0).tile, nullptr);
    EXPECT_EQ(cell(0, 0).tile, &t[0][1]->tiles[0]);
    EXPECT_EQ(cell(0, 0).x0, 2048.0f);

    ygTractGridShiftNegX(grid);
    EXPECT_EQ(grid->originX, 0.0f);
    // Shifting back does not restore what fell out: column 0 stays empty, while columns 1 to 7
    // hold their first tracts again.
    for (int r = 0; r < 8; r++) {
        EXPECT_EQ(grid->slots[r * 8], nullptr);
        for (int c = 1; c < 8; c++)
            EXPECT_EQ(grid->slots[r * 8 + c], t[r][c]);
    }

    ygTractGridShiftNegY(grid);
    EXPECT_EQ(grid->originY, -2048.0f);
    EXPECT_EQ(grid->slots[1 * 8 + 1], t[0][1]);
    EXPECT_EQ(grid->slots[0 * 8 + 1], nullptr);
    ygTractGridShiftPosY(grid);
    EXPECT_EQ(grid->slots[0 * 8 + 1], t[0][1]);
    // The tracts of the top row were pushed out by the shift towards negative y, so coming back
    // leaves that row empty.
    EXPECT_EQ(grid->slots[7 * 8 + 1], nullptr);
    EXPECT_EQ(cell(4, 0).y0, 0.0f);
}

TEST_F(TractTest, ErrorTermsOfAFlatTileAndARaisedCentre)
{
    // The split flag selects how the tile is divided, and the centre's term must come out the same
    // for both.
    for (uint32_t split : {0u, 1u}) {
        ygTile_t tile = {};
        tile.flags = split;
        ygTileComputeErrors(&tile);
        for (auto &s : tile.samples)
            ASSERT_EQ(s.error, 0);
        tile.samples[16 * 33 + 16].height = 37;
        ygTileComputeErrors(&tile);
        // All other samples are 0, so the surface without this sample would pass through 0 here
        // and the error is the full 37.
        EXPECT_EQ(tile.samples[16 * 33 + 16].error, 37);
        // Every other term stays at least as large as those below it; the raised sample is the
        // base midpoint of both roots, so its neighbours' terms see its slope only.
        EXPECT_EQ(tile.samples[0].error, 0);
        EXPECT_LE(tile.samples[8 * 33 + 8].error, 37);
    }
    // A sharp peak at a deep sample propagates up to the centre.
    ygTile_t tile = {};
    tile.samples[1 * 33 + 1].height = -50;
    ygTileComputeErrors(&tile);
    // A parent's term covers those below it, so a coarse check at the centre still notices the
    // peak near the corner. The height is negative, but the term is positive.
    EXPECT_GE(tile.samples[16 * 33 + 16].error, tile.samples[1 * 33 + 1].error);
    EXPECT_GT(tile.samples[16 * 33 + 16].error, 0);
}

TEST_F(TractTest, GridLineModesAndSeamlessStitching)
{
    EXPECT_EQ(ygTerrainSetGridLineMode(3), 0);
    // A refused mode leaves the current one as it was.
    EXPECT_EQ(ygTerrain_EdgeMode, 0);

    ygTract_t *a = tract();
    ygTractGridSetTract(grid, a, 0, 0);
    // Each tile gets its own colour, so a copied texel tells which neighbour it came from.
    for (int k = 0; k < 16; k++) {
        fillMap(&a->tiles[k], (uint16_t)(0x100 + k));
        a->tiles[k].flags |= YG_TILE_EDGES;
    }
    ygTractGridStitchTiles(grid);
    ygTile_t *t0 = &a->tiles[0];
    // +y neighbour is tile 4, +x neighbour is tile 1.
    EXPECT_EQ(texel(t0, 5, 31), 0x104);
    EXPECT_EQ(texel(t0, 31, 5), 0x101);
    EXPECT_EQ(texel(t0, 5, 30), 0x100);
    // Just the two edges that were stitched lose their flag; the others stay pending.
    EXPECT_EQ(t0->flags & YG_TILE_EDGES, YG_TILE_EDGES & ~(YG_TILE_EDGE_X | YG_TILE_EDGE_Y));
    // The tract's top row faces an empty slot: its +y edge waits for a neighbour.
    ygTile_t *top = &a->tiles[12];
    EXPECT_TRUE(top->flags & YG_TILE_EDGE_Y);
    EXPECT_EQ(texel(top, 3, 31), 0x10C);
    ygTract_t *b = tract();
    for (int k = 0; k < 16; k++)
        fillMap(&b->tiles[k], 0x222);
    ygTractGridSetTract(grid, b, 0, 1);
    // A second pass completes the edge that was left pending, now that slot (0, 1) is filled.
    ygTractGridStitchTiles(grid);
    EXPECT_FALSE(top->flags & YG_TILE_EDGE_Y);
    EXPECT_EQ(texel(top, 3, 31), 0x222);

    for (int mode : {1, 2}) {
        ASSERT_EQ(ygTerrainSetGridLineMode(mode), 1);
        fillMap(t0, 0x7777);
        // The earlier pass cleared these flags, and the edges have to be marked again to be
        // redrawn in the new mode.
        t0->flags |= YG_TILE_EDGES;
        ygTractGridStitchTiles(grid);
        EXPECT_EQ(texel(t0, 31, 7), 0);
        EXPECT_EQ(texel(t0, 7, 31), 0);
        // Mode 2 adds a line through the middle of the tile at texel 15, while mode 1 draws only
        // along the far edges.
        EXPECT_EQ(texel(t0, 15, 7), mode == 2 ? 0 : 0x7777);
        EXPECT_EQ(texel(t0, 7, 15), mode == 2 ? 0 : 0x7777);
        EXPECT_EQ(texel(t0, 7, 7), 0x7777);
        // Drawn lines need nothing from a neighbour, so no edge is left waiting, even at the
        // border of the grid.
        EXPECT_EQ(t0->flags & YG_TILE_EDGES, 0u);
    }
    // The mode is global and would carry over into later tests.
    ygTerrainSetGridLineMode(0);
}

TEST_F(TractTest, PaintRectangleAcrossTilesTouchesOnlyItsTexels)
{
    ygTract_t *a = tract();
    for (int k = 0; k < 16; k++)
        fillMap(&a->tiles[k], 0xFFFF);
    const bool is565 = a->tiles[0].lightMap->pixelFormat.channels.c[1].bits == 6;
    // Samples 30..33 in x and 28..29 in y: tiles 0 and 1.
    ASSERT_EQ(ygTractPaintRect(a, 120, 112, 16, 11, 63, 63, 63, 0xC0, 0x40, 0x80), 1);
    // The 63s leave 7, 15 and 7 of the white texel's channels, and the colour adds 0x18, 0x10 and
    // 0x10. In the 5-5-5 layout green loses one more bit, giving 7 and 8, and the top bit is
    // clear.
    const uint16_t expect = is565 ? (uint16_t)((0x07 << 11) | (0x0F << 5) | 0x07 | (0x18 << 11) | (0x10 << 5) | 0x10)
                                  : (uint16_t)(0x7FFF & ((0x07 << 10) | (0x07 << 5) | 0x07 | (0x18 << 10) | (0x08 << 5) | 0x10));
    // The scan starts two texels before the rectangle on each axis, so paint spilling over its
    // lower sides is caught too.
    for (int y = 26; y < 32; y++)
        for (int x = 28; x < 32; x++)
            EXPECT_EQ(texel(&a->tiles[0], x, y), (x >= 30 && y >= 28 && y < 30) ? expect : 0xFFFF) << x << "," << y;
    for (int x = 0; x < 3; x++)
        EXPECT_EQ(texel(&a->tiles[1], x, 28), x < 2 ? expect : 0xFFFF);
    EXPECT_EQ(texel(&a->tiles[1], 0, 30), 0xFFFF);
    EXPECT_EQ(texel(&a->tiles[4], 30, 0), 0xFFFF);
    EXPECT_EQ(ygTractPaintRect(nullptr, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0), 0);
}

void putU16(std::string &s, int v)
{
    // Low byte first; a negative value is stored in two's complement, so -3 becomes FD FF.
    s.push_back((char)(v & 0xFF));
    s.push_back((char)((v >> 8) & 0xFF));
}

// Tiles alternate between 16-bit and 8-bit heights.
std::string tractFile()
{
    std::string s;
    for (int k = 0; k < 16; k++) {
        // Even tiles open with two FF bytes and then a 16-bit lowest and highest height. Odd tiles
        // have just one byte for each.
        const bool wide = k % 2 == 0;
        if (wide) {
            s += "\xFF\xFF";
            putU16(s, -3);
            putU16(s, 10 + k);
        } else {
            s.push_back(1);
            s.push_back((char)(20 + k));
        }
        for (int i = 0; i < 33 * 33; i++) {
            // Heights are 7 in the centre and 3 in the first sample. Wide tiles also get -3 in the
            // second, which the byte tiles here have no way to express.
            const int h = (i == 16 * 33 + 16) ? 7 : (i == 0 ? 3 : 0);
            if (wide)
                putU16(s, h - (i == 1 ? 3 : 0));
            else
                s.push_back((char)h);
        }
        for (int i = 0; i < 32 * 32; i++)
            putU16(s, i == 0 ? 0xFFFF : 0x1234 + k);
    }
    return s;
}

TEST_F(TractTest, TractFileReadScalesHeightsAndRejectsShortFiles)
{
    const std::string data = tractFile();
    dir.write("a.trk", data);
    ygTract_t *t = ygTractRead("a.trk", 2.5f);
    ASSERT_NE(t, nullptr);
    tracts.push_back(t);
    EXPECT_EQ(t->minHeight, -7.5f);
    // The range comes from the tile headers: tile 15 names 20 + 15 = 35, although no sample is
    // higher than 7.
    EXPECT_EQ(t->maxHeight, 35 * 2.5f);
    EXPECT_EQ(t->tiles[0].samples[0].height, 8);      // 7.5 ties to even
    EXPECT_EQ(t->tiles[0].samples[1].height, -8);     // -7.5 ties to even
    EXPECT_EQ(t->tiles[1].samples[16 * 33 + 16].height, 18);   // 17.5 ties to even
    // The terms are computed from the scaled heights, hence 18 and not 7.
    EXPECT_EQ(t->tiles[1].samples[16 * 33 + 16].error, 18);
    EXPECT_EQ(t->tiles[5].flags & YG_TILE_SPLIT, 0u);
    // Tile 6 is column 2 of row 1, an odd sum; tile 5 is column 1 of row 1, an even one.
    EXPECT_EQ(t->tiles[6].flags & YG_TILE_SPLIT, 1u);
    const bool is565 = t->tiles[0].lightMap->pixelFormat.channels.c[1].bits == 6;
    // In the 5-5-5 layout red and green move down one bit, dropping green's lowest, and blue
    // stays: 0x1237 becomes 0x0917.
    EXPECT_EQ(texel(&t->tiles[3], 1, 0), is565 ? 0x1237 : (((0x1237 >> 1) & 0x7FE0) | (0x1237 & 0x1F)));

    // Every cut-off point fails cleanly.
    for (size_t cut : {(size_t)0, (size_t)1, (size_t)5, data.size() / 2, data.size() - 1}) {
        dir.write("short.trk", data.substr(0, cut));
        EXPECT_EQ(ygTractRead("short.trk", 1.0f), nullptr) << cut;
    }
    EXPECT_EQ(ygTractRead("missing.trk", 1.0f), nullptr);
}

}  // namespace
