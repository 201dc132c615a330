// Terrain renderer: per-frame refinement of the tiles' binary triangle trees and their drawing.
#include "engine/content/ygterrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/content/ygterrainquery.h"

#include "engine/y3dclip.h"
#include "engine/y3dclipwork.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddraw.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "engine/ygmath.h"
#include "platform/kernel/plpath.h"

// Ten halvings exhaust a tile of 32 by 32 cells: the base midpoint still falls on a sample at
// depth 9, where the base is 2 cells long, but at depth 10 the base runs from corner to corner of
// a single cell and has no sample in the middle.
#define MAX_DEPTH 10
// A split node adds its own midpoint vertex, shared with no neighbour, so a fully refined tile
// needs 4 corners plus 2 roots times 1023 splits, which is 2050. The builder does no bounds check
// and relies on this figure.
#define MAX_TILE_VERTICES 2050
// Full refinement gives 32 * 32 * 2 = 2048 triangles of three indices. This and the vertex limit
// must grow along with MAX_DEPTH.
#define MAX_TILE_INDICES 6144
#define TARGET_PAIRS 4000

// Scales the error a leaf may keep at a given distance, so a larger factor means fewer splits.
static float s_detail = 0.65f;
static int s_water = 1;
static int s_pairsDrawn = 0;
static int s_pairsAllocated = 0;

// State of the draw in progress (and of the last one, for ygTerrainTileMesh).
static ygTractGrid_t *s_grid = nullptr;
static float s_spacing = 1.0f;
static const ygTile_t *s_tile = nullptr;
static float s_x0 = 0, s_y0 = 0;
static float s_eye[3];
static float s_forward[3];
static float s_planes[6][4];   // near, left, right, bottom, top, far: n . q + d > 0 is outside
static float s_size[MAX_DEPTH];
static Y3DVERTEX2 s_vertices[MAX_TILE_VERTICES];
static uint16_t s_indices[MAX_TILE_INDICES];
static int s_vertexCount = 0, s_indexCount = 0;
static float s_clip[4][4];      // water corners in clip space
static uint32_t s_outcode[4];
static float s_waterTex[4][4];  // u, v of both stages
static Y3DCAMERA *s_view = nullptr;   // the eye-relative camera of the draw

void ygTerrainSetWaterVisible(int flag)
{
    s_water = flag;
}

float ygTerrainGetDetailFactor(void)
{
    return s_detail;
}

int ygTerrainPairsDrawn(void)
{
    return s_pairsDrawn;
}

int ygTerrainPairsAllocated(void)
{
    return s_pairsAllocated;
}

// Reads the tile in s_tile, so that must be set first; x and y are sample numbers from 0 to 32.
static inline int s_height(int x, int y)
{
    return s_tile->samples[y * YG_TILE_SAMPLES + x].height;
}

static inline int s_error(int x, int y)
{
    return s_tile->samples[y * YG_TILE_SAMPLES + x].error;
}

static inline float s_planeDist(int k, float x, float y, float z)
{
    return s_planes[k][0] * x + s_planes[k][1] * y + s_planes[k][2] * z + s_planes[k][3];
}

// Nonzero when the sample's world point lies outside at least one of the five culling planes.
static int s_outsideAny(int sx, int sy)
{
    // Sample numbers become world units here. The culling planes are in world space too, unlike
    // the mesh vertices, whose x and y are relative to the eye.
    float x = s_x0 + sx * s_spacing, y = s_y0 + sy * s_spacing, z = (float)s_height(sx, sy);
    for (int k = 1; k < 6; k++)
        if (s_planeDist(k, x, y, z) > 0)
            return 1;
    return 0;
}

// Gives t the pair c as its children and points t's edge neighbours at them.
static void s_SplitOne(ygTriNode_t *t, ygTriNode_t *c)
{
    // Counts one per split. Since a split replaces one leaf by two, the number also tells by how
    // many triangles the trees have grown.
    s_pairsAllocated++;
    ygTriNode_t *c0 = c, *c1 = c + 1;
    *c0 = ygTriNode_t{};
    *c1 = ygTriNode_t{};
    // The children meet along the line from the old apex to the base midpoint, and each takes one
    // of the parent's short edges as its own base. Their links across the parent's base stay null
    // here; s_TriSplit fills them when there is a neighbour on that side.
    c0->edge0 = c1;
    c0->base = t->edge0;
    c1->edge1 = c0;
    c1->base = t->edge1;
    if (ygTriNode_t *n = t->edge0) {
        // The neighbour's link back to t is either its base, when it is the finer one, or the edge
        // of the opposite number. The else branch does not check this, so links must be mutual:
        // edge0 on one side answers to edge1 on the other.
        if (n->base == t)
            n->base = c0;
        else
            n->edge1 = c0;
    }
    if (ygTriNode_t *n = t->edge1) {
        if (n->base == t)
            n->base = c1;
        else
            n->edge0 = c1;
    }
    t->child0 = c0;
    t->child1 = c1;
}

// Splits t and its base neighbour together. A split takes all the pairs it needs or changes
// nothing: when the pool runs dry, t stays a leaf with its links as they were, rather than be
// split without its neighbour (a crack, and a leaf the neighbour's later split would split again).
static void s_TriSplit(ygTriNode_t *t)
{
    if (t->child0)
        return;
    // The base neighbour is coarser when its own base is not t. Splitting it first hands t one of
    // its children as the new base neighbour, with the two bases matching. The call recurses
    // through ever coarser triangles until a pair matches or a border is reached.
    if (t->base && t->base->base != t) {
        s_TriSplit(t->base);
        if (t->base->base != t)
            return;   // the forced split could not be had
    }
    // Read only now, because a forced split above has replaced t->base with a child of the former
    // neighbour. Null means the border of the linked area, where t splits alone.
    ygTriNode_t *n = t->base;
    // Both nodes must lie next to each other, since s_SplitOne takes the second child as c + 1.
    ygTriNode_t *tc = (ygTriNode_t *)Y3D_PoolAllocN(ygTerrain_NodePool, 2);
    if (!tc)
        return;
    ygTriNode_t *nc = nullptr;
    if (n && !(nc = (ygTriNode_t *)Y3D_PoolAllocN(ygTerrain_NodePool, 2)))
        return;   // the pair taken for t stays unused until the pool's next reset
    s_SplitOne(t, tc);
    if (n) {
        s_SplitOne(n, nc);
        // The two triangles run along their common base in opposite directions, so child 0 of one
        // touches child 1 of the other.
        t->child0->edge1 = n->child1;
        t->child1->edge0 = n->child0;
        n->child0->edge1 = t->child1;
        n->child1->edge0 = t->child0;
    }
}

// The distance test: nonzero when the leaf must be split.
static int s_needsSplit(int mx, int my, int depth)
{
    float dx = s_x0 + mx * s_spacing - s_eye[0], dy = s_y0 + my * s_spacing - s_eye[1];
    float dz = (float)s_height(mx, my) - s_eye[2];
    float e = ygFastSqrt(dx * dx + dy * dy + dz * dz);
    // The tolerated error grows with distance beyond the triangle's size. With a size of 52, a
    // distance of 852 and a factor of 0.65 it is 800 * 0.0065 = 5.2, cut to 5, so an error of 6
    // splits and 5 does not. Well inside the size the threshold turns negative, and then even a
    // sample with no error splits.
    int threshold = (int)((e - s_size[depth]) * s_detail * 0.01f);
    return s_error(mx, my) > threshold;
}

// Refines without plane tests, for subtrees known to lie inside the culling planes. The corners
// are the apex a and the base ends b and c; they are not stored in the nodes, so callers must pass
// the ones that belong to t.
static void s_TriRefine(ygTriNode_t *t, int ax, int ay, int bx, int by, int cx, int cy, int depth)
{
    while (depth < MAX_DEPTH) {
        int mx = (bx + cx) >> 1, my = (by + cy) >> 1;
        // The node may already have children, forced on it by a neighbour's split. The distance
        // test is then skipped and the descent goes on into them.
        if (!t->child0 && s_needsSplit(mx, my, depth))
            s_TriSplit(t);
        if (!t->child0)
            return;
        ygTriNode_t *c1 = t->child1;
        s_TriRefine(t->child0, mx, my, ax, ay, bx, by, depth + 1);
        // Child 1 continues in this call.
        t = c1;
        // Child 1 has the midpoint as its apex and runs from the old c to the old apex, the same
        // corners a recursive call would receive.
        int nax = ax, nay = ay;
        bx = cx;
        by = cy;
        cx = nax;
        cy = nay;
        ax = mx;
        ay = my;
        depth++;
    }
}

// Refines while culling. A set bit k in mask means that plane k may still cut the triangle; bits
// are only cleared on the way down, so descendants skip planes the ancestor was found to be inside
// of.
static void s_TriCullRefine(ygTriNode_t *t, int ax, int ay, int bx, int by, int cx, int cy, int depth, unsigned mask)
{
    while (depth < MAX_DEPTH) {
        int mx = (bx + cx) >> 1, my = (by + cy) >> 1;
        int ha = s_height(ax, ay), hb = s_height(bx, by), hc = s_height(cx, cy);
        int lo = ha < hb ? ha : hb, hi = ha > hb ? ha : hb;
        lo = hc < lo ? hc : lo;
        hi = hc > hi ? hc : hi;
        // The radius around the base midpoint is the larger of the size for this depth and a
        // quarter of the corners' height spread. Corner heights of 10, 40 and 250 give 240 / 4 =
        // 60, which wins over a size of 52.
        float r = (float)(hi - lo) * 0.25f;
        if (s_size[depth] > r)
            r = s_size[depth];
        float wx = s_x0 + mx * s_spacing, wy = s_y0 + my * s_spacing, wz = (float)s_height(mx, my);
        for (int k = 1; k < 6; k++) {
            if (!(mask & (1u << k)))
                continue;
            float dist = s_planeDist(k, wx, wy, wz);
            if (dist > r) {
                // The midpoint lying beyond the radius is not enough to cull: the three corners
                // must also be outside, though not necessarily of the same plane.
                if (s_outsideAny(ax, ay) && s_outsideAny(bx, by) && s_outsideAny(cx, cy)) {
                    // The mesh builder skips a flagged node together with its subtree, so children
                    // that a neighbour's split later forces on it are not drawn either. The flag
                    // goes when the root is relinked or the node is taken afresh from the pool.
                    t->flags = YG_NODE_CULLED;
                    return;
                }
            } else if (dist < -r) {
                mask &= ~(1u << k);
            }
        }
        if (!t->child0 && s_needsSplit(mx, my, depth))
            s_TriSplit(t);
        if (!t->child0)
            return;
        // No plane can cut this subtree any more, so both halves go on without the plane tests.
        if (mask == 0) {
            s_TriRefine(t->child0, mx, my, ax, ay, bx, by, depth + 1);
            s_TriRefine(t->child1, mx, my, cx, cy, ax, ay, depth + 1);
            return;
        }
        ygTriNode_t *c1 = t->child1;
        s_TriCullRefine(t->child0, mx, my, ax, ay, bx, by, depth + 1, mask);
        t = c1;
        int nax = ax, nay = ay;
        bx = cx;
        by = cy;
        cx = nax;
        cy = nay;
        ax = mx;
        ay = my;
        depth++;
    }
}

// Takes x and y relative to the eye but z in world units, hence the subtraction for z alone. The
// result is 255 for no fog and 0 for full fog, measured along the view direction rather than as a
// straight distance to the eye.
static uint32_t s_fogAlpha(float x, float y, float z)
{
    const Y3DFOGSTATE &f = Y3D_FogState;
    float d = x * s_forward[0] + y * s_forward[1] + (z - s_eye[2]) * s_forward[2];
    if (d < f.startDist)
        return 255;
    if (d > f.endDist)
        return 0;
    long a = lroundf((f.endDist - d) * f.distScale);
    return (uint32_t)(a < 0 ? 0 : a > 255 ? 255 : a);
}

// Appends a vertex and returns its index. Only x and y are made relative to the eye; z stays
// absolute, to match the draw camera, whose position is zeroed in x and y alone.
static uint16_t s_addVertex(float ox, float oy, int sx, int sy, float lu, float lv, float du, float dv)
{
    Y3DVERTEX2 &v = s_vertices[s_vertexCount];
    v.x = ox + sx * s_spacing;
    v.y = oy + sy * s_spacing;
    v.z = (float)s_height(sx, sy);
    v.diffuse = 0xFFFFFFFFu;
    v.specular = s_fogAlpha(v.x, v.y, v.z) << 24;
    v.tu = lu;
    v.tv = lv;
    v.tu2 = du;
    v.tv2 = dv;
    return (uint16_t)s_vertexCount++;
}

static void s_push(int &top, ygTriNode_t *node, uint16_t a, uint16_t b1, uint16_t b2, int ax, int ay, int b1x,
                   int b1y, int b2x, int b2y, int depth)
{
    // There is no overflow check. The walk starts with two entries, and each split on the way down
    // adds one net entry, so it needs at most 2 + 10 = 12.
    ygTerrainStackEntry_t &e = ygTerrain_Stack[top++];
    e.node = node;
    e.apex = a;
    e.base1 = b1;
    e.base2 = b2;
    e.ax = (uint8_t)ax;
    e.ay = (uint8_t)ay;
    e.b1x = (uint8_t)b1x;
    e.b1y = (uint8_t)b1y;
    e.b2x = (uint8_t)b2x;
    e.b2y = (uint8_t)b2y;
    e.depth = depth;
}

// Fills the vertex and index arrays with the current cell's mesh.
static void s_BuildTileMesh(ygTileCell_t *cell)
{
    s_tile = cell->tile;
    s_x0 = cell->x0;
    s_y0 = cell->y0;
    float ox = cell->x0 - s_eye[0], oy = cell->y0 - s_eye[1];
    s_vertexCount = 0;
    s_indexCount = 0;
    // The light map coordinate runs from 1/64 to 63/64 across the tile, so a step of one cell is
    // (62/64) / 32 = 31/1024. At sample 16 that gives 0.484375 + 0.015625 = 0.5.
    const float lm0 = 1.0f / 64, lm1 = 63.0f / 64;
    s_addVertex(ox, oy, 0, 0, lm0, lm0, 0, 0);
    s_addVertex(ox, oy, 32, 0, lm1, lm0, 16, 0);
    s_addVertex(ox, oy, 0, 32, lm0, lm1, 0, 16);
    s_addVertex(ox, oy, 32, 32, lm1, lm1, 16, 16);
    int top = 0;
    // The flag picks the tile's diagonal: clear, it runs from (0,0) to (32,32); set, from (32,0)
    // to (0,32). The corner order must agree with the refinement calls in ygTractGridDraw and with
    // the roots table of the export, or nodes would be drawn with the wrong samples.
    if (!(s_tile->flags & YG_TILE_SPLIT)) {
        s_push(top, &cell->rootB, 1, 3, 0, 32, 0, 32, 32, 0, 0, 0);
        s_push(top, &cell->rootA, 2, 0, 3, 0, 32, 0, 0, 32, 32, 0);
    } else {
        s_push(top, &cell->rootB, 3, 2, 1, 32, 32, 0, 32, 32, 0, 0);
        s_push(top, &cell->rootA, 0, 1, 2, 0, 0, 32, 0, 0, 32, 0);
    }
    while (top > 0) {
        ygTerrainStackEntry_t e = ygTerrain_Stack[--top];
        if (e.node->flags & YG_NODE_CULLED)
            continue;
        if (!e.node->child0 || e.depth >= MAX_DEPTH) {
            s_indices[s_indexCount++] = e.apex;
            s_indices[s_indexCount++] = e.base1;
            s_indices[s_indexCount++] = e.base2;
            continue;
        }
        int mx = (e.b1x + e.b2x) >> 1, my = (e.b1y + e.b2y) >> 1;
        const float k = 31.0f / 1024;
        uint16_t m = s_addVertex(ox, oy, mx, my, mx * k + lm0, my * k + lm0, mx * 0.5f, my * 0.5f);
        // Child 1 goes on first so that child 0 is taken off first, giving the same depth-first
        // order as the refinement.
        s_push(top, e.node->child1, m, e.base2, e.apex, mx, my, e.b2x, e.b2y, e.ax, e.ay, e.depth + 1);
        s_push(top, e.node->child0, m, e.apex, e.base1, mx, my, e.ax, e.ay, e.b1x, e.b1y, e.depth + 1);
    }
}

static void s_DrawWaterTriangle(int i0, int i1, int i2, Y3DTEXTURE *tex1, Y3DTEXTURE *tex2)
{
    Y3D_FrameStats.trisSubmitted++;
    // A bit common to the three codes means that all corners lie beyond the same clip plane, so
    // nothing can be visible. If no bit is set in any of them, the clipper is skipped altogether.
    if (s_outcode[i0] & s_outcode[i1] & s_outcode[i2])
        return;
    const int idx[3] = {i0, i1, i2};
    Y3D_ClipWorkReset();
    for (int i = 0; i < 3; i++) {
        Y3D_ClipWork.pos.a[i] = s_clip[idx[i]];
        Y3D_ClipWork.tex.a[i] = &s_waterTex[idx[i]][0];
        Y3D_ClipWork.tex2.a[i] = &s_waterTex[idx[i]][2];
    }
    int n = 3;
    if (s_outcode[i0] | s_outcode[i1] | s_outcode[i2]) {
        Y3D_FrameStats.polysClipped++;
        n = Y3D_ClipPolygonTerrain(3);
        if (n < 3)
            return;
    }
    // The fan's space is reserved before its winding is known, because the winding is measured on
    // the projected points.
    Y3DTLVERTEX2 *v = Y3D_BatchFan2(tex1, tex2, n);
    if (!v)
        return;
    const Y3DCAMERA *c = s_view;
    for (int i = 0; i < n; i++) {
        const float *p = Y3D_ClipWork.pos.a[i];
        float rhw = 1.0f / p[3];
        // Maps clip space through the camera's own viewport. Screen y grows downward, hence the
        // minus sign in the next line.
        v[i].x = c->halfWidth * p[0] * rhw + c->centerX;
        v[i].y = c->centerY - c->halfHeight * p[1] * rhw;
        v[i].z = c->depthScale * p[2] * rhw + c->depthOffset;
        v[i].rhw = rhw;
        v[i].diffuse = 0xFFFFFFFFu;
        const Y3DFOGSTATE &f = Y3D_FogState;
        uint32_t fog;
        // Water fog is taken from the projected depth just written, not from the view distance
        // used for the land, so z must be set before this point.
        if (v[i].z <= f.startDepth)
            fog = 255;
        else if (v[i].z < f.endDepth) {
            long a = lroundf((f.endDepth - v[i].z) * f.depthScale);
            fog = (uint32_t)(a < 0 ? 0 : a > 255 ? 255 : a);
        } else
            fog = 0;
        v[i].specular = fog << 24;
        v[i].tu = Y3D_ClipWork.tex.a[i][0];
        v[i].tv = Y3D_ClipWork.tex.a[i][1];
        v[i].tu2 = Y3D_ClipWork.tex2.a[i][0];
        v[i].tv2 = Y3D_ClipWork.tex2.a[i][1];
    }
    // Signed area with y up: positive for a fan that runs counter-clockwise on the screen, the
    // winding the terrain's clockwise culling keeps. The other winding of the same half is dropped.
    float area = (v[2].x - v[0].x) * (v[1].y - v[0].y) - (v[1].x - v[0].x) * (v[2].y - v[0].y);
    if (area < 0) {
        Y3D_BatchUndoFan(n);
        return;
    }
    Y3D_FrameStats.polysAccepted++;
    Y3D_FrameStats.polysEmitted++;
}

// Draws one flat square per tile. The first texture spans the tile once and the second repeats
// four times; ox and oy are relative to the eye, while the level is absolute, as for the land
// vertices.
static void s_DrawWater(float ox, float oy, float level)
{
    float side = 32 * s_spacing;
    const float corners[4][2] = {{ox, oy}, {ox + side, oy}, {ox + side, oy + side}, {ox, oy + side}};
    const float tex[4][4] = {{0, 0, 0, 0}, {1, 0, 4, 0}, {1, 1, 4, 4}, {0, 1, 0, 4}};
    for (int i = 0; i < 4; i++) {
        const float p[3] = {corners[i][0], corners[i][1], level};
        ygMatrixTransformPoint(s_view->viewProj, p, s_clip[i]);
        s_outcode[i] = Y3D_ClipOutcode(s_clip[i]);
        for (int j = 0; j < 4; j++)
            s_waterTex[i][j] = tex[i][j];
    }
    Y3DTEXTURE *w1 = s_grid->waterTexture1, *w2 = s_grid->waterTexture2;
    s_DrawWaterTriangle(0, 1, 2, w1, w2);
    s_DrawWaterTriangle(0, 2, 3, w1, w2);
    // The same two halves in reverse order. The winding test keeps the order that faces the
    // viewer, so the surface shows from above and from below.
    s_DrawWaterTriangle(2, 1, 0, w1, w2);
    s_DrawWaterTriangle(3, 2, 0, w1, w2);
}

static void s_DrawTile(ygTileCell_t *cell)
{
    s_BuildTileMesh(cell);
    Y3D_DrawIndexed2(s_tile->lightMap, s_grid->detailTexture, s_vertices, s_vertexCount, s_indices, s_indexCount);
    int triangles = s_indexCount / 3;
    // The halving rounds down for each tile, so 5 triangles count as 2 pairs.
    s_pairsDrawn += triangles / 2;
    Y3D_FrameStats.trisSubmitted += (uint32_t)triangles;
    Y3D_FrameStats.vertsTransformed += (uint32_t)s_vertexCount;
    // Water is needed only where the lowest ground reaches down to its level. It covers the whole
    // tile, whatever parts of the land were culled.
    if (s_water && s_tile->minHeight <= s_tile->waterLevel)
        s_DrawWater(cell->x0 - s_eye[0], cell->y0 - s_eye[1], s_tile->waterLevel);
}

// Resets the root triangles of the cells in the range and joins them along the tile borders. It
// must follow a pool reset, since the old child pointers lead into the pool; cells outside the
// range keep theirs and must not be walked.
static void s_LinkRoots(ygTractGrid_t *g, int c0, int c1, int r0, int r1, int all)
{
    auto cellAt = [&](int c, int r) -> ygTileCell_t * {
        // A cell outside the range or without a tile counts as no neighbour, which keeps splits
        // from spreading into trees that were not reset.
        if (c < c0 || c > c1 || r < r0 || r > r1)
            return nullptr;
        ygTileCell_t *cell = &g->cells[r * YG_GRID_TILES + c];
        return cell->tile ? cell : nullptr;
    };
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            ygTileCell_t *cell = &g->cells[r * YG_GRID_TILES + c];
            if (!cell->tile)
                continue;
            cell->flags = 0;
            cell->rootA = ygTriNode_t{};
            cell->rootB = ygTriNode_t{};
            cell->rootA.base = &cell->rootB;
            cell->rootB.base = &cell->rootA;
            // Counting the two roots here and one more for each split makes the total equal the
            // number of leaf triangles, which the export returns.
            if (all)
                s_pairsAllocated += 2;
        }
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            ygTileCell_t *cell = &g->cells[r * YG_GRID_TILES + c];
            if (!cell->tile)
                continue;
            ygTileCell_t *mx = cellAt(c - 1, r), *px = cellAt(c + 1, r), *my = cellAt(c, r - 1), *py = cellAt(c, r + 1);
            // The links are mutual only between adjacent tiles with opposite split flags: edge0 of
            // root A here is root B on the left, whose edge1 leads back only if that tile is
            // flagged. s_SplitOne depends on this.
            if (!(cell->tile->flags & YG_TILE_SPLIT)) {
                cell->rootA.edge0 = mx ? &mx->rootB : nullptr;
                cell->rootA.edge1 = py ? &py->rootA : nullptr;
                cell->rootB.edge0 = px ? &px->rootA : nullptr;
                cell->rootB.edge1 = my ? &my->rootB : nullptr;
            } else {
                cell->rootA.edge0 = my ? &my->rootA : nullptr;
                cell->rootA.edge1 = mx ? &mx->rootB : nullptr;
                cell->rootB.edge0 = py ? &py->rootB : nullptr;
                cell->rootB.edge1 = px ? &px->rootA : nullptr;
            }
        }
}

// The cell range of the last draw, inclusive. Only these cells have trees that belong to the
// current pool contents.
static int s_c0, s_c1, s_r0, s_r1;

static int s_clampCell(float v)
{
    int i = (int)v;
    return i < 0 ? 0 : i > YG_GRID_TILES - 1 ? YG_GRID_TILES - 1 : i;
}

// The tiles go through the device's transform, which maps clip space onto the device viewport,
// while the water and every other module map through the camera's own viewport. Narrows the
// device viewport to the camera's rectangle (whole pixels inside the back buffer) and writes to
// world the camera's view matrix sheared so that clip space lands on the camera's mapping inside
// it: device x / w = ax x / w + bx, with w = -view z. Without an open context (or a lens) the view
// matrix is taken as it is. 0 when the rectangle holds no pixel of the back buffer.
static int s_UseCameraViewport(const Y3DCAMERA *cam, int width, int height, float world[16])
{
    const float *p = cam->proj, *v = cam->view;
    if (width < 1 || height < 1 || p[0] == 0 || p[5] == 0) {
        memcpy(world, v, 16 * sizeof(float));
        return 1;
    }
    // The pixels whose centres lie inside the rectangle.
    auto edge = [](float e) { return (int)floorf(e + 0.5f); };
    const int x0 = std::max(0, edge(cam->vpLeft)), y0 = std::max(0, edge(cam->vpTop));
    const int x1 = std::min(width, edge(cam->vpRight)), y1 = std::min(height, edge(cam->vpBottom));
    if (x1 <= x0 || y1 <= y0)
        return 0;
    Y3D_SetViewport(x0, y0, x1 - x0, y1 - y0);
    const float hw = (float)(x1 - x0) * 0.5f, hh = (float)(y1 - y0) * 0.5f;
    // Take a camera viewport from -100 to 540, with half width 320 and centre 220, cut to pixels 0
    // to 540. Then hw is 270, ax is 1.185 and bx is -0.185: the right edge at x / w = 1 stays at
    // 1, while the left edge lands at -1.37 and is clipped by the device.
    const float ax = cam->halfWidth / hw, bx = (cam->centerX - (float)x0 - hw) / hw;
    const float ay = cam->halfHeight / hh, by = ((float)y0 + hh - cam->centerY) / hh;
    for (int k = 0; k < 4; k++) {
        // The projection later multiplies this row by p[0] and w is minus view z, so subtracting
        // bx / p[0] times the z row adds exactly bx after the divide.
        world[k] = ax * v[k] - bx / p[0] * v[8 + k];
        world[4 + k] = ay * v[4 + k] - by / p[5] * v[8 + k];
        world[8 + k] = v[8 + k];
        world[12 + k] = v[12 + k];
    }
    return 1;
}

// Bounds the frustum, picks the cells under it, rebuilds their trees from nothing and then draws
// them. Refinement works in world space with the caller's camera, drawing with a copy moved to x =
// y = 0. An early return leaves the state and the counters of the previous draw in place.
void ygTractGridDraw(ygTractGrid_t *grid, Y3DCAMERA *camera)
{
    if (!grid || !camera || !ygTerrain_NodePool || !ygTerrain_Stack)
        return;
    Y3D_FrameStats.objectDraws++;
    float lo[3], hi[3];
    for (int a = 0; a < 3; a++)
        lo[a] = hi[a] = camera->worldCorners[0][a];
    for (int i = 1; i < 8; i++)
        for (int a = 0; a < 3; a++) {
            float v = camera->worldCorners[i][a];
            lo[a] = v < lo[a] ? v : lo[a];
            hi[a] = v > hi[a] ? v : hi[a];
        }
    if (lo[2] > grid->maxHeight || hi[2] < grid->minHeight)
        return;
    Y3D_FrameStats.objectsPassed++;
    s_grid = grid;
    s_spacing = grid->spacing;
    float tileSide = 32 * s_spacing;
    // The casts cut toward zero, so a tile of margin is added on both sides before clamping. With
    // a tile side of 32, bounds 100 and 200 past the origin give cells 3 - 1 = 2 to 6 + 1 = 7. A
    // frustum beside the grid still yields border cells, which are left to the plane tests.
    s_c0 = s_clampCell((float)((int)((lo[0] - grid->originX) / tileSide) - 1));
    s_c1 = s_clampCell((float)((int)((hi[0] - grid->originX) / tileSide) + 1));
    s_r0 = s_clampCell((float)((int)((lo[1] - grid->originY) / tileSide) - 1));
    s_r1 = s_clampCell((float)((int)((hi[1] - grid->originY) / tileSide) + 1));

    float base = 36.8f * s_spacing;
    s_size[0] = sqrtf(2 * base * base);
    // A split shortens the triangle's edges by the square root of two, so the size shrinks by the
    // same factor per level.
    for (int d = 1; d < MAX_DEPTH; d++)
        s_size[d] = s_size[d - 1] * 0.70710677f;
    for (int a = 0; a < 3; a++)
        s_eye[a] = camera->position[a];
    const int order[6] = {Y3D_PLANE_EYE, Y3D_PLANE_LEFT, Y3D_PLANE_RIGHT, Y3D_PLANE_BOTTOM, Y3D_PLANE_TOP,
                          Y3D_PLANE_FAR};
    for (int k = 0; k < 6; k++)
        for (int j = 0; j < 4; j++)
            s_planes[k][j] = camera->planes[order[k]][j];

    // Releases the nodes of the previous trees at once. The roots must be relinked straight
    // afterwards, before anything follows their child pointers.
    Y3D_PoolReset(ygTerrain_NodePool);
    s_pairsAllocated = 0;
    s_LinkRoots(grid, s_c0, s_c1, s_r0, s_r1, 0);
    // The whole range is refined before any tile is drawn, because a split in a later tile can
    // force splits in one already visited; drawing in the same pass would leave cracks along their
    // border.
    for (int r = s_r0; r <= s_r1; r++)
        for (int c = s_c0; c <= s_c1; c++) {
            ygTileCell_t *cell = &grid->cells[r * YG_GRID_TILES + c];
            if (!cell->tile)
                continue;
            s_tile = cell->tile;
            s_x0 = cell->x0;
            s_y0 = cell->y0;
            if (!(s_tile->flags & YG_TILE_SPLIT)) {
                // 0x3E sets bits 1 to 5, the left, right, bottom, top and far planes. The near
                // plane is not tested.
                s_TriCullRefine(&cell->rootA, 0, 32, 0, 0, 32, 32, 0, 0x3E);
                s_TriCullRefine(&cell->rootB, 32, 0, 32, 32, 0, 0, 0, 0x3E);
            } else {
                s_TriCullRefine(&cell->rootA, 0, 0, 32, 0, 0, 32, 0, 0x3E);
                s_TriCullRefine(&cell->rootB, 32, 32, 0, 32, 32, 0, 0, 0x3E);
            }
        }

    Y3D_SetAlphaFromTexture();
    Y3D_SetTextureClamp(0);
    Y3D_SetLightMapModulate();
    Y3DCAMERA *view = grid->camera;
    *view = *camera;
    // The height is kept, so fog subtracts the eye's z itself. The view must be updated before its
    // matrices and forward vector are read below.
    view->position[0] = 0;
    view->position[1] = 0;
    Y3D_CameraUpdateView(view);
    s_view = view;
    for (int a = 0; a < 3; a++)
        s_forward[a] = view->forward[a];
    float world[16];
    int width = 0, height = 0;
    Y3D_GetContextSize(&width, &height);
    const int onScreen = s_UseCameraViewport(view, width, height, world);
    Y3D_SetWorldTransform(world);
    Y3D_SetProjectionTransform(view->proj);
    Y3D_SetCullMode(1);
    s_pairsDrawn = 0;
    for (int r = s_r0; r <= s_r1 && onScreen; r++)
        for (int c = s_c0; c <= s_c1; c++) {
            ygTileCell_t *cell = &grid->cells[r * YG_GRID_TILES + c];
            if (cell->tile && !(cell->flags & 2u))
                s_DrawTile(cell);
        }
    Y3D_SetViewport(0, 0, width, height);   // the context's own (nothing without a context)
    Y3D_FrameStats.trisDrawn += (uint32_t)s_pairsDrawn;
    Y3D_FrameStats.polysDrawn += (uint32_t)s_pairsDrawn;
    // Puts back the cull mode, colour stage and texture addressing changed for the terrain, so
    // later drawing does not inherit them.
    Y3D_SetCullMode(0);
    Y3D_SetColorModulate();
    Y3D_SetTextureWrap(0);

    float miss = (TARGET_PAIRS - s_pairsDrawn) / (float)TARGET_PAIRS;
    if (fabsf(miss) > 0.05f)
        s_detail = 0.7f;
}

// Rebuilds one cell's mesh from the trees of the last draw. The pointers lead to the shared static
// arrays, so the next tile built, here or in a draw, overwrites them; x and y are relative to that
// draw's eye.
int ygTerrainTileMesh(ygTractGrid_t *grid, int cellIndex, const Y3DVERTEX2 **vertices, int *vertexCount,
                      const uint16_t **indices, int *indexCount)
{
    if (!grid || grid != s_grid || cellIndex < 0 || cellIndex >= YG_GRID_TILES * YG_GRID_TILES || !ygTerrain_Stack)
        return 0;
    ygTileCell_t *cell = &grid->cells[cellIndex];
    int c = cellIndex % YG_GRID_TILES, r = cellIndex / YG_GRID_TILES;
    // Cells outside the last draw's range may hold child pointers into a pool that has since been
    // reset, so they are refused.
    if (!cell->tile || (cell->flags & 2u) || c < s_c0 || c > s_c1 || r < s_r0 || r > s_r1)
        return 0;
    s_BuildTileMesh(cell);
    *vertices = s_vertices;
    *vertexCount = s_vertexCount;
    *indices = s_indices;
    *indexCount = s_indexCount;
    return 1;
}

// Splits by error alone, for the export.
static void s_ErrorRefine(ygTriNode_t *t, int ax, int ay, int bx, int by, int cx, int cy, int depth, int minError)
{
    if (depth >= MAX_DEPTH)
        return;
    int mx = (bx + cx) >> 1, my = (by + cy) >> 1;
    // An error equal to minError splits, and with minError at zero or below the tree goes down to
    // full depth. Children already forced by a neighbour are followed whatever this node's error
    // is.
    if (!t->child0 && s_error(mx, my) >= minError)
        s_TriSplit(t);
    if (!t->child0)
        return;
    s_ErrorRefine(t->child0, mx, my, ax, ay, bx, by, depth + 1, minError);
    s_ErrorRefine(t->child1, mx, my, cx, cy, ax, ay, depth + 1, minError);
}

// Writes a root's subtree; `next` is the file-wide number (0-based) of the next vertex.
static void s_WriteTree(FILE *f, const ygTriNode_t *t, int a, int b1, int b2, int ax, int ay, int b1x, int b1y,
                        int b2x, int b2y, int &next)
{
    if (!t->child0) {
        // OBJ numbers its vertices from 1, hence the additions. A first tile whose root A is split
        // once writes vertices 1 to 3, then the midpoint as 4, and the faces 4 1 2 and 4 3 1.
        fprintf(f, "f %d %d %d\n", a + 1, b1 + 1, b2 + 1);
        return;
    }
    int mx = (b1x + b2x) >> 1, my = (b1y + b2y) >> 1;
    fprintf(f, "v %0.6f %0.6f %0.6f\n", s_x0 + mx * s_spacing, s_y0 + my * s_spacing, (float)s_height(mx, my));
    // Must advance once for each vertex line written, or the later faces of the file would refer
    // to the wrong points.
    int m = next++;
    s_WriteTree(f, t->child0, m, a, b1, mx, my, ax, ay, b1x, b1y, next);
    s_WriteTree(f, t->child1, m, b2, a, mx, my, b2x, b2y, ax, ay, next);
}

int ygTractGridWriteObj(ygTractGrid_t *grid, const char *fileName, int32_t minError)
{
    if (!grid || !fileName || !ygTerrain_NodePool)
        return 0;
    Y3D_PoolReset(ygTerrain_NodePool);
    s_pairsAllocated = 0;
    // Makes ygTerrainTileMesh refuse the grid until it is drawn again, as the trees are about to
    // be rebuilt for the export.
    s_grid = nullptr;   // the trees no longer belong to the last draw
    s_spacing = grid->spacing;
    s_LinkRoots(grid, 0, YG_GRID_TILES - 1, 0, YG_GRID_TILES - 1, 1);
    // Root corners (apex, base 1, base 2) by split flag, A then B.
    static const int roots[2][2][6] = {{{0, 32, 0, 0, 32, 32}, {32, 0, 32, 32, 0, 0}},
                                       {{0, 0, 32, 0, 0, 32}, {32, 32, 0, 32, 32, 0}}};
    for (int k = 0; k < YG_GRID_TILES * YG_GRID_TILES; k++) {
        ygTileCell_t *cell = &grid->cells[k];
        if (!cell->tile)
            continue;
        s_tile = cell->tile;
        int split = (s_tile->flags & YG_TILE_SPLIT) ? 1 : 0;
        ygTriNode_t *nodes[2] = {&cell->rootA, &cell->rootB};
        for (int r = 0; r < 2; r++) {
            const int *c = roots[split][r];
            // Sample (16,16) is the middle of either diagonal, so both roots share this test.
            // Splitting root A splits root B with it, and the second call then finds the children
            // already there.
            if (s_error(16, 16) < minError)
                continue;
            s_TriSplit(nodes[r]);
            if (!nodes[r]->child0)
                continue;
            s_ErrorRefine(nodes[r]->child0, 16, 16, c[0], c[1], c[2], c[3], 1, minError);
            s_ErrorRefine(nodes[r]->child1, 16, 16, c[4], c[5], c[0], c[1], 1, minError);
        }
    }

    // Writing starts only after the refinement of the whole grid, so forced splits across tile
    // borders are in the trees. If the file cannot be opened, the trees have been replaced all the
    // same.
    FILE *f = fopen(fileName, "w");
    if (!f)
        return 0;
    int next = 0;
    for (int k = 0; k < YG_GRID_TILES * YG_GRID_TILES; k++) {
        ygTileCell_t *cell = &grid->cells[k];
        if (!cell->tile)
            continue;
        s_tile = cell->tile;
        s_x0 = cell->x0;
        s_y0 = cell->y0;
        int split = (s_tile->flags & YG_TILE_SPLIT) ? 1 : 0;
        const ygTriNode_t *nodes[2] = {&cell->rootA, &cell->rootB};
        for (int r = 0; r < 2; r++) {
            const int *c = roots[split][r];
            // Root B is written with its base ends in the order of root A's corners.
            const int ax = c[0], ay = c[1];
            const int w1x = r ? c[4] : c[2], w1y = r ? c[5] : c[3], w2x = r ? c[2] : c[4], w2y = r ? c[3] : c[5];
            const int pts[3][2] = {{ax, ay}, {w1x, w1y}, {w2x, w2y}};
            for (const auto &p : pts)
                fprintf(f, "v %0.6f %0.6f %0.6f\n", s_x0 + p[0] * s_spacing, s_y0 + p[1] * s_spacing,
                        (float)s_height(p[0], p[1]));
            int first = next;
            next += 3;
            // Root A: apex 0, base 1 and 2; root B: apex 0, base 2 then 1 of what was written.
            int b1 = r ? first + 2 : first + 1, b2 = r ? first + 1 : first + 2;
            // The corners follow the root's own order while b1 and b2 point at where those corners
            // were written, so for root B the two numbers are swapped.
            s_WriteTree(f, nodes[r], first, b1, b2, ax, ay, c[2], c[3], c[4], c[5], next);
        }
    }
    fclose(f);

    // The light maps, as in the map image; places without a tile stay black.
    std::vector<uint8_t> image((size_t)1024 * 1024 * 3, 0);
    ygTractGridGetMapImage(grid, image.data());
    std::string rawPath = plProgramDir() + "/texture.raw";
    // The image is stored as plain bytes without a header, 1024 * 1024 * 3 = 3145728 of them.
    // Failing to open this file does not change the result.
    if (FILE *raw = fopen(rawPath.c_str(), "wb")) {
        fwrite(image.data(), 1, image.size(), raw);
        fclose(raw);
    }
    // Equals the number of faces written: two roots per tile plus one for each split.
    return s_pairsAllocated;
}
