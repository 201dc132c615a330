// Ground height, water level, terrain picking along a ray, and the map image of a tract grid.
#include "engine/content/ygterrainquery.h"

#include <cmath>

#include "engine/y3dfastmath.h"

// The tile under a point and the point's offset inside it, or null. Conversions truncate toward
// zero, so a point less than a tile outside the minimum edge still lands in index 0.
static const ygTile_t *s_tileAt(const ygTractGrid_t *g, float x, float y, float *fx, float *fy)
{
    if (!g)
        return nullptr;
    // The grid is 8 x 8 slots of 128 spacings a side, and a slot holds 4 x 4 tiles of 32. With a
    // spacing of 10, dx = 1700 gives slot column 1, leaves 420 inside it, and so picks tile column
    // 1 with an offset of 100.
    const float s = g->spacing, dx = x - g->originX, dy = y - g->originY;
    const float tract = 128.0f * s, tile = 32.0f * s;
    const int c = (int)(dx / tract), r = (int)(dy / tract);
    if (c < 0 || c > 7 || r < 0 || r > 7 || !g->slots[c + r * 8])
        return nullptr;
    const float ix = dx - (float)c * tract, iy = dy - (float)r * tract;
    const int i = (int)(ix / tile), j = (int)(iy / tile);
    // Truncation lets a point up to a whole slot below the minimum edge pass as slot 0. This test
    // then drops it once it is a tile or more outside: dx of -1.5 tiles gives i = -1.
    if (i < 0 || i > 3 || j < 0 || j > 3)
        return nullptr;
    *fx = ix - (float)i * tile;
    *fy = iy - (float)j * tile;
    return &g->slots[c + r * 8]->tiles[j * 4 + i];
}

float ygTractGridGetHeight(const ygTractGrid_t *grid, float x, float y)
{
    float fx, fy;
    const ygTile_t *t = s_tileAt(grid, x, y, &fx, &fy);
    if (!t)
        return 0.0f;
    const float u = fx / grid->spacing, v = fy / grid->spacing;
    const int ix = (int)u, iy = (int)v;
    // The reads below reach one sample past ix and iy, up to sample 32 in each direction, so an
    // offset that rounds up to 32 must be stopped here.
    if (ix < 0 || ix > 31 || iy < 0 || iy > 31)
        return 0.0f;
    const float tx = u - (float)ix, ty = v - (float)iy;
    auto h = [t](int sx, int sy) { return (float)t->samples[sy * YG_TILE_SAMPLES + sx].height; };
    // Blends along x on the two sample rows, then along y between them. Corners 10 and 20 over 30
    // and 40 with tx = 0.5 and ty = 0.25 give 15 and 35, so the height is 20.
    const float top = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * tx;
    const float bottom = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

float ygTractGridGetWaterLevel(const ygTractGrid_t *grid, float x, float y)
{
    float fx, fy;
    const ygTile_t *t = s_tileAt(grid, x, y, &fx, &fy);
    return t ? t->waterLevel : YG_NO_WATER;
}

// True only when both ends lie beyond the same limit. A span that starts on one side and ends on
// the other crosses the range and has to be marched.
static int s_outsideRange(float a, float b, float lo, float hi)
{
    return (a < lo && b < lo) || (a > hi && b > hi);
}

// Marches from p along the unit direction d over length L, then refines the crossing.
static int s_march(const ygTractGrid_t *g, const float p[3], const float d[3], float L, float *outX, float *outY,
                   float *outZ, float *outDistance)
{
    if (s_outsideRange(p[0], p[0] + L * d[0], g->originX, g->farX) ||
        s_outsideRange(p[1], p[1] + L * d[1], g->originY, g->farY))
        return 0;
    // The loop takes at most 299 of these 600 steps, so it samples just under half of L. L = 1200
    // gives steps of 2 and a last sample at 598.
    const float step = L / 600.0f;
    float above[3] = {p[0], p[1], p[2]}, below[3];
    int i = 1;
    for (; i < 300; i++) {
        const float q[3] = {p[0] + (float)i * step * d[0], p[1] + (float)i * step * d[1], p[2] + (float)i * step * d[2]};
        // The start point itself is not tested; it is taken as the upper end of the bracket. The
        // first sample under the ground becomes the lower end.
        if (ygTractGridGetHeight(g, q[0], q[1]) > q[2]) {
            below[0] = q[0], below[1] = q[1], below[2] = q[2];
            break;
        }
        above[0] = q[0], above[1] = q[1], above[2] = q[2];
    }
    // Without a crossing, below was never filled, so the refinement must not run.
    if (i == 300)
        return 0;
    // Each pass halves the bracket and keeps one end above the ground and one on or under it.
    // Twenty passes shrink a step of 2 to about 0.000002.
    for (int k = 0; k < 20; k++) {
        const float m[3] = {(above[0] + below[0]) * 0.5f, (above[1] + below[1]) * 0.5f, (above[2] + below[2]) * 0.5f};
        float *side = m[2] <= ygTractGridGetHeight(g, m[0], m[1]) ? below : above;
        side[0] = m[0], side[1] = m[1], side[2] = m[2];
    }
    const float hx = (above[0] + below[0]) * 0.5f, hy = (above[1] + below[1]) * 0.5f;
    // The height is read from the terrain again instead of taken from the bracket, so the returned
    // point lies on the surface, and the distance is measured to that point.
    const float hz = ygTractGridGetHeight(g, hx, hy);
    const float ex = hx - p[0], ey = hy - p[1], ez = hz - p[2];
    *outX = hx;
    *outY = hy;
    *outZ = hz;
    *outDistance = ygFastSqrt(ex * ex + ey * ey + ez * ez);
    return 1;
}

// Scales d to length 1 in place. The negated test turns away a NaN length as well as zero, and d
// is then left unchanged.
static int s_normalise(float d[3])
{
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 0.0f))
        return 0;
    d[0] /= len, d[1] /= len, d[2] /= len;
    return 1;
}

int ygTractGridPick(const ygTractGrid_t *grid, const Y3DCAMERA *camera, int32_t screenX, int32_t screenY, float *outX,
                    float *outY, float *outZ, float *outDistance)
{
    // Both raster sizes less one are divisors below, so each must be at least 2.
    if (!grid || !camera || camera->rasterWidth < 2 || camera->rasterHeight < 2)
        return 0;
    const float fx = (float)screenX / (float)(camera->rasterWidth - 1);
    // Screen rows count down from the top while fy grows upward: with 480 rows, row 0 gives 1 and
    // row 479 gives 0.
    const float fy = (float)(camera->rasterHeight - screenY - 1) / (float)(camera->rasterHeight - 1);
    const float(*c)[3] = camera->worldCorners;   // far: 4 top-left, 5 top-right, 6 bottom-right, 7 bottom-left
    float d[3];
    for (int k = 0; k < 3; k++) {
        const float top = c[4][k] + (c[5][k] - c[4][k]) * fx;
        const float bottom = c[7][k] + (c[6][k] - c[7][k]) * fx;
        d[k] = bottom + (top - bottom) * fy - camera->position[k];
    }
    if (!s_normalise(d))
        return 0;
    // The march covers just under half the length it is given, so twice the far distance makes it
    // reach almost to the far plane.
    return s_march(grid, camera->position, d, 2.0f * camera->farDist, outX, outY, outZ, outDistance);
}

int ygTractGridIntersectSegment(const ygTractGrid_t *grid, float fromX, float fromY, float fromZ, float toX, float toY,
                                float toZ, float *outX, float *outY, float *outZ, float *outDistance)
{
    if (!grid)
        return 0;
    const float p[3] = {fromX, fromY, fromZ};
    float d[3] = {toX - fromX, toY - fromY, toZ - fromZ};
    // The length has to be taken before s_normalise overwrites d. Coinciding end points fail there
    // and return 0.
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!s_normalise(d))
        return 0;
    return s_march(grid, p, d, 2.0f * len, outX, outY, outZ, outDistance);
}

int ygTractGridGetMapImage(const ygTractGrid_t *grid, uint8_t *image)
{
    if (!grid || !image || !ygTerrain_NodePool)
        return 0;
    for (int k = 0; k < YG_GRID_TILES * YG_GRID_TILES; k++) {
        const ygTile_t *t = grid->cells[k].tile;
        // Cells without a light map, or whose lock fails below, leave their 32 x 32 block of the
        // image untouched, and the result is still 1.
        if (!t || !t->lightMap)
            continue;
        void *p = nullptr;
        int pitch = 0;
        if (!Y3D_TextureLockRead(t->lightMap, 0, &p, &pitch))
            continue;
        // Six green bits mean 5-6-5 pixels; anything else is unpacked as 5-5-5.
        const int is565 = t->lightMap->pixelFormat.channels.c[1].bits == 6;
        const int bx = (k % YG_GRID_TILES) * 32, by = (k / YG_GRID_TILES) * 32;
        for (int y = 0; y < 32; y++) {
            const uint16_t *row = (const uint16_t *)((const uint8_t *)p + (size_t)y * pitch);
            // With 32 cells a row, cell 33 starts at pixel (32, 32), which is byte (32 * 1024 +
            // 32) * 3 = 98400.
            uint8_t *out = image + ((size_t)(by + y) * 1024 + bx) * 3;
            for (int x = 0; x < 32; x++) {
                const uint32_t v = row[x];
                if (is565) {
                    // The channels are shifted up without filling the low bits, so a 5-6-5 white
                    // of 0xFFFF becomes 248, 252, 248. The casts to uint8_t drop the bits of the
                    // higher channels.
                    out[0] = (uint8_t)((v >> 8) & 0xF8);
                    out[1] = (uint8_t)((v >> 5) << 2);
                } else {
                    out[0] = (uint8_t)((v >> 10) << 3);
                    out[1] = (uint8_t)((v >> 5) << 3);
                }
                out[2] = (uint8_t)(v << 3);
                out += 3;
            }
        }
        Y3D_TextureUnlock(t->lightMap, 0);
    }
    return 1;
}
