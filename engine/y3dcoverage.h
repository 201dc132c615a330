// Coverage buffer: a software occlusion buffer of 32-bit depth keys at screen resolution with a
// guard band. Opaque polygons are written at their farthest depth; a polygon that lowers no cell,
// or a screen rectangle with no cell farther than its depth, is hidden.
#pragma once
#include <cstdint>

#include "engine/y3dbatch.h"

// Pixel (x, y) is cell x + 4 of row y + 2.
#define Y3D_COVERAGE_GUARD_X 4
#define Y3D_COVERAGE_GUARD_Y 2
#define Y3D_COVERAGE_EMPTY 0xFFFFFFFFu
// Largest width or height accepted: keeps cell indices and 16.16 positions well within 32 bits.
#define Y3D_COVERAGE_MAXSIZE 16384

typedef struct Y3DCOVERAGE_s {
    int32_t cellsPerRow;   // width + 8 of the last resize
    int32_t rowCount;      // height + 4 of the last resize
    uint32_t **rows;       // rowCount rows of cellsPerRow keys; null before the first resize
    int32_t cellCapacity;  // cells per allocated row
    int32_t rowCapacity;   // allocated rows
} Y3DCOVERAGE;

// An empty buffer without rows (every operation on it reports visible); null without memory.
Y3DCOVERAGE *Y3D_CoverageCreate(void);
void Y3D_CoverageFree(Y3DCOVERAGE *coverage);
// Sizes the buffer for a width x height screen (growing its allocation when needed) and clears it.
// 0 for a size below 0 or above Y3D_COVERAGE_MAXSIZE, or without memory: the buffer is then left
// without rows.
int Y3D_CoverageResize(Y3DCOVERAGE *coverage, int width, int height);

// The key of a screen depth (0 near .. 1 far); never the empty value.
uint32_t Y3D_CoverageDepthKey(float z);

// Writes the polygon at its farthest depth: 1 when a cell was lowered, else 0. 1 for a null
// buffer, a buffer without rows or a polygon with a position that is not a number.
int Y3D_CoverageAddPolygon(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX *vertices);
int Y3D_CoverageAddPolygon2(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX2 *vertices);
// 1 when a cell under the polygon is farther than its nearest vertex; writes nothing.
int Y3D_CoverageTestPolygon(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX *vertices);
int Y3D_CoverageTestPolygon2(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX2 *vertices);
// rect = x0, y0, x1, y1 in pixels, inclusive: 1 when a cell in it is farther than the depth.
int Y3D_CoverageTestRect(Y3DCOVERAGE *coverage, const float rect[4], float depth);
