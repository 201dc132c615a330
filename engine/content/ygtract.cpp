// Tract grid records, slots and scrolling, nested error terms, light-map edges and highlights, and
// the tract-file reader.
#include "engine/content/ygtract.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/ybyteorder.h"
#include "runtime/yfile.h"

// The node pool and the stack are shared by every grid. The first ygTractGridCreate allocates them
// and the ygTractGridFree that brings s_gridRefs back to zero releases them, so neither may be
// used while no grid exists.
Y3DPOOL *ygTerrain_NodePool = nullptr;
ygTerrainStackEntry_t *ygTerrain_Stack = nullptr;
int ygTerrain_EdgeMode = 0;
static int s_gridRefs = 0;

// Tries 5-6-5 first, then 5-5-5 with an alpha bit, then 5-5-5 without. Each candidate fits in 16
// bits, which is why the light-map code below handles texels as uint16_t. Null means the platform
// offers none of them; creating, reading and painting tracts then fail early.
Y3DPIXELFORMAT *ygTerrainLightMapFormat(void)
{
    Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
    if (!pf)
        pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 1);
    if (!pf)
        pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 0);
    return pf;
}

// Six green bits tell 5-6-5 from both 5-5-5 variants, whose packing of red and green differs.
static int s_is565(const Y3DTEXTURE *t) { return t->pixelFormat.channels.c[1].bits == 6; }

// Cells form one row-major array over the whole grid: slot (c, r) owns a 4x4 block starting at
// column c * 4, row r * 4. A slot spans 128 sample steps and a tile 32, so c = 2, i = 3 gives
// column 11 and x0 = originX + 352 * spacing.
static void s_layoutCell(ygTractGrid_t *g, ygTract_t *t, int c, int r, int i, int j)
{
    ygTileCell_t *cell = &g->cells[(r * 4 + j) * YG_GRID_TILES + c * 4 + i];
    const float s = g->spacing;
    cell->x0 = g->originX + (float)(c * 128 + i * 32) * s;
    cell->y0 = g->originY + (float)(r * 128 + j * 32) * s;
    cell->x1 = cell->x0 + 32.0f * s;
    cell->y1 = cell->y0 + 32.0f * s;
    cell->tile = t ? &t->tiles[j * 4 + i] : nullptr;
    cell->flags = t ? 0u : YG_CELL_EMPTY;
}

static void s_layoutSlot(ygTractGrid_t *g, int c, int r)
{
    ygTract_t *t = g->slots[c + r * 8];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            if (t) {
                s_layoutCell(g, t, c, r, i, j);
            } else {
                // An empty slot only loses its tile pointers; the cell bounds keep the values of
                // the last layout. Check YG_CELL_EMPTY before relying on them.
                ygTileCell_t *cell = &g->cells[(r * 4 + j) * YG_GRID_TILES + c * 4 + i];
                cell->tile = nullptr;
                cell->flags = YG_CELL_EMPTY;
            }
        }
}

ygTractGrid_t *ygTractGridCreate(Y3DTEXTURE *detail, Y3DTEXTURE *water1, Y3DTEXTURE *water2, float scale)
{
    ygTractGrid_t *g = (ygTractGrid_t *)calloc(1, sizeof(ygTractGrid_t));
    if (!g)
        return nullptr;
    g->camera = Y3D_CameraCreate();
    if (!g->camera) {
        free(g);
        return nullptr;
    }
    // The count is raised only after both allocations succeed, so a failed first creation leaves
    // it at zero with null globals, and the next call tries again.
    if (s_gridRefs == 0) {
        ygTerrain_NodePool = Y3D_PoolCreate(1024, sizeof(ygTriNode_t));
        ygTerrain_Stack = (ygTerrainStackEntry_t *)calloc(YG_TERRAIN_STACK_SIZE, sizeof(ygTerrainStackEntry_t));
        if (!ygTerrain_NodePool || !ygTerrain_Stack) {
            Y3D_PoolDestroy(ygTerrain_NodePool);
            free(ygTerrain_Stack);
            ygTerrain_NodePool = nullptr;
            ygTerrain_Stack = nullptr;
            Y3D_CameraFree(g->camera);
            free(g);
            return nullptr;
        }
    }
    s_gridRefs++;
    g->detailTexture = detail;
    g->waterTexture1 = water1;
    g->waterTexture2 = water2;
    // The scale has to come first, because the origin and the far edges are computed from the
    // spacing.
    ygTractGridSetScale(g, scale);
    ygTractGridSetOrigin(g, 0, 0);
    // The range starts inverted so that the first tract replaces both ends.
    g->minHeight = 1e38f;
    g->maxHeight = -1e38f;
    // With the origin at 0, 0 the cell index alone gives the bounds, so even cells without a tract
    // start with a valid rectangle.
    for (int k = 0; k < YG_GRID_TILES * YG_GRID_TILES; k++) {
        ygTileCell_t *cell = &g->cells[k];
        const int col = k % YG_GRID_TILES, row = k / YG_GRID_TILES;
        cell->x0 = (float)(col * 32) * g->spacing;
        cell->y0 = (float)(row * 32) * g->spacing;
        cell->x1 = cell->x0 + 32.0f * g->spacing;
        cell->y1 = cell->y0 + 32.0f * g->spacing;
        cell->flags = YG_CELL_EMPTY;
    }
    return g;
}

// Frees the camera and the grid record only. Tracts in the slots and the three textures stay with
// the caller.
void ygTractGridFree(ygTractGrid_t *grid)
{
    if (!grid)
        return;
    Y3D_CameraFree(grid->camera);
    free(grid);
    if (--s_gridRefs == 0) {
        Y3D_PoolDestroy(ygTerrain_NodePool);
        free(ygTerrain_Stack);
        ygTerrain_NodePool = nullptr;
        ygTerrain_Stack = nullptr;
    }
}

// Sets the distance between neighbouring samples: scale 2 gives spacing 8, so a tile spans 256
// units and a tract 1024. Origin, far edges and cell bounds still follow the old spacing until
// ygTractGridSetOrigin and then ygTractGridUpdateTiles are called.
void ygTractGridSetScale(ygTractGrid_t *grid, float scale)
{
    if (grid)
        grid->spacing = 4.0f * scale;
}

// Column and row count sample steps, not tracts: column 128 moves the origin by one whole tract.
// The far edges lie 1024 steps on, which is 8 slots of 128. Cell bounds are not laid out again
// here; ygTractGridUpdateTiles does that.
void ygTractGridSetOrigin(ygTractGrid_t *grid, int32_t column, int32_t row)
{
    if (!grid)
        return;
    grid->originX = (float)column * grid->spacing;
    grid->originY = (float)row * grid->spacing;
    grid->farX = grid->originX + 1024.0f * grid->spacing;
    grid->farY = grid->originY + 1024.0f * grid->spacing;
}

// Moves every slot by (dc, dr): slot (c, r) takes the tract of (c + dc, r + dr); slots whose source
// lies outside become empty.
static void s_shift(ygTractGrid_t *g, int dc, int dr)
{
    // The copy is needed because source and target slots overlap; shifting in place would read
    // slots already overwritten for one of the two directions.
    ygTract_t *old[64];
    memcpy(old, g->slots, sizeof(old));
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            const int sc = c + dc, sr = r + dr;
            g->slots[c + r * 8] = (sc >= 0 && sc < 8 && sr >= 0 && sr < 8) ? old[sc + sr * 8] : nullptr;
        }
    // The origin moves by as many tracts as the slots do, so a tract keeps its world position:
    // with dc = 1 the tract of column 1 lands in column 0, whose corner is now where column 1
    // began. The cells can be laid out only after both have changed.
    const float step = 128.0f * g->spacing;
    g->originX += (float)dc * step;
    g->farX += (float)dc * step;
    g->originY += (float)dr * step;
    g->farY += (float)dr * step;
    ygTractGridUpdateTiles(g);
}

// The window moves towards larger x: the tracts of column 0 drop out without being freed, and
// column 7 is left empty for new ones. The caller needs its own pointers to the dropped tracts.
void ygTractGridShiftPosX(ygTractGrid_t *grid)
{
    if (grid)
        s_shift(grid, 1, 0);
}

void ygTractGridShiftNegX(ygTractGrid_t *grid)
{
    if (grid)
        s_shift(grid, -1, 0);
}

void ygTractGridShiftPosY(ygTractGrid_t *grid)
{
    if (grid)
        s_shift(grid, 0, 1);
}

void ygTractGridShiftNegY(ygTractGrid_t *grid)
{
    if (grid)
        s_shift(grid, 0, -1);
}

// The height range only widens here, so replacing a high tract with a low one leaves the old
// maximum until ygTractGridUpdateTiles. The previous tract is not freed, and a null tract empties
// the slot.
void ygTractGridSetTract(ygTractGrid_t *grid, ygTract_t *tract, int column, int row)
{
    if (!grid || column < 0 || column > 7 || row < 0 || row > 7)
        return;
    grid->slots[column + row * 8] = tract;
    if (tract) {
        if (tract->minHeight < grid->minHeight)
            grid->minHeight = tract->minHeight;
        if (tract->maxHeight > grid->maxHeight)
            grid->maxHeight = tract->maxHeight;
    }
    s_layoutSlot(grid, column, row);
}

void ygTractGridClearSlot(ygTractGrid_t *grid, int column, int row)
{
    if (!grid || column < 0 || column > 7 || row < 0 || row > 7)
        return;
    grid->slots[column + row * 8] = nullptr;
    s_layoutSlot(grid, column, row);
}

// Rebuilds all cells and the height range from the slots. With no tract at all the range stays
// inverted, minimum above maximum.
void ygTractGridUpdateTiles(ygTractGrid_t *grid)
{
    if (!grid)
        return;
    grid->minHeight = 1e38f;
    grid->maxHeight = -1e38f;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            ygTract_t *t = grid->slots[c + r * 8];
            s_layoutSlot(grid, c, r);
            if (t) {
                if (t->minHeight < grid->minHeight)
                    grid->minHeight = t->minHeight;
                if (t->maxHeight > grid->maxHeight)
                    grid->maxHeight = t->maxHeight;
            }
        }
}

void ygTractGridSetUserData(ygTractGrid_t *grid, uint32_t word)
{
    if (grid)
        grid->userData = word;
}

ygTract_t *ygTractCreate(void)
{
    Y3DPIXELFORMAT *pf = ygTerrainLightMapFormat();
    if (!pf)
        return nullptr;
    ygTract_t *t = (ygTract_t *)calloc(1, sizeof(ygTract_t));
    if (!t)
        return nullptr;
    for (int k = 0; k < 16; k++) {
        ygTile_t *tile = &t->tiles[k];
        tile->waterLevel = YG_NO_WATER;
        // Bit 0 alternates like a chessboard: tile 5 (row 1, column 1) gets 0 and tile 6 (row 1,
        // column 2) gets 1.
        tile->flags = (uint32_t)((k / 4 + k % 4) & 1);
        tile->lightMap = Y3D_TextureCreate(pf, 0);
        // The record was zeroed, so ygTractFree can release a half-built tract: tiles not reached
        // yet have null light maps and are skipped.
        if (!tile->lightMap || !Y3D_TextureSetSize(tile->lightMap, YG_TILE_TEXELS, YG_TILE_TEXELS, 1)) {
            ygTractFree(t);
            return nullptr;
        }
    }
    return t;
}

// A grid holding this tract keeps pointers to it in its slot and to its tiles in its cells, so
// clear the slot first.
void ygTractFree(ygTract_t *tract)
{
    if (!tract)
        return;
    for (int k = 0; k < 16; k++)
        if (tract->tiles[k].lightMap)
            Y3D_TextureFree(tract->tiles[k].lightMap);
    free(tract);
}

static int s_height(const ygTile_t *t, int x, int y) { return t->samples[y * YG_TILE_SAMPLES + x].height; }

// The error of the triangle's hypotenuse midpoint with its children's (ten levels: the last one
// has no children, and is taken without the calls for them).
static int s_errorTri(ygTile_t *t, int ax, int ay, int bx, int by, int cx, int cy, int depth)
{
    // The triangle has its right angle at a and its hypotenuse from b to c. The children meet at
    // the midpoint m and have the sides a-b and c-a as hypotenuses.
    const int mx = (bx + cx) >> 1, my = (by + cy) >> 1;
    // The error is how far the interpolated midpoint misses the real sample. End heights 10 and 13
    // average to 12 after rounding up; a middle sample of 20 gives an error of 8.
    int err = std::abs(((s_height(t, bx, by) + s_height(t, cx, cy) + 1) >> 1) - s_height(t, mx, my));
    // At depth 9 the hypotenuse is two samples long and its midpoint is the last sample between
    // them. One level deeper there would be no sample to measure.
    if (depth < 9) {
        const int e0 = s_errorTri(t, mx, my, ax, ay, bx, by, depth + 1);
        const int e1 = s_errorTri(t, mx, my, cx, cy, ax, ay, depth + 1);
        if (e0 > err)
            err = e0;
        if (e1 > err)
            err = e1;
    }
    if (err > 0xFFFF)
        err = 0xFFFF;
    // Two triangles can share a hypotenuse and therefore this sample, so the larger error is kept.
    // The returned value covers only this triangle and its descendants.
    uint16_t &slot = t->samples[my * YG_TILE_SAMPLES + mx].error;
    if (err > slot)
        slot = (uint16_t)err;
    return err;
}

void ygTileComputeErrors(ygTile_t *tile)
{
    if (!tile)
        return;
    // The recursion only ever raises stored errors, so results of an earlier run must be cleared
    // first.
    for (auto &s : tile->samples)
        s.error = 0;
    // The split flag picks the diagonal: from (32, 0) to (0, 32) when set, otherwise from (0, 0)
    // to (32, 32). Set the flags and heights before calling, and call again when either changes.
    if (tile->flags & YG_TILE_SPLIT) {
        s_errorTri(tile, 0, 0, 32, 0, 0, 32, 0);
        s_errorTri(tile, 32, 32, 0, 32, 32, 0, 0);
    } else {
        s_errorTri(tile, 0, 32, 0, 0, 32, 32, 0);
        s_errorTri(tile, 32, 0, 32, 32, 0, 0, 0);
    }
}

// Mode 0 copies neighbouring light-map edges, 1 blackens the last row and column of each tile, 2
// also blackens row and column 15. Another value returns 0 and keeps the current mode. Tiles whose
// edge flags are already cleared are not redone after a change.
int ygTerrainSetGridLineMode(int mode)
{
    if (mode < 0 || mode > 2)
        return 0;
    ygTerrain_EdgeMode = mode;
    return 1;
}

// The pitch is in bytes, hence the step through uint8_t before the cast to texels.
static uint16_t *s_row(void *pixels, int pitch, int y) { return (uint16_t *)((uint8_t *)pixels + (size_t)y * pitch); }

// Copies the neighbour's first row (alongY) or first column into this light map's last one.
static void s_matchEdge(Y3DTEXTURE *self, Y3DTEXTURE *next, int alongY)
{
    void *src = nullptr, *dst = nullptr;
    int sp = 0, dp = 0;
    if (!Y3D_TextureLockRead(next, 0, &src, &sp))
        return;
    // The edge goes through a local buffer so that the two textures are never locked at the same
    // time.
    uint16_t edge[YG_TILE_TEXELS];
    for (int k = 0; k < YG_TILE_TEXELS; k++)
        edge[k] = alongY ? s_row(src, sp, 0)[k] : s_row(src, sp, k)[0];
    Y3D_TextureUnlock(next, 0);
    if (!Y3D_TextureLockWrite(self, 0, &dst, &dp))
        return;
    for (int k = 0; k < YG_TILE_TEXELS; k++) {
        if (alongY)
            s_row(dst, dp, YG_TILE_TEXELS - 1)[k] = edge[k];
        else
            s_row(dst, dp, k)[YG_TILE_TEXELS - 1] = edge[k];
    }
    Y3D_TextureUnlock(self, 0);
}

void ygTractGridStitchTiles(ygTractGrid_t *grid)
{
    if (!grid)
        return;
    if (ygTerrain_EdgeMode == 0) {
        // Stopping one tile short keeps the r + 1 and c + 1 neighbours inside the grid.
        for (int r = 0; r < YG_GRID_TILES - 1; r++)
            for (int c = 0; c < YG_GRID_TILES - 1; c++) {
                ygTile_t *t = grid->cells[r * YG_GRID_TILES + c].tile;
                if (!t)
                    continue;
                ygTile_t *up = grid->cells[(r + 1) * YG_GRID_TILES + c].tile;
                // The flag is cleared only when the neighbour is there. A tile beside an empty
                // slot stays marked and is matched by a later call, once that slot is filled.
                if ((t->flags & YG_TILE_EDGE_Y) && up) {
                    t->flags &= ~YG_TILE_EDGE_Y;
                    s_matchEdge(t->lightMap, up->lightMap, 1);
                }
                ygTile_t *right = grid->cells[r * YG_GRID_TILES + c + 1].tile;
                if ((t->flags & YG_TILE_EDGE_X) && right) {
                    t->flags &= ~YG_TILE_EDGE_X;
                    s_matchEdge(t->lightMap, right->lightMap, 0);
                }
            }
        return;
    }
    for (auto &cell : grid->cells) {
        ygTile_t *t = cell.tile;
        if (!t || !(t->flags & YG_TILE_EDGES))
            continue;
        t->flags &= ~YG_TILE_EDGES;
        void *p = nullptr;
        int pitch = 0;
        if (!Y3D_TextureLockWrite(t->lightMap, 0, &p, &pitch))
            continue;
        for (int k = 0; k < YG_TILE_TEXELS; k++) {
            if (ygTerrain_EdgeMode == 2) {
                s_row(p, pitch, 15)[k] = 0;
                s_row(p, pitch, k)[15] = 0;
            }
            s_row(p, pitch, 31)[k] = 0;
            s_row(p, pitch, k)[31] = 0;
        }
        Y3D_TextureUnlock(t->lightMap, 0);
    }
}

// Keeps the top bits of each channel. For 255, 128, 8 the result is 0xFC01 in 5-6-5 and 0x7E01 in
// 5-5-5, where bit 15 stays clear.
static uint16_t s_pack(int is565, uint8_t r, uint8_t g, uint8_t b)
{
    if (is565)
        return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

int ygTractPaintRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t maskR,
                     uint8_t maskG, uint8_t maskB, uint8_t valueR, uint8_t valueG, uint8_t valueB)
{
    if (!tract || !ygTerrainLightMapFormat())
        return 0;
    // Four input units make one texel, and both ends are rounded separately: x = 6, width = 8
    // covers texels 1 and 2, while x = 4, width = 3 covers none. The end is exclusive.
    const int sx0 = x / 4, sx1 = (x + width) / 4, sy0 = y / 4, sy1 = (y + height) / 4;
    for (int k = 0; k < 16; k++) {
        ygTile_t *t = &tract->tiles[k];
        const int tx = (k % 4) * 32, ty = (k / 4) * 32;
        // Intersects the rectangle with the tile's 32 texels. Texels 20 to 40 become 20 to 32 in
        // the first tile of a row and 32 to 40, locally 0 to 8, in the second.
        const int x0 = sx0 > tx ? sx0 : tx, x1 = sx1 < tx + 32 ? sx1 : tx + 32;
        const int y0 = sy0 > ty ? sy0 : ty, y1 = sy1 < ty + 32 ? sy1 : ty + 32;
        if (x0 >= x1 || y0 >= y1 || !t->lightMap)
            continue;
        const int is565 = s_is565(t->lightMap);
        const uint16_t mask = s_pack(is565, maskR, maskG, maskB), value = s_pack(is565, valueR, valueG, valueB);
        void *p = nullptr;
        int pitch = 0;
        if (!Y3D_TextureLockWrite(t->lightMap, 0, &p, &pitch))
            continue;
        for (int yy = y0; yy < y1; yy++) {
            uint16_t *row = s_row(p, pitch, yy - ty);
            // Mask bits keep the old texel and value bits are added on top: mask 0 replaces a
            // channel, while mask 255 with value 0 leaves it alone.
            for (int xx = x0; xx < x1; xx++)
                row[xx - tx] = (uint16_t)((row[xx - tx] & mask) | value);
        }
        Y3D_TextureUnlock(t->lightMap, 0);
    }
    return 1;
}

// Walks the light-map texels of a rectangle tile by tile; `texels` holds the rectangle row by row.
static int s_CopyRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t *out,
                      const uint16_t *in)
{
    if (!tract || !ygTerrainLightMapFormat())
        return 0;
    // The caller's buffer holds stride * (sy1 - sy0) texels, not width * height: an 8 by 8
    // rectangle at 0, 0 needs 4. Texels are copied raw in the light map's own format. Parts
    // outside the tract keep their place in the buffer but are neither read nor written.
    const int sx0 = x / 4, sx1 = (x + width) / 4, sy0 = y / 4, sy1 = (y + height) / 4, stride = sx1 - sx0;
    for (int k = 0; k < 16; k++) {
        ygTile_t *t = &tract->tiles[k];
        const int tx = (k % 4) * 32, ty = (k / 4) * 32;
        const int x0 = sx0 > tx ? sx0 : tx, x1 = sx1 < tx + 32 ? sx1 : tx + 32;
        const int y0 = sy0 > ty ? sy0 : ty, y1 = sy1 < ty + 32 ? sy1 : ty + 32;
        if (x0 >= x1 || y0 >= y1 || !t->lightMap)
            continue;
        void *p = nullptr;
        int pitch = 0;
        // A non-null `in` selects writing into the light map; otherwise the texels go to `out`.
        if (!(in ? Y3D_TextureLockWrite(t->lightMap, 0, &p, &pitch) : Y3D_TextureLockRead(t->lightMap, 0, &p, &pitch)))
            continue;
        for (int yy = y0; yy < y1; yy++) {
            uint16_t *row = s_row(p, pitch, yy - ty);
            // For texels 20 to 40 the stride is 20, so the second row of the tile starting at 32
            // begins at 1 * 20 + 12 = 32.
            size_t at = (size_t)(yy - sy0) * stride + (x0 - sx0);
            if (in)
                memcpy(row + (x0 - tx), in + at, (size_t)(x1 - x0) * 2);
            else
                memcpy(out + at, row + (x0 - tx), (size_t)(x1 - x0) * 2);
        }
        Y3D_TextureUnlock(t->lightMap, 0);
    }
    return 1;
}

int ygTractReadRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t *texels)
{
    return s_CopyRect(tract, x, y, width, height, texels, nullptr);
}

int ygTractWriteRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t *texels)
{
    return s_CopyRect(tract, x, y, width, height, nullptr, texels);
}

// Bounded little-endian reads over the whole file held in memory.
typedef struct {
    const uint8_t *p;
    size_t size, pos;
} s_reader_t;

static int s_take(s_reader_t *r, size_t n)
{
    // pos never passes size, so the subtraction cannot wrap, whereas pos + n could. The position
    // advances before the callers read, which is why they look back from pos.
    if (r->size - r->pos < n)
        return 0;
    r->pos += n;
    return 1;
}

static int s_u8(s_reader_t *r, int *v)
{
    if (!s_take(r, 1))
        return 0;
    *v = r->p[r->pos - 1];
    return 1;
}

static int s_u16(s_reader_t *r, int *v)
{
    if (!s_take(r, 2))
        return 0;
    *v = ybGetU16(r->p + r->pos - 2);
    return 1;
}

// The narrowing cast restores the sign: 0xFFFE arrives as 65534 and becomes -2.
static int s_i16(s_reader_t *r, int *v)
{
    if (!s_u16(r, v))
        return 0;
    *v = (int16_t)(uint16_t)*v;
    return 1;
}

static int16_t s_toSample(float v)
{
    float n = std::nearbyint(v);   // default rounding: ties to even
    // Clamping comes before the cast, since converting a float outside the int16_t range is
    // undefined. 40000 becomes 32767.
    if (n > 32767.0f)
        n = 32767.0f;
    if (n < -32768.0f)
        n = -32768.0f;
    return (int16_t)n;
}

static int s_readTile(s_reader_t *r, ygTile_t *t, float scale)
{
    int a, b, lo, hi;
    if (!s_u8(r, &a) || !s_u8(r, &b))
        return 0;
    // Two bytes of 255 announce the wide form: signed 16-bit minimum, maximum and heights follow.
    // Otherwise the bytes are the range itself and the heights are unsigned bytes. With scale 0.5,
    // bytes 10 and 40 give the range 5 to 20, and a height of 21 becomes 10.5, stored as 10.
    const int wide = a == 255 && b == 255;
    if (wide) {
        if (!s_i16(r, &lo) || !s_i16(r, &hi))
            return 0;
    } else {
        lo = a;
        hi = b;
    }
    t->minHeight = (float)lo * scale;
    t->maxHeight = (float)hi * scale;
    for (int k = 0; k < YG_TILE_SAMPLES * YG_TILE_SAMPLES; k++) {
        int h;
        if (!(wide ? s_i16(r, &h) : s_u8(r, &h)))
            return 0;
        t->samples[k].height = s_toSample((float)h * scale);
    }
    void *p = nullptr;
    int pitch = 0;
    // Checking the whole light map up front means the reads in the loop cannot run short, so there
    // is no failure exit while the texture is locked.
    if (r->size - r->pos < (size_t)YG_TILE_TEXELS * YG_TILE_TEXELS * 2)
        return 0;
    if (!Y3D_TextureLockWrite(t->lightMap, 0, &p, &pitch))
        return 0;
    const int is565 = s_is565(t->lightMap);
    for (int y = 0; y < YG_TILE_TEXELS; y++)
        for (int x = 0; x < YG_TILE_TEXELS; x++) {
            int v = 0;
            s_u16(r, &v);
            // The file stores 5-6-5. For 5-5-5 red and green move down one bit, losing green's
            // lowest, and blue stays: 0x07E0 becomes 0x03E0.
            s_row(p, pitch, y)[x] = is565 ? (uint16_t)v : (uint16_t)(((v >> 1) & 0x7FE0) | (v & 0x1F));
        }
    Y3D_TextureUnlock(t->lightMap, 0);
    return 1;
}

ygTract_t *ygTractRead(const char *fileName, float scale)
{
    if (!fileName || !ygTerrainLightMapFormat())
        return nullptr;
    yfFile_t *f = yfFileIOOpen(fileName, YF_MODE_READ);
    if (!f)
        return nullptr;
    const int64_t size = yfFileGetSize(f);
    // The largest file: 16 tiles of 16-bit heights.
    const int64_t largest = 16 * (6 + 2 * YG_TILE_SAMPLES * YG_TILE_SAMPLES + 2 * YG_TILE_TEXELS * YG_TILE_TEXELS);
    if (size <= 0 || size > largest) {
        yfFileClose(f);
        return nullptr;
    }
    uint8_t *data = (uint8_t *)malloc((size_t)size);
    // A failed allocation yields -1, which can never equal the size, so it shares the failure path
    // below with a short read and a failed ygTractCreate.
    const long got = data ? yfFileIORead(f, data, (size_t)size) : -1;
    yfFileClose(f);
    ygTract_t *t = got == (long)size ? ygTractCreate() : nullptr;
    if (!t) {
        free(data);
        return nullptr;
    }
    s_reader_t r = {data, (size_t)size, 0};
    t->minHeight = 1e38f;
    t->maxHeight = -1e38f;
    int ok = 1;
    for (int k = 0; k < 16 && ok; k++) {
        ygTile_t *tile = &t->tiles[k];
        ok = s_readTile(&r, tile, scale);
        // A fresh light map: all four edges are to be matched again.
        tile->flags = (uint32_t)((k / 4 + k % 4) & 1) | YG_TILE_EDGES;
        tile->waterLevel = YG_NO_WATER;
        // This has to follow the flags, which decide the diagonal the errors are measured along.
        ygTileComputeErrors(tile);
        if (tile->minHeight < t->minHeight)
            t->minHeight = tile->minHeight;
        if (tile->maxHeight > t->maxHeight)
            t->maxHeight = tile->maxHeight;
    }
    free(data);
    // A file that ends early yields no tract at all, never a partly filled one. Bytes left over
    // after the sixteenth tile are ignored. The caller owns the returned tract.
    if (!ok) {
        ygTractFree(t);
        return nullptr;
    }
    return t;
}
