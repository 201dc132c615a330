// Tract grid: the 8 x 8 window of terrain tracts around the viewer, its 32 x 32 tile cells in world
// coordinates, tiles with height samples and nested error terms, and their 16-bit light maps
// (edge matching, grid lines, area highlight). Also the reader of pre-computed tract files.
#pragma once
#include <cstdint>

#include "engine/y3dcamera.h"
#include "engine/y3dtexture.h"
#include "runtime/y3dpool.h"

#define YG_TILE_SAMPLES 33
#define YG_TILE_TEXELS 32
#define YG_GRID_TRACTS 8
#define YG_GRID_TILES 32
#define YG_NO_WATER (-5000.0f)

#define YG_CELL_EMPTY 2u           // cell flag: no tile, never drawn
#define YG_NODE_CULLED 2u          // node flag
#define YG_TILE_SPLIT 1u           // tile flag bit 0: diagonal from (32,0) to (0,32)
#define YG_TILE_EDGE_Y (1u << 2)   // light map changed since its +y edge was matched
#define YG_TILE_EDGE_X (1u << 3)
#define YG_TILE_EDGES (0xFu << 2)  // bits 2..5

typedef struct ygTriNode_s {
    struct ygTriNode_s *edge0;   // across apex .. base 1
    struct ygTriNode_s *edge1;   // across base 2 .. apex
    struct ygTriNode_s *base;
    struct ygTriNode_s *child0;  // child 1 is child0 + 1
    struct ygTriNode_s *child1;
    uint32_t flags;
} ygTriNode_t;

typedef struct {
    int16_t height;
    uint16_t error;
} ygSample_t;

typedef struct {
    float minHeight, maxHeight;
    Y3DTEXTURE *lightMap;
    ygSample_t samples[YG_TILE_SAMPLES * YG_TILE_SAMPLES];   // y * 33 + x
    uint32_t flags;
    float waterLevel;
} ygTile_t;

typedef struct {
    float minHeight, maxHeight;
    ygTile_t tiles[16];   // row * 4 + column
} ygTract_t;

typedef struct {
    float x0, y0, x1, y1;
    ygTile_t *tile;
    ygTriNode_t rootA, rootB;
    uint32_t flags;
} ygTileCell_t;

typedef struct {
    float originX, originY;
    float farX, farY;
    float minHeight, maxHeight;
    float spacing;
    ygTract_t *slots[YG_GRID_TRACTS * YG_GRID_TRACTS];   // column + row * 8, not owned
    ygTileCell_t cells[YG_GRID_TILES * YG_GRID_TILES];   // tile row * 32 + tile column
    Y3DTEXTURE *detailTexture, *waterTexture1, *waterTexture2;   // not owned
    Y3DCAMERA *camera;   // owned working copy for drawing
    uint32_t userData;
} ygTractGrid_t;

// One entry of the renderer's tile traversal.
typedef struct {
    ygTriNode_t *node;
    uint16_t apex, base1, base2;    // vertex indices
    uint8_t ax, ay, b1x, b1y, b2x, b2y;   // sample coordinates 0..32
    int depth;
} ygTerrainStackEntry_t;

#define YG_TERRAIN_STACK_SIZE 2048

// Shared by all grids while at least one exists (null otherwise).
extern Y3DPOOL *ygTerrain_NodePool;
extern ygTerrainStackEntry_t *ygTerrain_Stack;
extern int ygTerrain_EdgeMode;

ygTractGrid_t *ygTractGridCreate(Y3DTEXTURE *detail, Y3DTEXTURE *water1, Y3DTEXTURE *water2, float scale);
void ygTractGridFree(ygTractGrid_t *grid);
void ygTractGridSetScale(ygTractGrid_t *grid, float scale);
void ygTractGridSetOrigin(ygTractGrid_t *grid, int32_t column, int32_t row);
void ygTractGridShiftPosX(ygTractGrid_t *grid);
void ygTractGridShiftNegX(ygTractGrid_t *grid);
void ygTractGridShiftPosY(ygTractGrid_t *grid);
void ygTractGridShiftNegY(ygTractGrid_t *grid);
void ygTractGridSetTract(ygTractGrid_t *grid, ygTract_t *tract, int column, int row);
void ygTractGridClearSlot(ygTractGrid_t *grid, int column, int row);
void ygTractGridUpdateTiles(ygTractGrid_t *grid);
void ygTractGridSetUserData(ygTractGrid_t *grid, uint32_t word);

// Null when the device offers none of RGB 565, ARGB 1555 and RGB 555.
ygTract_t *ygTractCreate(void);
void ygTractFree(ygTract_t *tract);
void ygTileComputeErrors(ygTile_t *tile);

// 0 seamless, 1 tile borders black, 2 borders and half lines black. 1, or 0 for another mode.
int ygTerrainSetGridLineMode(int mode);
void ygTractGridStitchTiles(ygTractGrid_t *grid);
// Rectangle in quarter samples from the tract's minimum corner; texel = (texel & mask) | value.
// 0 when no 16-bit light-map format exists (or tract is null), 1 otherwise.
int ygTractPaintRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t maskR,
                     uint8_t maskG, uint8_t maskB, uint8_t valueR, uint8_t valueG, uint8_t valueB);
// The light-map texels of the same rectangle, row by row ((width / 4) x (height / 4) 16-bit texels),
// copied out of the tract or back into it; 0 when no 16-bit format exists or tract is null, 1
// otherwise. A highlight keeps the texels it covers with these so that removing it puts them back.
int ygTractReadRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t *texels);
int ygTractWriteRect(ygTract_t *tract, int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t *texels);
// A tract from a tract file with heights times scale; null when the file cannot be opened, is
// short, or no 16-bit format exists.
ygTract_t *ygTractRead(const char *fileName, float scale);

// The light-map format (first offered of 565, 1555, 555), or null.
Y3DPIXELFORMAT *ygTerrainLightMapFormat(void);
