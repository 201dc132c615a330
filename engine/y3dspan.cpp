// Span buffer: gaps from fixed blocks and a free list, carved by polygons and tested by polygons
// and rectangles.
#include "engine/y3dspan.h"

#include <cmath>
#include <cstdlib>

#include "engine/y3dscan.h"

// Keeps the uncovered part of the screen as one sorted chain of column intervals per row, shrinks
// it as polygons are added and answers whether a shape still touches it. A reset must succeed
// before there are rows; until then adding and testing both answer 1. Polygons go through s_Add
// and s_Test, which hand Y3D_ScanPolygon a callback that works on one row's chain. Intervals are
// taken from the free list first and then from the blocks, which a reset rewinds without freeing,
// so memory gained in one frame serves the next.
static Y3DSPANBLOCK *s_NewBlock(void)
{
    Y3DSPANBLOCK *node = (Y3DSPANBLOCK *)calloc(1, sizeof(Y3DSPANBLOCK));
    if (!node)
        return nullptr;
    node->gaps = (Y3DSPANGAP *)malloc(sizeof(Y3DSPANGAP) * Y3D_SPAN_BLOCK_GAPS);
    if (!node->gaps) {
        free(node);
        return nullptr;
    }
    return node;
}

Y3DSPANBUFFER *Y3D_SpanBufferCreate(void)
{
    Y3DSPANBUFFER *b = (Y3DSPANBUFFER *)calloc(1, sizeof(Y3DSPANBUFFER));
    if (!b)
        return nullptr;
    b->firstBlock = b->curBlock = s_NewBlock();
    if (!b->firstBlock) {
        free(b);
        return nullptr;
    }
    b->nextFresh = b->firstBlock->gaps;
    b->gapsLeft = Y3D_SPAN_BLOCK_GAPS;
    return b;
}

// The gaps live inside the blocks, so freeing the blocks also ends those still hanging in rows or
// in the free list.
void Y3D_SpanBufferFree(Y3DSPANBUFFER *buffer)
{
    if (!buffer)
        return;
    for (Y3DSPANBLOCK *node = buffer->firstBlock; node;) {
        Y3DSPANBLOCK *next = node->next;
        free(node->gaps);
        free(node);
        node = next;
    }
    free(buffer->rows);
    free(buffer);
}

// Null rows make the add and test calls answer visible, and the zero capacity makes the next reset
// allocate again.
static void s_DropRows(Y3DSPANBUFFER *b)
{
    free(b->rows);
    b->rows = nullptr;
    b->rowCapacity = 0;
    b->width = b->height = 0;
}

int Y3D_SpanBufferReset(Y3DSPANBUFFER *buffer, int width, int height)
{
    if (!buffer)
        return 0;
    // Every row's first gap comes from the first block, so a taller screen cannot be served.
    if (width < 0 || height < 0 || width > Y3D_SPAN_MAXWIDTH || height > Y3D_SPAN_BLOCK_GAPS) {
        s_DropRows(buffer);
        return 0;
    }
    // Two guard rows lie above the screen and two below: height 480 needs 484 heads.
    int rowCount = height + 2 * Y3D_SPAN_GUARD_Y;
    if (buffer->rowCapacity < rowCount) {
        Y3DSPANGAP **rows = (Y3DSPANGAP **)realloc(buffer->rows, sizeof(Y3DSPANGAP *) * (size_t)rowCount);
        if (!rows) {
            s_DropRows(buffer);
            return 0;
        }
        buffer->rows = rows;
        buffer->rowCapacity = rowCount;
    }
    buffer->width = width;
    buffer->height = height;
    buffer->curBlock = buffer->firstBlock;
    // The first height gaps of the block belong to the rows, so fresh ones start after them: at
    // height 480, 3616 remain. Blocks linked in earlier frames stay linked for s_AllocGap.
    buffer->nextFresh = buffer->firstBlock->gaps + height;
    buffer->gapsLeft = Y3D_SPAN_BLOCK_GAPS - height;
    buffer->freeList = nullptr;
    Y3DSPANGAP **rows = buffer->rows;
    // Guard rows hold no gap, so whatever falls there neither carves nor counts as visible.
    rows[0] = rows[1] = rows[rowCount - 2] = rows[rowCount - 1] = nullptr;
    for (int y = 0; y < height; y++) {
        Y3DSPANGAP *g = &buffer->firstBlock->gaps[y];
        g->next = nullptr;
        g->first = Y3D_SPAN_GUARD_X;
        g->last = width + Y3D_SPAN_GUARD_X - 1;
        // A screen without columns has nothing free (a gap is never empty).
        rows[y + Y3D_SPAN_GUARD_Y] = width > 0 ? g : nullptr;
    }
    return 1;
}

// Null when a new block is needed and there is no memory for it.
static Y3DSPANGAP *s_AllocGap(Y3DSPANBUFFER *b)
{
    if (b->freeList) {
        Y3DSPANGAP *g = b->freeList;
        b->freeList = g->next;
        return g;
    }
    // The next block may already be linked from an earlier frame. curBlock moves on once that
    // block exists, so a failed allocation leaves the buffer usable and a later call tries again.
    if (b->gapsLeft == 0) {
        if (!b->curBlock->next) {
            b->curBlock->next = s_NewBlock();
            if (!b->curBlock->next)
                return nullptr;
        }
        b->curBlock = b->curBlock->next;
        b->nextFresh = b->curBlock->gaps;
        b->gapsLeft = Y3D_SPAN_BLOCK_GAPS;
    }
    b->gapsLeft--;
    return b->nextFresh++;
}

// Takes columns [l, end) out of the row's gaps; true when a gap changed.
static bool s_Carve(Y3DSPANBUFFER *b, Y3DSPANGAP **link, int l, int end)
{
    int r = end - 1;
    bool changed = false;
    while (Y3DSPANGAP *g = *link) {
        // The chain is ascending, so no later gap can reach the span either.
        if (g->first > r)
            break;
        if (g->last < l) {
            link = &g->next;
            continue;
        }
        changed = true;
        // A fully covered gap goes to the free list. link stays put, since it now leads to the
        // following gap.
        if (g->first >= l && g->last <= r) {
            *link = g->next;
            g->next = b->freeList;
            b->freeList = g;
            continue;
        }
        // This gap runs past r, so nothing after it can overlap: trim its left end and stop.
        if (g->first >= l) {
            g->first = end;
            break;
        }
        // The span lies inside the gap: 4 to 643 carved by [100, 200) leaves 4 to 99 and 200 to
        // 643.
        if (g->last > r) {
            // Without memory for the right part the gap stays whole: it then only keeps open
            // columns that are covered, which hides nothing wrongly.
            Y3DSPANGAP *right = s_AllocGap(b);
            if (right) {
                right->first = end;
                right->last = g->last;
                right->next = g->next;
                g->next = right;
                g->last = l - 1;
            }
            break;
        }
        g->last = l - 1;
        link = &g->next;
    }
    return changed;
}

template <class V>
static int s_Add(Y3DSPANBUFFER *b, int n, const V *v)
{
    if (!b || !b->rows)
        return 1;
    bool visible = false;
    // The limits include the guards on both sides, and y indexes rows with no offset added.
    int r = Y3D_ScanPolygon(v, n, b->height + 2 * Y3D_SPAN_GUARD_Y, b->width + 2 * Y3D_SPAN_GUARD_X,
                            [&](int y, int first, int end) {
                                if (s_Carve(b, &b->rows[y], first, end))
                                    visible = true;
                                return false;
                            });
    return r < 0 || visible;
}

template <class V>
static int s_Test(Y3DSPANBUFFER *b, int n, const V *v)
{
    if (!b || !b->rows)
        return 1;
    int r = Y3D_ScanPolygon(v, n, b->height + 2 * Y3D_SPAN_GUARD_Y, b->width + 2 * Y3D_SPAN_GUARD_X,
                            [&](int y, int first, int end) {
                                // Stops at the first gap that starts beyond the span, which relies
                                // on the ascending order.
                                for (const Y3DSPANGAP *g = b->rows[y]; g && g->first <= end - 1; g = g->next)
                                    if (g->last >= first)
                                        return true;
                                return false;
                            });
    return r != 0;
}

int Y3D_SpanBufferAddPolygon(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX *vertices)
{
    return s_Add(buffer, n, vertices);
}

int Y3D_SpanBufferAddPolygon2(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX2 *vertices)
{
    return s_Add(buffer, n, vertices);
}

int Y3D_SpanBufferTestPolygon(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX *vertices)
{
    return s_Test(buffer, n, vertices);
}

int Y3D_SpanBufferTestPolygon2(Y3DSPANBUFFER *buffer, int n, const Y3DTLVERTEX2 *vertices)
{
    return s_Test(buffer, n, vertices);
}

// Casting a NaN or an out-of-range float to int is undefined, so both are dealt with before the
// cast. Truncation is toward zero: 10.9 gives 10 and -0.5 gives 0.
static int s_Trunc(float v)
{
    if (std::isnan(v))
        return 0;
    return (int)std::clamp((double)v, -Y3D_SCAN_LIMIT, Y3D_SCAN_LIMIT);
}

int Y3D_SpanBufferTestRect(Y3DSPANBUFFER *buffer, const float rect[4])
{
    if (!buffer || !buffer->rows)
        return 1;
    int x0 = s_Trunc(rect[0]), y0 = s_Trunc(rect[1]), x1 = s_Trunc(rect[2]), y1 = s_Trunc(rect[3]);
    if (x1 < 0 || y1 < 0 || x0 >= buffer->width || y0 >= buffer->height || x1 < x0 || y1 < y0)
        return 0;
    // Rows are clamped because they index the array: 470 to 500 at height 480 becomes rows 472 to
    // 481. Columns need no clamp, as they are merely compared with gaps.
    int rowFirst = std::max(y0, 0) + Y3D_SPAN_GUARD_Y;
    int rowLast = std::min(y1, buffer->height - 1) + Y3D_SPAN_GUARD_Y;
    for (int y = rowFirst; y <= rowLast; y++)
        for (const Y3DSPANGAP *g = buffer->rows[y]; g && g->first <= x1 + Y3D_SPAN_GUARD_X; g = g->next)
            if (g->last >= x0 + Y3D_SPAN_GUARD_X)
                return 1;
    return 0;
}
