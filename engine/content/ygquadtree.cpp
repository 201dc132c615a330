// The placed-object quadtree: loose insertion and removal, stamped front-to-back drawing with
// frustum and coverage culling, hiding below a screen row, face and texel picks, line of sight
// and the ellipsoid slide.
#include "engine/content/ygquadtree.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/y3dclip.h"
#include "engine/y3ddefer.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dtexture.h"

// Sorts placed objects into a quadtree over x and y and walks it to draw, hide, pick and collide.
// Insertion links an object into the leaves its box reaches, so one object can turn up several
// times in a walk. A draw, a ray query and a slide step therefore take a new stamp from the tree's
// frameCounter and pass over objects that already carry it. Their working state sits in one static
// record, so they cannot nest: a draw callback must not start a query.
#define YG_QUAD_EMPTY 1e38f
#define YG_QUAD_NODE_BLOCK 256
#define YG_QUAD_LINK_BLOCK 1024
#define YG_QUAD_FAR_BEST 65536.0f

// State of the current pass (draw, query or slide).
static struct {
    // Equal to the tree's frameCounter during the pass; an object whose own stamp matches has been
    // handled already.
    uint32_t stamp;
    // Set only when the caller asked for coverage and the buffer could take the raster size.
    int coverage;
    Y3DCAMERA *camera;
    Y3DCOVERAGE *buffer;
    // Ray queries.
    float origin[3], dir[3];
    float best;                 // nearest hit so far
    float limit;                // hits farther than this are not taken
    int stopAtHit;              // line of sight: the first object with a hit ends the walk
    int stopped;
    Y3DMESHTRI *face;
    ygPlacedObject_t *object;
    // Box around the ray's segment, compared with node boxes to choose the branches to enter.
    float rayMin[3], rayMax[3];
    // Ellipsoid.
    float R, H, hOverR, rOverH, R2;
    // Centre of the ellipsoid in world space; a push moves it in the middle of a walk, and the box
    // below has to be rebuilt with s_EllipsoidBox each time.
    float centre[3];
    float boxMin[3], boxMax[3];
    int touched;
} s_pass;

static inline float s_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static inline void s_Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Rows 0..2 of m applied to (p, 1), or to (v, 0) when point is false.
static inline void s_Apply(const float *m, const float *p, float *out, bool point)
{
    // A direction gets w = 0, so the matrix turns it without adding the translation.
    const float w = point ? 1.0f : 0.0f;
    for (int r = 0; r < 3; r++)
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3] * w;
}

// Boxes that only touch count as meeting.
static bool s_BoxesMeet(const float *aMin, const float *aMax, const float *bMin, const float *bMax)
{
    for (int k = 0; k < 3; k++)
        if (aMax[k] < bMin[k] || aMin[k] > bMax[k])
            return false;
    return true;
}

// True for a node that no object has reached yet, since its ends are still the wrong way round.
static bool s_BoxEmpty(const ygQuadNode_t *n)
{
    return n->boxMin[0] > n->boxMax[0] || n->boxMin[1] > n->boxMax[1] || n->boxMin[2] > n->boxMax[2];
}

// The box starts inside out, minimum 1e38 and maximum -1e38, so the first object inserted replaces
// both ends with no special case.
static void s_NodeInit(ygQuadNode_t *n, uint32_t stamp)
{
    std::memset(n, 0, sizeof *n);
    for (int k = 0; k < 3; k++) {
        n->boxMin[k] = YG_QUAD_EMPTY;
        n->boxMax[k] = -YG_QUAD_EMPTY;
    }
    n->stamp = stamp;
}

static void s_FirstMesh(const ygPlacedObject_t *o, Y3DMESH **mesh)
{
    *mesh = nullptr;
    if (o->type != YG_PLACED_MESH || !o->levels || !o->levels->first)
        return;
    *mesh = ((ygPlacedLevel_t *)o->levels->first->data)->mesh;
}

// Visits a node's own face, then its front subtree by recursion, then moves on along the back link
// in the loop, so long back chains cost no stack. The order does not depend on the viewer.
template <typename F> static void s_ForEachNodeFace(Y3DMESHNODE *n, F &f)
{
    for (; n; n = n->back) {
        f(&n->tri);
        s_ForEachNodeFace(n->front, f);
    }
}

// Hands every face to f, whether the mesh keeps a flat list or a node tree. A list mesh without
// triangles or a tree without a root yields none.
template <typename F> static void s_ForEachFace(Y3DMESH *mesh, F &&f)
{
    if (mesh->type == Y3D_MESH_LIST) {
        if (!mesh->triangles)
            return;
        for (uint32_t i = 0; i < mesh->triangleCount; i++)
            f(&mesh->triangles[i]);
    } else {
        s_ForEachNodeFace(mesh->root, f);
    }
}

// ---------------------------------------------------------------------------------------------
// Tree life, insertion and removal

ygQuadTree_t *ygQuadTreeCreate(float minX, float minY, float size)
{
    ygQuadTree_t *t = (ygQuadTree_t *)std::calloc(1, sizeof(ygQuadTree_t));
    if (!t)
        return nullptr;
    t->minX = minX;
    t->minY = minY;
    t->size = size;
    t->nodePool = Y3D_PoolCreate(YG_QUAD_NODE_BLOCK, sizeof(ygQuadNode_t));
    t->linkPool = Y3D_PoolCreate(YG_QUAD_LINK_BLOCK, sizeof(ygQuadLink_t));
    t->coverage = Y3D_CoverageCreate();
    // All three parts are needed, so if one is missing the others are released and the caller gets
    // null rather than half a tree.
    if (!t->nodePool || !t->linkPool || !t->coverage) {
        Y3D_PoolDestroy(t->nodePool);
        Y3D_PoolDestroy(t->linkPool);
        Y3D_CoverageFree(t->coverage);
        std::free(t);
        return nullptr;
    }
    s_NodeInit(&t->root, 0);
    // Only x and y are given. The z range stays inside out until the first insertion, so an empty
    // tree still counts as an empty box and is not walked.
    t->root.boxMin[0] = minX;
    t->root.boxMin[1] = minY;
    t->root.boxMax[0] = minX + size;
    t->root.boxMax[1] = minY + size;
    return t;
}

// Objects still in the tree are freed with it, at their last link: one linked in three leaves
// survives the first two and is freed at the third. An owner who wants to keep an object must
// remove it before the tree goes.
static void s_DropLinks(ygQuadNode_t *n)
{
    if (!n)
        return;
    for (ygQuadLink_t *l = n->links; l; l = l->next) {
        ygPlacedObject_t *o = l->object;
        if (o->linkCount > 0 && --o->linkCount == 0)
            ygPlacedObjectFree(o);
    }
    n->links = nullptr;
    for (int q = 0; q < 4; q++)
        s_DropLinks(n->children[q]);
}

void ygQuadTreeFree(ygQuadTree_t *tree)
{
    if (!tree)
        return;
    s_DropLinks(&tree->root);
    // Nodes and links live in the pools and go with them.
    Y3D_PoolDestroy(tree->nodePool);
    Y3D_PoolDestroy(tree->linkPool);
    Y3D_CoverageFree(tree->coverage);
    std::free(tree);
}

// Quadrants of a node with centre (mx, my) that the object's box reaches, as a bit mask.
static unsigned s_Quadrants(const ygPlacedObject_t *o, float mx, float my)
{
    // Bit q stands for child q, whose low bit means the upper x half and whose high bit the upper
    // y half; 1 | 4 is thus the lower x side and 1 | 2 the lower y side. With centre (100, 100), a
    // box of x 90..95 and y 95..105 gives 5, children 0 and 2. A box that touches the centre line
    // goes to both sides. Only the centre is compared, so a box outside the tree's square still
    // finds a child.
    unsigned mask = 15;
    if (o->boxMax[0] < mx)
        mask = 1 | 4;
    if (o->boxMax[1] < my)
        mask = o->boxMax[0] < mx ? 1 : (1 | 2);
    if (o->boxMin[0] > mx)
        mask &= ~(1u | 4u);
    if (o->boxMin[1] > my)
        mask &= ~(1u | 2u);
    return mask;
}

// Declared ahead because s_Split and s_Insert call each other.
static void s_Insert(ygQuadTree_t *tree, ygQuadNode_t *n, float x0, float y0, float e, ygPlacedObject_t *o);

// Turns a full leaf into an inner node and hands its objects down. All four children are allocated
// before one is attached, so children[0] alone tells an inner node from a leaf everywhere else.
static void s_Split(ygQuadTree_t *tree, ygQuadNode_t *n, float x0, float y0, float e)
{
    ygQuadNode_t *c[4];
    for (int q = 0; q < 4; q++) {
        c[q] = (ygQuadNode_t *)Y3D_PoolAlloc(tree->nodePool);
        if (!c[q]) {
            // Without memory the node stays a (crowded) leaf.
            for (int k = 0; k < q; k++)
                Y3D_PoolFree(tree->nodePool, c[k]);
            return;
        }
        s_NodeInit(c[q], tree->frameCounter);
    }
    for (int q = 0; q < 4; q++)
        n->children[q] = c[q];
    // The node must look like an empty inner node before its links are put back, since s_Insert
    // then sends them on to the children.
    n->count = 0;
    ygQuadLink_t *l = n->links;
    n->links = nullptr;
    while (l) {
        ygQuadLink_t *next = l->next;
        ygPlacedObject_t *o = l->object;
        // A plain decrement: the count may pass through zero here, but the object is linked again
        // at once and must not be freed as in s_DropLinks.
        o->linkCount--;
        // The link returns to the pool before the insertion, so its room can be used again
        // straight away.
        Y3D_PoolFree(tree->linkPool, l);
        s_Insert(tree, n, x0, y0, e, o);
        l = next;
    }
}

// Every node on the way down grows to hold the object's whole box, even what sticks out of its
// square. A parent's box therefore contains its children's boxes, which the walks rely on when
// they drop or accept a branch. Removal does not shrink the boxes again.
static void s_Insert(ygQuadTree_t *tree, ygQuadNode_t *n, float x0, float y0, float e, ygPlacedObject_t *o)
{
    for (int k = 0; k < 3; k++) {
        if (o->boxMin[k] < n->boxMin[k])
            n->boxMin[k] = o->boxMin[k];
        if (o->boxMax[k] > n->boxMax[k])
            n->boxMax[k] = o->boxMax[k];
    }
    if (n->children[0]) {
        const float h = e * 0.5f;
        const unsigned mask = s_Quadrants(o, x0 + h, y0 + h);
        for (int q = 0; q < 4; q++)
            if (mask & (1u << q))
                s_Insert(tree, n->children[q], x0 + (q & 1) * h, y0 + (q >> 1) * h, h, o);
        return;
    }
    ygQuadLink_t *l = (ygQuadLink_t *)Y3D_PoolAlloc(tree->linkPool);
    if (!l)
        return;
    l->object = o;
    l->next = n->links;
    n->links = l;
    n->count++;
    o->linkCount++;
    // The new object is linked before the split so that it is handed down with the rest. If all
    // objects fall into the same child, that child splits in turn, until the edge is no longer
    // above YG_QUAD_MIN_EDGE.
    if (n->count >= YG_QUAD_SPLIT_COUNT && e > YG_QUAD_MIN_EDGE)
        s_Split(tree, n, x0, y0, e);
}

// The box must be up to date because it chooses the leaves. Nothing checks for an earlier
// insertion: an object put in twice is linked twice, and both links count.
void ygQuadTreeInsert(ygQuadTree_t *tree, ygPlacedObject_t *object)
{
    if (!tree || !object)
        return;
    if (object->dirty)
        ygPlacedObjectUpdate(object, nullptr);
    s_Insert(tree, &tree->root, tree->minX, tree->minY, tree->size, object);
}

// Unlinks the object from the node's own links.
static void s_Unlink(ygQuadTree_t *tree, ygQuadNode_t *n, ygPlacedObject_t *o)
{
    // p points at the pointer that leads to the current link, so the head and later links are
    // taken out the same way. The walk goes on after a match because an object inserted twice has
    // two links here.
    ygQuadLink_t **p = &n->links;
    while (*p && o->linkCount > 0) {
        ygQuadLink_t *l = *p;
        if (l->object != o) {
            p = &l->next;
            continue;
        }
        *p = l->next;
        Y3D_PoolFree(tree->linkPool, l);
        if (n->count > 0)
            n->count--;
        o->linkCount--;
    }
}

// Follows the same quadrant choice as s_Insert, so an unchanged box leads to the leaves that hold
// the object. It ends early once linkCount shows that no link is left.
static void s_Remove(ygQuadTree_t *tree, ygQuadNode_t *n, float x0, float y0, float e, ygPlacedObject_t *o)
{
    if (!n || o->linkCount == 0)
        return;
    s_Unlink(tree, n, o);
    if (!n->children[0])
        return;
    const float h = e * 0.5f;
    const unsigned mask = s_Quadrants(o, x0 + h, y0 + h);
    for (int q = 0; q < 4 && o->linkCount > 0; q++)
        if (mask & (1u << q))
            s_Remove(tree, n->children[q], x0 + (q & 1) * h, y0 + (q >> 1) * h, h, o);
}

// Looks through the whole tree without using the box, again until linkCount is zero; slower, but
// independent of where the object is now.
static void s_RemoveEverywhere(ygQuadTree_t *tree, ygQuadNode_t *n, ygPlacedObject_t *o)
{
    if (!n || o->linkCount == 0)
        return;
    s_Unlink(tree, n, o);
    for (int q = 0; q < 4; q++)
        s_RemoveEverywhere(tree, n->children[q], o);
}

// Takes the object out without freeing it, so it belongs to the caller afterwards. Emptied nodes
// are neither merged nor shrunk.
void ygQuadTreeRemove(ygQuadTree_t *tree, ygPlacedObject_t *object)
{
    if (!tree || !object)
        return;
    s_Remove(tree, &tree->root, tree->minX, tree->minY, tree->size, object);
    // An object whose box changed since it was linked (it was drawn after a move) is not found
    // on the quadrant path of its new box; no link to it may stay behind once it is handed back.
    if (object->linkCount > 0)
        s_RemoveEverywhere(tree, &tree->root, object);
}

// ---------------------------------------------------------------------------------------------
// Drawing and hiding

// The eight corners of a node's box in clip space.
static void s_ClipCorners(const ygQuadNode_t *n, const Y3DCAMERA *camera, float out[8][4])
{
    for (int i = 0; i < 8; i++) {
        // The bits of i pick minimum or maximum for x, y and z: corner 5 has the maximum x,
        // minimum y and maximum z.
        const float c[3] = {(i & 1) ? n->boxMax[0] : n->boxMin[0], (i & 2) ? n->boxMax[1] : n->boxMin[1],
                            (i & 4) ? n->boxMax[2] : n->boxMin[2]};
        ygMatrixTransformPoint(camera->viewProj, c, out[i]);
    }
}

// A node around the eye can be in view whatever its corners say, so s_Visit skips the frustum and
// coverage tests for it.
static bool s_CameraInside(const ygQuadNode_t *n, const Y3DCAMERA *camera)
{
    const float *p = camera->position;
    for (int k = 0; k < 3; k++)
        if (p[k] < n->boxMin[k] || p[k] > n->boxMax[k])
            return false;
    return true;
}

// True when the node's screen rectangle, at its nearest depth, is covered everywhere.
static bool s_NodeCovered(const Y3DCAMERA *cam, float corners[8][4])
{
    float rect[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    float zNear = FLT_MAX;
    for (int i = 0; i < 8; i++) {
        const float *q = corners[i];
        // Divides by w, so no corner may lie before the near plane; s_Visit makes sure of that
        // before it calls.
        const float rhw = 1.0f / q[3];
        float x = q[0] * rhw * cam->halfWidth + cam->centerX;
        // Screen rows count downwards while clip y points up, hence the subtraction. With centerY
        // 240 and halfHeight 240, a y / w of 0.5 lands on row 120.
        float y = cam->centerY - q[1] * rhw * cam->halfHeight;
        const float z = q[2] * rhw * cam->depthScale + cam->depthOffset;
        x = x < 0.0f ? 0.0f : (x > cam->rasterMaxXf ? cam->rasterMaxXf : x);
        y = y < 0.0f ? 0.0f : (y > cam->rasterMaxYf ? cam->rasterMaxYf : y);
        rect[0] = x < rect[0] ? x : rect[0];
        rect[1] = y < rect[1] ? y : rect[1];
        rect[2] = x > rect[2] ? x : rect[2];
        rect[3] = y > rect[3] ? y : rect[3];
        // The smallest depth of the eight corners stands for the whole box, so a node is dropped
        // only if even its nearest point would be hidden.
        zNear = z < zNear ? z : zNear;
    }
    return !Y3D_CoverageTestRect(s_pass.buffer, rect, zNear);
}

// Draws a node's objects and then its children. A node stamp equal to the pass's stamp means
// ygQuadTreeHideBelow has hidden the branch for this draw. Once inside is set, the nodes below
// skip the frustum and coverage tests, as their boxes lie within this one.
static void s_Visit(ygQuadNode_t *n, float x0, float y0, float e, int inside)
{
    if (!n || n->stamp == s_pass.stamp || s_BoxEmpty(n))
        return;
    Y3DCAMERA *cam = s_pass.camera;
    if (!inside && !s_CameraInside(n, cam)) {
        float corners[8][4];
        s_ClipCorners(n, cam, corners);
        // A bit left in all means that the eight corners are beyond the same plane, so the box is
        // out of view. A zero in any means that no corner is beyond a plane, so the box is wholly
        // in view.
        uint32_t all = Y3D_CLIP_ALL, any = 0;
        for (int i = 0; i < 8; i++) {
            const uint32_t oc = Y3D_ClipOutcode(corners[i]);
            all &= oc;
            any |= oc;
        }
        if (all)
            return;
        if (!any)
            inside = 1;
        // A box that crosses the near plane has no usable screen rectangle and is never dropped
        // for coverage.
        if (s_pass.coverage && !(any & Y3D_CLIP_NEAR) && s_NodeCovered(cam, corners))
            return;
    }
    for (ygQuadLink_t *l = n->links; l; l = l->next) {
        ygPlacedObject_t *o = l->object;
        if (o->stamp == s_pass.stamp)
            continue;
        o->stamp = s_pass.stamp;
        ygPlacedObjectDraw(o, cam);
    }
    if (!n->children[0])
        return;
    const float h = e * 0.5f;
    const bool below = cam->position[1] < y0 + h, left = cam->position[0] < x0 + h;
    // Child orders by the quarter the camera is in: the nearest child first, its neighbour in x,
    // its neighbour in y, the opposite one last. A camera at high x and low y picks row 1, {1, 0,
    // 3, 2}. Going front to back lets what near children leave in the coverage buffer hide the far
    // ones.
    static const int orders[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    const int *order = orders[(below ? 0 : 2) + (left ? 0 : 1)];
    for (int i = 0; i < 4; i++) {
        const int q = order[i];
        s_Visit(n->children[q], x0 + (q & 1) * h, y0 + (q >> 1) * h, h, inside);
    }
}

void ygQuadTreeDraw(ygQuadTree_t *tree, Y3DCAMERA *camera, int32_t useCoverage)
{
    if (!tree || !camera)
        return;
    // Incremented before use, so nodes that ygQuadTreeHideBelow stamped with frameCounter + 1
    // match this pass.
    s_pass.stamp = ++tree->frameCounter;
    s_pass.camera = camera;
    s_pass.buffer = tree->coverage;
    // A buffer that cannot take the raster culls nothing: drawing goes on without it.
    s_pass.coverage = useCoverage && Y3D_CoverageResize(tree->coverage, camera->rasterWidth, camera->rasterHeight);
    if (s_pass.coverage)
        Y3D_DrawListSetCoverage(tree->coverage);
    Y3D_DrawListReset();
    s_Visit(&tree->root, tree->minX, tree->minY, tree->size, 0);
    Y3D_DrawListFlush();
    // Taken away only after the flush, so the list has the buffer for as long as it still has work
    // to draw.
    if (s_pass.coverage)
        Y3D_DrawListSetCoverage(nullptr);
    s_pass.camera = nullptr;
}

static void s_Hide(const ygQuadTree_t *tree, ygQuadNode_t *n, const Y3DCAMERA *cam, const float *rect, int32_t row)
{
    if (!n || s_BoxEmpty(n))
        return;
    // Only a node that lies wholly within the rectangle can be hidden as one; a node that crosses
    // the border is left visible and its children are tried.
    if (n->boxMin[0] >= rect[0] && n->boxMax[0] <= rect[2] && n->boxMin[1] >= rect[1] && n->boxMax[1] <= rect[3]) {
        float corners[8][4];
        s_ClipCorners(n, cam, corners);
        // Rows stay in float until compared: a corner just in front of the eye has a row far
        // outside any integer.
        float top = 2048.0f;
        bool behind = false;
        for (int i = 0; i < 8; i++) {
            // A corner at or behind the eye has no screen row: such a node is never hidden.
            if (corners[i][3] <= 0.0f) {
                behind = true;
                break;
            }
            // With centerY 240 and halfHeight 240, a corner at y / w = -0.5 has row 360. The
            // smallest row, the highest point on the screen, decides.
            const float r = cam->centerY - cam->halfHeight * corners[i][1] / corners[i][3];
            top = r < top ? r : top;
        }
        // The top row is cut to a whole row and must lie strictly below the limit: with row 300, a
        // top of 360 hides the node and a top of 300.7 does not.
        if (!behind && std::trunc(top) > (float)row) {
            n->stamp = tree->frameCounter + 1;
            return;
        }
    }
    // Cancels a mark left by an earlier call in the same frame. Children that miss the rectangle
    // are not entered and keep the stamp they have.
    n->stamp = tree->frameCounter;
    for (int q = 0; q < 4; q++) {
        ygQuadNode_t *c = n->children[q];
        if (c && c->boxMax[0] >= rect[0] && c->boxMin[0] <= rect[2] && c->boxMax[1] >= rect[1] &&
            c->boxMin[1] <= rect[3])
            s_Hide(tree, c, cam, rect, row);
    }
}

// Call this right before ygQuadTreeDraw. The marks hold for the next value of frameCounter alone,
// and a pick, segment test, line of sight or slide in between uses up that value, so the draw
// would show the hidden nodes again.
void ygQuadTreeHideBelow(ygQuadTree_t *tree, Y3DCAMERA *camera, float minX, float minY, float maxX, float maxY,
                         int32_t screenRow)
{
    if (!tree || !camera)
        return;
    const float rect[4] = {minX, minY, maxX, maxY};
    s_Hide(tree, &tree->root, camera, rect, screenRow);
}

// ---------------------------------------------------------------------------------------------
// Point in triangle

// The triangle a, b, c projected onto the coordinate plane that the normal's largest component
// stands on; edges third to first, first to second, second to third.
static bool s_Inside(const float *a, const float *b, const float *c, const float *normal, const float *p)
{
    const float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    int i, j;
    float side;
    // Dropping the axis with the largest normal component gives the projection with the largest
    // area, so a face seen edge-on never collapses to a line.
    if (az >= ax && az >= ay) {
        i = 0;
        j = 1;
        side = normal[2];
    } else if (ay > ax && ay > az) {
        // x, z is a left-handed view of a face seen along +y: the sense of its edges turns round.
        i = 0;
        j = 2;
        side = -normal[1];
    } else {
        i = 1;
        j = 2;
        side = normal[0];
    }
    const float *v[3] = {a, b, c};
    static const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto &ed : edges) {
        const float *s = v[ed[0]], *t = v[ed[1]];
        const float ex = s[j] - t[j], ey = t[i] - s[i];
        // ep - es is the 2D cross product of the edge with the way from its start to p, and its
        // sign tells the side. For (0,0), (4,0), (0,4) with the normal along +z, the edge from
        // second to third gives es = -16; point (1,1) has ep = -8 and is inside, (3,3) has -24 and
        // is outside. A point on an edge is inside.
        const float ep = ex * p[i] + ey * p[j], es = ex * s[i] + ey * s[j];
        if (side > 0 ? ep < es : ep > es)
            return false;
    }
    return true;
}

// Tests the projection only, so the point should already lie on the face's plane; one above or
// below it passes just the same. A null argument or vertex gives 0.
int ygFacePointInside(const Y3DMESHTRI *face, const float *point)
{
    if (!face || !point || !face->v[0] || !face->v[1] || !face->v[2])
        return 0;
    return s_Inside(face->v[0]->pos, face->v[1]->pos, face->v[2]->pos, face->normal, point) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Ray queries

// The texel's alpha under (u, v); coordinates of tiled faces wrap into the texture first.
static bool s_TexelOpaque(Y3DTEXTURE *tex, float u, float v)
{
    if (tex->width == 0 || tex->height == 0 || !std::isfinite(u) || !std::isfinite(v))
        return false;
    const Y3DPIXELFORMAT &pf = tex->pixelFormat;
    if (pf.channels.c[3].bits == 0)
        return true;   // a texture without alpha is opaque everywhere
    // Keeps the fraction, for negative values too: 2.25 becomes 0.25 and -0.25 becomes 0.75. With
    // a width of 64 the first falls on texel 15, from 0.25 x 63 = 15.75.
    u -= std::floor(u);
    v -= std::floor(v);
    uint32_t x = (uint32_t)(u * (float)(tex->width - 1)), y = (uint32_t)(v * (float)(tex->height - 1));
    x = x < tex->width ? x : tex->width - 1;
    y = y < tex->height ? y : tex->height - 1;
    void *pixels = nullptr;
    int pitch = 0;
    // A texture that cannot be read counts as see-through, so the ray goes on past the face.
    if (!Y3D_TextureLockRead(tex, 0, &pixels, &pitch))
        return false;
    const uint32_t bpp = pf.bytesPerPixel >= 1 && pf.bytesPerPixel <= 4 ? pf.bytesPerPixel : 4;
    const uint8_t *p = (const uint8_t *)pixels + (size_t)y * (size_t)pitch + (size_t)x * bpp;
    uint32_t word = 0;
    // Puts the texel's bytes together with the lowest first, the word the channel description is
    // applied to.
    for (uint32_t k = 0; k < bpp; k++)
        word |= (uint32_t)p[k] << (8 * k);
    Y3D_TextureUnlock(tex, 0);
    uint32_t a = 0;
    Y3D_PixelUnpack(&pf.channels, word, nullptr, nullptr, nullptr, &a);
    return a != 0;
}

// Overwrites the best hit without comparing; callers have already checked that t is nearer.
static void s_Hit(float t, Y3DMESHTRI *tri, ygPlacedObject_t *o)
{
    s_pass.best = t;
    s_pass.face = tri;
    s_pass.object = o;
}

static void s_RayFace(ygPlacedObject_t *o, Y3DMESHTRI *tri, const float *org, const float *dir)
{
    // Only faces whose front the ray starts on.
    const float dist = s_Dot(tri->normal, org) + tri->offset;
    // Drops faces seen from behind and those whose plane the ray starts on.
    if (dist < 0.0001f)
        return;
    Y3DMATERIAL *m = tri->material;
    Y3DTEXTURE *tex = nullptr;
    // The texture matters only for an alpha-tested material, where holes let the ray through. The
    // object's override texture is used only if the face wears the override material itself.
    if (m && (m->flags & Y3D_MAT_ALPHATEST))
        tex = (m == o->overrideMaterial) ? o->overrideTexture : m->texture;
    if (!tex) {
        const float nd = s_Dot(tri->normal, dir);
        if (std::fabs(nd) < 0.00001f)
            return;
        // Starting 10 in front of the plane with nd = -0.5 gives t = 20. A ray that leads away has
        // a positive nd and a negative t, which the lower bound of 0.5 rejects together with hits
        // right at the start.
        const float t = -dist / nd;
        if (t < 0.5f || t >= s_pass.best || t > s_pass.limit)
            return;
        const float p[3] = {org[0] + dir[0] * t, org[1] + dir[1] * t, org[2] + dir[2] * t};
        if (ygFacePointInside(tri, p))
            s_Hit(t, tri, o);
        return;
    }
    // The Moller-Trumbore test, used here because it yields the weights that the texture lookup
    // needs: u belongs to the second vertex, v to the third and the rest, w, to the first.
    const float *a = tri->v[0]->pos, *b = tri->v[1]->pos, *c = tri->v[2]->pos;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float pv[3], qv[3];
    s_Cross(dir, e2, pv);
    const float det = s_Dot(e1, pv);
    if (std::fabs(det) < 0.000001f)
        return;
    const float inv = 1.0f / det;
    const float s[3] = {org[0] - a[0], org[1] - a[1], org[2] - a[2]};
    const float u = s_Dot(s, pv) * inv;
    if (u < 0.0f || u > 1.0f)
        return;
    s_Cross(s, e1, qv);
    const float v = s_Dot(dir, qv) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return;
    const float t = s_Dot(e2, qv) * inv;
    if (t < 0.5f || t >= s_pass.best || t > s_pass.limit)
        return;
    const float w = 1.0f - u - v;
    const float U = w * tri->uv[0][0] + u * tri->uv[1][0] + v * tri->uv[2][0];
    const float V = w * tri->uv[0][1] + u * tri->uv[1][1] + v * tri->uv[2][1];
    // With a see-through texel nothing is recorded, so best stays as it was and a face behind this
    // one can still be hit.
    if (s_TexelOpaque(tex, U, V))
        s_Hit(t, tri, o);
}

static void s_RayObject(ygPlacedObject_t *o)
{
    Y3DMESH *mesh;
    s_FirstMesh(o, &mesh);
    if (!(o->flags & YG_PLACED_SOLID) || !mesh || !mesh->vertices)
        return;
    // Bounds and face planes are computed on first need; the sphere test and s_RayFace read them
    // below.
    if (!mesh->boundsValid)
        Y3D_MeshComputeBounds(mesh);
    if (mesh->type == Y3D_MESH_LIST && !mesh->planesValid)
        Y3D_MeshComputeNormals(mesh);
    float c[3];
    s_Apply(o->xform.object, mesh->centre, c, true);
    for (int k = 0; k < 3; k++)
        c[k] -= s_pass.origin[k];
    const float t = s_Dot(c, s_pass.dir);
    // The squared distance from the line to the sphere's centre is c.c - t * t. With c = (10, 3,
    // 0), a direction along x and a squared radius of 4, the sum is 100 + 4 - 109 = -5, so the ray
    // misses. A sphere behind the start can pass; its faces then fail on t.
    if (t * t + mesh->radiusSq - s_Dot(c, c) < 0.0f)
        return;
    // Faces are met in object space, so no vertex is transformed; t stays a world distance.
    float org[3], dir[3];
    s_Apply(o->xform.inverse, s_pass.origin, org, true);
    s_Apply(o->xform.inverse, s_pass.dir, dir, false);
    s_ForEachFace(mesh, [&](Y3DMESHTRI *tri) { s_RayFace(o, tri, org, dir); });
}

// Enters the nodes whose box meets the segment's box, a coarse test that lets a slanting ray visit
// some nodes beside its path. Children come in plain order, as the nearest hit is kept in best and
// not taken from the order of visits.
static void s_RayVisit(ygQuadNode_t *n)
{
    if (!n || s_pass.stopped || !s_BoxesMeet(n->boxMin, n->boxMax, s_pass.rayMin, s_pass.rayMax))
        return;
    for (ygQuadLink_t *l = n->links; l; l = l->next) {
        ygPlacedObject_t *o = l->object;
        if (o->stamp == s_pass.stamp)
            continue;
        o->stamp = s_pass.stamp;
        s_RayObject(o);
        if (s_pass.stopAtHit && s_pass.face) {
            s_pass.stopped = 1;
            return;
        }
    }
    for (int q = 0; q < 4; q++)
        s_RayVisit(n->children[q]);
}

// Walks the tree with the ray from origin along the unit direction up to its end point.
static void s_RayWalk(ygQuadTree_t *tree, const float *origin, const float *dir, const float *end, float limit,
                      int stopAtHit)
{
    s_pass.stamp = ++tree->frameCounter;
    for (int k = 0; k < 3; k++) {
        s_pass.origin[k] = origin[k];
        s_pass.dir[k] = dir[k];
        s_pass.rayMin[k] = origin[k] < end[k] ? origin[k] : end[k];
        s_pass.rayMax[k] = origin[k] < end[k] ? end[k] : origin[k];
    }
    // Serves as the first upper bound too, so a hit at 65536 or beyond is not taken.
    s_pass.best = YG_QUAD_FAR_BEST;
    s_pass.limit = limit;
    s_pass.stopAtHit = stopAtHit;
    s_pass.stopped = 0;
    s_pass.face = nullptr;
    s_pass.object = nullptr;
    s_RayVisit(&tree->root);
}

static int s_RayResult(float maxDistance, ygPlacedObject_t **outObject, float *outX, float *outY, float *outZ,
                       float *outDistance)
{
    // The walk keeps the nearest hit, so if that lies too far there is none within range. On
    // failure the outputs are left untouched; the public callers clear outObject beforehand.
    if (!s_pass.face || s_pass.best > maxDistance)
        return 0;
    const float t = s_pass.best;
    if (outObject)
        *outObject = s_pass.object;
    if (outX)
        *outX = s_pass.origin[0] + t * s_pass.dir[0];
    if (outY)
        *outY = s_pass.origin[1] + t * s_pass.dir[1];
    if (outZ)
        *outZ = s_pass.origin[2] + t * s_pass.dir[2];
    if (outDistance)
        *outDistance = t;
    return 1;
}

int ygQuadTreePick(ygQuadTree_t *tree, Y3DCAMERA *camera, int32_t screenX, int32_t screenY,
                   ygPlacedObject_t **outObject, float *outX, float *outY, float *outZ, float *outDistance)
{
    if (outObject)
        *outObject = nullptr;
    // A raster of one column or row would make the divisors below zero.
    if (!tree || !camera || camera->rasterWidth < 2 || camera->rasterHeight < 2)
        return 0;
    // Through the pixel's point on the far plane, blended from its four corners.
    const float fx = (float)screenX / (float)(camera->rasterWidth - 1);
    // Column 0 gives fx 0 and the last column 1; rows are turned round, so on a raster of 480
    // rows, row 0 gives fy 1 and row 479 gives 0. Corners 4 and 5 are blended as the top edge of
    // the far plane, 7 and 6 as the bottom edge.
    const float fy = (float)(camera->rasterHeight - screenY - 1) / (float)(camera->rasterHeight - 1);
    const float(*c)[3] = camera->worldCorners;
    float d[3];
    for (int k = 0; k < 3; k++) {
        const float top = c[4][k] + (c[5][k] - c[4][k]) * fx;
        const float bottom = c[7][k] + (c[6][k] - c[7][k]) * fx;
        d[k] = bottom + (top - bottom) * fy - camera->position[k];
    }
    const float len = std::sqrt(s_Dot(d, d));
    if (!(len > 0.0f))
        return 0;
    for (int k = 0; k < 3; k++)
        d[k] /= len;
    // The far plane's corners are farther from the eye than farDist, so the ray is given twice
    // that length.
    const float reach = 2.0f * camera->farDist;
    const float end[3] = {camera->position[0] + reach * d[0], camera->position[1] + reach * d[1],
                          camera->position[2] + reach * d[2]};
    s_RayWalk(tree, camera->position, d, end, FLT_MAX, 0);
    return s_RayResult(reach, outObject, outX, outY, outZ, outDistance);
}

// Unit direction and length of a segment; a segment of two equal points has no direction.
static float s_Segment(const float *from, const float *to, float *dir)
{
    for (int k = 0; k < 3; k++)
        dir[k] = to[k] - from[k];
    const float len = std::sqrt(s_Dot(dir, dir));
    // With equal points dir stays zero and the division by zero is avoided; callers see it from
    // the length of 0.
    if (len > 0.0f)
        for (int k = 0; k < 3; k++)
            dir[k] /= len;
    return len;
}

int ygQuadTreeIntersectSegment(ygQuadTree_t *tree, const float *from, const float *to, ygPlacedObject_t **outObject,
                               float *outX, float *outY, float *outZ, float *outDistance)
{
    if (outObject)
        *outObject = nullptr;
    if (!tree || !from || !to)
        return 0;
    float dir[3];
    float len = s_Segment(from, to, dir);
    if (!(len > 0.0f))
        len = 1.0f;   // no direction: nothing can be met
    s_RayWalk(tree, from, dir, to, FLT_MAX, 0);
    return s_RayResult(len, outObject, outX, outY, outZ, outDistance);
}

// Returns 1 when a solid object stands in the way and 0 when the line is free, and also 0 for a
// null argument. It stops at the first object hit, which need not be the nearest, so no hit point
// is offered.
int ygQuadTreeLineOfSight(ygQuadTree_t *tree, const float *from, const float *to)
{
    if (!tree || !from || !to)
        return 0;
    float dir[3];
    const float len = s_Segment(from, to, dir);
    if (!(len > 0.0f))
        return 0;   // nothing lies between a point and itself
    // Only faces on the segment count, so a face beyond its end cannot end the search early.
    s_RayWalk(tree, from, dir, to, len, 1);
    return s_pass.face ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Ellipsoid slide

static void s_EllipsoidBox(void)
{
    const float half[3] = {s_pass.R, s_pass.R, s_pass.H};
    for (int k = 0; k < 3; k++) {
        s_pass.boxMin[k] = s_pass.centre[k] - half[k];
        s_pass.boxMax[k] = s_pass.centre[k] + half[k];
    }
}

// Pushes the centre c (object space) out of one face, else out of its edges; true when it moved.
// With z scaled by R / H about the centre the ellipsoid is a sphere of radius R.
static bool s_PushFace(const Y3DMESHTRI *tri, float *c)
{
    const float R = s_pass.R, k = s_pass.rOverH;
    // Scaling z by R / H turns a plane's normal by the inverse factor, so its z is multiplied by H
    // / R and the length is made 1 again.
    float ns[3] = {tri->normal[0], tri->normal[1], tri->normal[2] * s_pass.hOverR};
    const float f = Y3D_FastInvSqrt(s_Dot(ns, ns));
    for (float &x : ns)
        x *= f;
    float v[3][3];
    for (int i = 0; i < 3; i++) {
        const float *p = tri->v[i]->pos;
        v[i][0] = p[0];
        v[i][1] = p[1];
        // The height is scaled about the centre itself, so c needs no scaling before the distances
        // are taken.
        v[i][2] = (p[2] - c[2]) * k + c[2];
    }
    const float rel[3] = {c[0] - v[0][0], c[1] - v[0][1], c[2] - v[0][2]};
    const float d = s_Dot(ns, rel);
    if (d >= 0.0f && d < R) {
        const float foot[3] = {c[0] - ns[0] * d, c[1] - ns[1] * d, c[2] - ns[2] * d};
        if (s_Inside(v[0], v[1], v[2], tri->normal, foot)) {
            // With R = 16 and H = 32, a floor 24 below the centre is 12 below in sphere space, so
            // push is 4. Scaled back by H / R = 2 that lifts the centre by 8, to exactly 32 above
            // the floor.
            const float push = R - d;
            c[0] += ns[0] * push;
            c[1] += ns[1] * push;
            c[2] += ns[2] * push * s_pass.hOverR;
            return true;
        }
    }
    bool moved = false;
    static const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto &ed : edges) {
        const float *A = v[ed[0]], *B = v[ed[1]];
        const float E[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const float ee = s_Dot(E, E);
        float t = 0.0f;
        if (ee > 0.0f) {
            const float ca[3] = {c[0] - A[0], c[1] - A[1], c[2] - A[2]};
            t = s_Dot(ca, E) / ee;
            // Limits the nearest point to the edge itself, so its two end points act as corners;
            // an edge without length is treated as its first point.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        }
        const float D[3] = {c[0] - (A[0] + t * E[0]), c[1] - (A[1] + t * E[1]), c[2] - (A[2] + t * E[2])};
        const float dd = s_Dot(D, D);
        // A centre exactly on the edge gives no direction to push in, so that edge is skipped.
        if (dd <= 0.0f || dd > s_pass.R2)
            continue;
        const float len = std::sqrt(dd);
        // Stretches D to length R: at a distance of 12 with R = 16, s is 1/3 and the push is 4.
        const float s = (R - len) / len;
        c[0] += D[0] * s;
        c[1] += D[1] * s;
        c[2] += D[2] * s * s_pass.hOverR;
        moved = true;
    }
    return moved;
}

// Brings the centre into object space, lets the faces push it one after the other, each starting
// from where the last one left it, and takes the result back to the world. R and H are used along
// the object's own axes.
static void s_PushObject(ygPlacedObject_t *o)
{
    Y3DMESH *mesh;
    s_FirstMesh(o, &mesh);
    if (!mesh || !mesh->vertices)
        return;
    if (!mesh->boundsValid)
        Y3D_MeshComputeBounds(mesh);
    if (mesh->type == Y3D_MESH_LIST && !mesh->planesValid)
        Y3D_MeshComputeNormals(mesh);
    float c[3];
    s_Apply(o->xform.inverse, s_pass.centre, c, true);
    const float grow[3] = {s_pass.R, s_pass.R, s_pass.H};
    for (int k = 0; k < 3; k++)
        if (c[k] < mesh->boxMin[k] - grow[k] || c[k] > mesh->boxMax[k] + grow[k])
            return;
    bool pushed = false;
    s_ForEachFace(mesh, [&](Y3DMESHTRI *tri) {
        // Faces with a non-blocking material are passed through.
        if (tri->material && (tri->material->flags & Y3D_MAT_NONBLOCK))
            return;
        pushed |= s_PushFace(tri, c);
    });
    if (!pushed)
        return;
    s_Apply(o->xform.object, c, s_pass.centre, true);
    // The box must follow the centre at once, since the objects and nodes still to come in this
    // walk are compared with it.
    s_EllipsoidBox();
    s_pass.touched = 1;
}

// Pushes the ellipsoid out of solid meshes whose boxes it meets. Billboards are left out, as their
// faces turn with the camera. The stamp lets an object push once in a step, even when several
// leaves hold it.
static void s_EllipsoidVisit(ygQuadNode_t *n)
{
    if (!n || !s_BoxesMeet(n->boxMin, n->boxMax, s_pass.boxMin, s_pass.boxMax))
        return;
    for (ygQuadLink_t *l = n->links; l; l = l->next) {
        ygPlacedObject_t *o = l->object;
        if (o->stamp == s_pass.stamp)
            continue;
        o->stamp = s_pass.stamp;
        if ((o->flags & YG_PLACED_SOLID) && o->type == YG_PLACED_MESH &&
            o->rotationOrder != YG_PLACED_ORDER_BILLBOARD && o->levels && o->levels->count > 0 &&
            s_BoxesMeet(o->boxMin, o->boxMax, s_pass.boxMin, s_pass.boxMax))
            s_PushObject(o);
    }
    for (int q = 0; q < 4; q++)
        s_EllipsoidVisit(n->children[q]);
}

// Moves an upright ellipsoid from a foot point and reports 1 if something pushed it. The result is
// written back as a foot point, and a refused call returns 0 with out equal to from. After a push
// the remaining steps keep the given direction, so a blocked motion slides along the face.
int ygQuadTreeMoveEllipsoid(ygQuadTree_t *tree, const float *from, const float *motion, float *out, int32_t width,
                            int32_t height)
{
    if (!from || !out)
        return 0;
    out[0] = from[0];
    out[1] = from[1];
    out[2] = from[2];
    if (!tree || !motion || width <= 0 || height <= 0)
        return 0;
    const float len = std::sqrt(s_Dot(motion, motion));
    if (!(len > 0.0f) || !std::isfinite(len))
        return 0;
    s_pass.R = (float)width * 0.5f;
    s_pass.H = (float)height * 0.5f;
    s_pass.hOverR = s_pass.H / s_pass.R;
    s_pass.rOverH = s_pass.R / s_pass.H;
    s_pass.R2 = s_pass.R * s_pass.R;
    s_pass.touched = 0;
    s_pass.centre[0] = from[0];
    s_pass.centre[1] = from[1];
    // The caller's point is the bottom of the ellipsoid, so the centre lies half the height above
    // it.
    s_pass.centre[2] = from[2] + s_pass.H;
    // Steps of a quarter radius keep the ellipsoid from jumping over a thin face. With a width of
    // 32 the step is 4, and a motion of 10 takes three steps: 4, 4 and the remaining 2.
    const float step = s_pass.R * 0.25f;
    const double steps = std::ceil((double)len / (double)step);
    const uint64_t n = steps < 1.0 ? 1 : (uint64_t)steps;
    for (uint64_t i = 0; i < n; i++) {
        const float s = i + 1 < n ? step : len - step * (float)(n - 1);
        for (int k = 0; k < 3; k++)
            s_pass.centre[k] += motion[k] / len * s;
        s_EllipsoidBox();
        // A new stamp for each step, so an object met in one step can push again in the next.
        s_pass.stamp = ++tree->frameCounter;
        s_EllipsoidVisit(&tree->root);
    }
    out[0] = s_pass.centre[0];
    out[1] = s_pass.centre[1];
    out[2] = s_pass.centre[2] - s_pass.H;
    return s_pass.touched;
}
