// Span buffer: per screen row the ordered list of column intervals that nothing has covered yet.
// Opaque polygons are carved out of the gaps front to back; a polygon touching no gap is hidden.
#pragma once
#include <cstdint>

#include "engine/y3dbatch.h"

#define Y3D_SPAN_BLOCK_GAPS 4096
// Pixel x is column x + 4; pixel row y is row y + 2.
#define Y3D_SPAN_GUARD_X 4
#define Y3D_SPAN_GUARD_Y 2
#define Y3D_SPAN_MAXWIDTH 16384

typedef struct Y3DSPANGAP_s {
    struct Y3DSPANGAP_s *next;
    int32_t first, last;   // free columns, inclusive
} Y3DSPANGAP;

typedef struct Y3DSPANBLOCK_s {
    Y3DSPANGAP *gaps;   // Y3D_SPAN_BLOCK_GAPS of them
    struct Y3DSPANBLOCK_s *next;
} Y3DSPANBLOCK;

typedef struct {
    Y3DSPANBLOCK *curBlock;
    Y3DSPANBLOCK *firstBlock;
    Y3DSPANGAP *nextFresh;   // of the current block
    Y3DSPANGAP *freeList;
    int32_t gapsLeft;        // in the current block
    Y3DSPANGAP **rows;       // height + 4 heads; null until a reset succeeds
    int32_t rowCapacity;
    int32_t width, height;
} Y3DSPANBUFFER;

// A buffer with its first block and no rows (everything reports visible); null without memory.
Y3DSPANBUFFER *Y3D_SpanBufferCreate(void);
void Y3D_SpanBufferFree(Y3DSPANBUFFER *buffer);
// Starts a frame: one gap over each whole screen row. 0 for a height above one block's gaps
// (4096), a width above Y3D_SPAN_MAXWIDTH, a negative size or without memory: the buffer is then
// left without rows.
int Y3D_SpanBufferReset(Y3DSPANBUFFER *buffer, int width, int height);

// Carves the polygon out of the gaps: 1 when a gap changed, else 0. 1 for a null buffer, a buffer
// without rows or a polygon with a position that is not a number.
int Y3D_SpanBufferAddPolygon(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX *vertices);
int Y3D_SpanBufferAddPolygon2(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX2 *vertices);
// 1 when the polygon overlaps a gap; changes nothing.
int Y3D_SpanBufferTestPolygon(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX *vertices);
int Y3D_SpanBufferTestPolygon2(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX2 *vertices);
// rect = x0, y0, x1, y1 in pixels, inclusive: 1 when it overlaps a gap.
int Y3D_SpanBufferTestRect(Y3DSPANBUFFER *buffer, const float rect[4]);
