// Terrain renderer: every frame each visible tile's pair of binary triangle trees is rebuilt,
// culled against the view frustum and split by distance and nested height error (with forced
// splits that keep the mesh free of cracks, also across tiles), then drawn as one indexed
// two-texture list per tile with per-vertex fog, followed by the tile's water surface.
#pragma once
#include <cstdint>

#include "engine/content/ygtract.h"
#include "engine/y3dbatch.h"
#include "engine/y3dcamera.h"

// Refines and draws the visible tiles, mapped through the camera's viewport rectangle and kept to
// it; nothing for a null grid or camera or without a node pool.
void ygTractGridDraw(ygTractGrid_t *grid, Y3DCAMERA *camera);
// Water surfaces on (nonzero) or off, for all grids.
void ygTerrainSetWaterVisible(int flag);

// The detail factor that scales the split distance (0.65 until the feedback pins it at 0.7).
float ygTerrainGetDetailFactor(void);
// Triangle pairs drawn by the last draw.
int ygTerrainPairsDrawn(void);
// Triangle pairs allocated from the node pool since its last reset (roots count one pair a cell).
int ygTerrainPairsAllocated(void);
// For tools and tests, after a draw and before the next one: builds the mesh of the given cell
// from its current trees, as the last draw sent it (x and y relative to that draw's eye), and
// hands out the module's arrays. 0 for an empty or culled cell.
int ygTerrainTileMesh(ygTractGrid_t *grid, int cellIndex, const Y3DVERTEX2 **vertices, int *vertexCount,
                      const uint16_t **indices, int *indexCount);

// Exports the whole grid as a text mesh: roots split while the error term at their base midpoint
// is at least minError (down to depth 10), one "v" line per corner and split and one "f" line per
// leaf. Also writes the light maps as "texture.raw" (1024 x 1024 RGB) in the program folder.
// Returns the triangle pairs allocated; 0 for a null grid, without a node pool, or when the mesh
// file cannot be created. Not while a frame is being drawn: it shares the node pool.
int ygTractGridWriteObj(ygTractGrid_t *grid, const char *fileName, int32_t minError);
