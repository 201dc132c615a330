// Scan conversion shared by the coverage and span buffers: vertices to 16.16 with the guard
// offsets, 16.16 edge walking with the top-left fill rule, and every row and span kept within the
// caller's buffer however far the polygon reaches past it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#define Y3D_SCAN_MAXVERTS 256

// Positions are held to this many pixels either way so that 16.16 values, edge steps and their
// products stay within 64 bits; a polygon reaching that far is far off screen anyway.
#define Y3D_SCAN_LIMIT 4194304.0

struct Y3DScanEdge {
    int from, to;      // vertex indices
    int64_t endRow;    // first scanline the edge no longer covers
    double slope;      // 16.16 x per 16.16 y
    int64_t x, step;   // 16.16 ceiling position on the current scanline, and per scanline
};

struct Y3DScanFixed {
    int64_t x, y, row;   // 16.16 with the guard offsets; row = ceil(y)
};

// Edge position on scanline y, measured from the edge's start so that no error builds up over
// scanlines skipped above the buffer.
inline int64_t Y3D_ScanEdgeStart(const Y3DScanEdge &e, const Y3DScanFixed *p, int64_t y)
{
    return p[e.from].x + std::llrint((double)((y << 16) - p[e.from].y) * e.slope) + 65535;
}

inline void Y3D_ScanEdgeSetup(Y3DScanEdge &e, const Y3DScanFixed *p, int64_t y)
{
    e.slope = (double)(p[e.to].x - p[e.from].x) / (double)(p[e.to].y - p[e.from].y);
    e.step = std::llrint(e.slope * 65536.0);
    e.x = Y3D_ScanEdgeStart(e, p, y);
}

// Calls span(row, first, end) for every scanline row in [0, rowCount) with the covered columns
// [first, end) cut to [0, cellCount), skipping empty spans; span returns true to stop the walk.
// Returns -1 for too many vertices or a position that is not a number (nothing scanned), 1 when
// span stopped the walk, else 0.
template <class V, class Span>
int Y3D_ScanPolygon(const V *v, int n, int64_t rowCount, int64_t cellCount, Span &&span)
{
    static Y3DScanFixed p[Y3D_SCAN_MAXVERTS];
    if (n < 3)
        return 0;
    if (n > Y3D_SCAN_MAXVERTS)
        return -1;
    int top = 0;
    for (int i = 0; i < n; i++) {
        if (std::isnan(v[i].x) || std::isnan(v[i].y))
            return -1;
        double x = std::clamp((double)v[i].x, -Y3D_SCAN_LIMIT, Y3D_SCAN_LIMIT);
        double y = std::clamp((double)v[i].y, -Y3D_SCAN_LIMIT, Y3D_SCAN_LIMIT);
        p[i].x = std::llrint(x * 65536.0) + 4 * 65536;
        p[i].y = std::llrint(y * 65536.0) + 2 * 65536;
        p[i].row = (p[i].y + 65535) >> 16;
        if (p[i].row < p[top].row)
            top = i;
    }
    // The winding decides which neighbour chain is the left edge (from the held positions, so
    // that infinite ones give a sign too).
    double d = (double)(p[0].y - p[2].y) * (double)(p[1].x - p[2].x) -
               (double)(p[0].x - p[2].x) * (double)(p[1].y - p[2].y);
    int leftDir = d < 0 ? n - 1 : 1;
    int rightDir = d < 0 ? 1 : n - 1;

    int64_t y = p[top].row;
    Y3DScanEdge left = {top, top, y, 0, 0, 0}, right = left;
    int steps = n;   // edge steps left, shared by both chains
    for (;;) {
        bool newLeft = false, newRight = false;
        while (left.endRow <= y) {
            if (steps == 0)
                return 0;
            steps--;
            left.from = left.to;
            left.to = (left.to + leftDir) % n;
            left.endRow = p[left.to].row;
            newLeft = true;
        }
        while (right.endRow <= y) {
            if (steps == 0)
                return 0;
            steps--;
            right.from = right.to;
            right.to = (right.to + rightDir) % n;
            right.endRow = p[right.to].row;
            newRight = true;
        }
        if (newLeft)
            Y3D_ScanEdgeSetup(left, p, y);
        if (newRight)
            Y3D_ScanEdgeSetup(right, p, y);
        int64_t yEnd = std::min(left.endRow, right.endRow);
        if (y < 0) {
            // Above the buffer: go straight to its first row or the end of these edges.
            y = std::min<int64_t>(yEnd, 0);
            left.x = Y3D_ScanEdgeStart(left, p, y);
            right.x = Y3D_ScanEdgeStart(right, p, y);
        }
        for (; y < yEnd; y++) {
            if (y >= rowCount)
                return 0;
            int64_t first = std::max<int64_t>(left.x >> 16, 0);
            int64_t end = std::min<int64_t>(right.x >> 16, cellCount);
            if (first < end && span((int)y, (int)first, (int)end))
                return 1;
            left.x += left.step;
            right.x += right.step;
        }
    }
}
