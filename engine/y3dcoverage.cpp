// Coverage buffer: writing and testing screen polygons and rectangles against the depth keys.
#include "engine/y3dcoverage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/y3dscan.h"

// Records how near the opaque geometry already covers each cell of a screen grid and answers
// whether another shape could still show. A caller creates a buffer, sizes it for the screen,
// which also clears it, then adds polygons and tests polygons or rectangles. Both vertex layouts
// share s_Add and s_Test, and depths are compared as integer keys from Y3D_CoverageDepthKey. A
// buffer without rows reports visible, so a failed allocation costs speed and not missing
// geometry.
Y3DCOVERAGE *Y3D_CoverageCreate(void)
{
    return (Y3DCOVERAGE *)calloc(1, sizeof(Y3DCOVERAGE));
}

// The keys of all rows are one block that rows[0] points to, so one free covers them. The zeroed
// capacities make the next resize allocate again.
static void s_FreeRows(Y3DCOVERAGE *c)
{
    if (c->rows)
        free(c->rows[0]);
    free(c->rows);
    c->rows = nullptr;
    c->cellsPerRow = c->rowCount = c->cellCapacity = c->rowCapacity = 0;
}

void Y3D_CoverageFree(Y3DCOVERAGE *coverage)
{
    if (!coverage)
        return;
    s_FreeRows(coverage);
    free(coverage);
}

int Y3D_CoverageResize(Y3DCOVERAGE *coverage, int width, int height)
{
    if (!coverage)
        return 0;
    if (width < 0 || height < 0 || width > Y3D_COVERAGE_MAXSIZE || height > Y3D_COVERAGE_MAXSIZE) {
        s_FreeRows(coverage);
        return 0;
    }
    // The guard band lies on both sides: 640 x 480 becomes 648 cells by 484 rows.
    int cells = width + 2 * Y3D_COVERAGE_GUARD_X, rows = height + 2 * Y3D_COVERAGE_GUARD_Y;
    if (!coverage->rows || cells > coverage->cellCapacity || rows > coverage->rowCapacity) {
        s_FreeRows(coverage);
        uint32_t **rowArray = (uint32_t **)malloc(sizeof(uint32_t *) * (size_t)rows);
        uint32_t *keys = (uint32_t *)malloc(sizeof(uint32_t) * (size_t)cells * (size_t)rows);
        if (!rowArray || !keys) {
            free(rowArray);
            free(keys);
            return 0;
        }
        for (int y = 0; y < rows; y++)
            rowArray[y] = keys + (size_t)y * (size_t)cells;
        coverage->rows = rowArray;
        coverage->cellCapacity = cells;
        coverage->rowCapacity = rows;
    }
    // The current size bounds every operation, so cells beyond it left from a larger frame are
    // never read.
    coverage->cellsPerRow = cells;
    coverage->rowCount = rows;
    for (int y = 0; y < rows; y++)
        memset(coverage->rows[y], 0xFF, sizeof(uint32_t) * (size_t)cells);
    return 1;
}

uint32_t Y3D_CoverageDepthKey(float z)
{
    if (!(z > 0.0f))
        return 0;
    // The largest key, 0xFFFFFF00, is the biggest float below 2^32, so the cast below cannot
    // overflow. A depth of 0.5 gives 2147483520.
    if (z >= 1.0f)
        return 4294967040u;
    return (uint32_t)(z * 4294967040.0f);
}

template <class V>
static int s_Add(Y3DCOVERAGE *c, int n, const V *v)
{
    if (!c || !c->rows)
        return 1;
    // One key stands for the whole polygon; taking the farthest vertex means it never claims to
    // cover more depth than it does.
    float far = 0.0f;
    for (int i = 0; i < n; i++)
        far = std::max(far, v[i].z);
    uint32_t key = Y3D_CoverageDepthKey(far);
    int visible = 0;
    int r = Y3D_ScanPolygon(v, n, c->rowCount, c->cellsPerRow, [&](int y, int first, int end) {
        uint32_t *row = c->rows[y];
        // An equal key lowers nothing, so the same polygon added twice reports 0 the second time.
        for (int x = first; x < end; x++)
            if (key < row[x]) {
                row[x] = key;
                visible = 1;
            }
        return false;
    });
    return r < 0 ? 1 : visible;
}

template <class V>
static int s_Test(Y3DCOVERAGE *c, int n, const V *v)
{
    if (!c || !c->rows)
        return 1;
    float nearest = 1e38f;
    for (int i = 0; i < n; i++)
        nearest = std::min(nearest, v[i].z);
    uint32_t key = Y3D_CoverageDepthKey(nearest);
    int r = Y3D_ScanPolygon(v, n, c->rowCount, c->cellsPerRow, [&](int y, int first, int end) {
        const uint32_t *row = c->rows[y];
        for (int x = first; x < end; x++)
            if (row[x] > key)
                return true;
        return false;
    });
    // Nonzero covers both a farther cell, which ends the scan, and the negative result for a bad
    // position.
    return r != 0;
}

int Y3D_CoverageAddPolygon(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX *vertices)
{
    return s_Add(coverage, n, vertices);
}

int Y3D_CoverageAddPolygon2(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX2 *vertices)
{
    return s_Add(coverage, n, vertices);
}

int Y3D_CoverageTestPolygon(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX *vertices)
{
    return s_Test(coverage, n, vertices);
}

int Y3D_CoverageTestPolygon2(Y3DCOVERAGE *coverage, int n, const Y3DTLVERTEX2 *vertices)
{
    return s_Test(coverage, n, vertices);
}

// Truncation toward zero of a rectangle edge held within the fixed-point range.
static int s_Trunc(float v)
{
    // Casting NaN or an out-of-range float to int is undefined, hence this test and the clamp.
    if (std::isnan(v))
        return 0;
    return (int)std::clamp((double)v, -Y3D_SCAN_LIMIT, Y3D_SCAN_LIMIT);
}

int Y3D_CoverageTestRect(Y3DCOVERAGE *coverage, const float rect[4], float depth)
{
    if (!coverage || !coverage->rows)
        return 1;
    int x0 = s_Trunc(rect[0]), y0 = s_Trunc(rect[1]), x1 = s_Trunc(rect[2]), y1 = s_Trunc(rect[3]);
    if (x1 < 0 || y1 < 0 || x0 >= coverage->cellsPerRow || y0 >= coverage->rowCount)
        return 0;
    // With a width of 640, x0 = 645 passes the test above but becomes cell 649, past the last cell
    // 647, so the loops run empty and the result is 0.
    int rowFirst = std::max(y0 + Y3D_COVERAGE_GUARD_Y, 0);
    int rowLast = std::min(y1 + Y3D_COVERAGE_GUARD_Y, coverage->rowCount - 1);
    int cellFirst = std::max(x0 + Y3D_COVERAGE_GUARD_X, 0);
    int cellLast = std::min(x1 + Y3D_COVERAGE_GUARD_X, coverage->cellsPerRow - 1);
    uint32_t key = Y3D_CoverageDepthKey(depth);
    for (int y = rowFirst; y <= rowLast; y++) {
        const uint32_t *row = coverage->rows[y];
        for (int x = cellFirst; x <= cellLast; x++)
            if (row[x] > key)
                return 1;
    }
    return 0;
}
