// World collision and ray queries over the spatial tree. World faces and script-object faces share
// one layout of the fields the tests read (box, vertex references with positions, normal, plane),
// so each per-face test is written once for both.
#include "engine/content/y3dworldquery.h"

#include <cmath>
#include <cstring>

#include "engine/content/y3dmodeldraw.h"
#include "engine/y3dfastmath.h"

// Answers collision, picking, ground, sight and triangle queries by walking the world's tree of
// nodes. The sweep, pick, ground probe and triangle query first fill a static state block
// (s_Sweep, s_Ray or s_Tri), and then call a recursive walk that reads and updates that block, so
// the walks give meaningful results only after such a setup. The ray and triangle walks settle the
// world faces first and chain the sprites and instances they pass through the members' list link;
// the calling query then tests those chains against the best result so far. Instances are tested
// by moving the query into their own space with the inverse matrix. The line-of-sight walk is the
// exception: it carries its segment as arguments and shares no state.
static float s_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Separation on a single axis is enough to reject. The comparisons are strict, so boxes that
// merely touch count as meeting, and a flat box of zero thickness can still be hit.
static bool s_BoxesMeet(const float *min, const float *max, const float *bmin, const float *bmax)
{
    for (int k = 0; k < 3; k++)
        if (max[k] < bmin[k] || min[k] > bmax[k])
            return false;
    return true;
}

// Extends a box by one point. Passing first as true overwrites whatever the box held, so the
// arrays may be uninitialised or stale before that call.
static void s_GrowBox(float *min, float *max, const float *p, bool first)
{
    for (int k = 0; k < 3; k++) {
        if (first || p[k] < min[k])
            min[k] = p[k];
        if (first || p[k] > max[k])
            max[k] = p[k];
    }
}

// Axis nodes carry a split value and no face to test; the walks treat every other kind as a node
// that may hold a face.
static bool s_IsAxis(int kind)
{
    return kind == Y3D_WNODE_X || kind == Y3D_WNODE_Y || kind == Y3D_WNODE_Z;
}

// The steep test comes first and returns alone, so the later lines see only normals with |z| of at
// least 0.1. For example (0.6, 0, 0.8) gives SLOPED | UP = 48, and (0, 0, -1) gives DOWN = 64.
int Y3D_WorldFaceFlags(const float *n)
{
    if (n[2] > -0.1f && n[2] < 0.1f)
        return Y3D_WHIT_STEEP;
    int side = n[2] > 0 ? Y3D_WHIT_UP : Y3D_WHIT_DOWN;
    if (n[0] == 0 && n[1] == 0)
        return side;
    return Y3D_WHIT_SLOPED | side;
}

// Point in face.

template <typename F>
static int s_Contains(const F *face, const float *p)
{
    // A null face or point counts as outside, so callers may pass a face they have not checked.
    if (!face || !p)
        return 0;
    const float *corner[3] = {face->v[0]->pos, face->v[1]->pos, face->v[2]->pos};
    return Y3D_TriangleContainsPoint(corner, face->normal, face->boxMin, face->boxMax, p);
}

int Y3D_WorldFaceContains(const Y3DWORLDFACE *face, const float *point)
{
    return s_Contains(face, point);
}

int Y3D_ObjectFaceContains(const Y3DOBJFACE *face, const float *point)
{
    return s_Contains(face, point);
}

// Ellipsoid sweep.

static Y3DELLIPSOID s_Sweep;

// World and script-object faces push the ellipsoid through the shared triangle step.
template <typename F>
static bool s_PushFromFace(Y3DELLIPSOID *e, const F *face)
{
    // The triangle step knows no face type, so the corners go in as bare positions and the face
    // travels as an untyped pointer that the lambda casts back to F. The pointer must therefore be
    // the same face the corners came from.
    const float *corner[3] = {face->v[0]->pos, face->v[1]->pos, face->v[2]->pos};
    return Y3D_EllipsoidPushFromTriangle(
        e, face->normal, corner, [](const void *f, const float *p) { return s_Contains((const F *)f, p); }, face);
}

// A face without a material blocks; only the NONBLOCK flag on a material lets the ellipsoid
// through.
template <typename F>
static bool s_Blocks(const F *face)
{
    return !(face->material && (face->material->flags & Y3D_MAT_NONBLOCK));
}

// Pushes the shared ellipsoid out of one instance. It relies on s_Sweep holding a current centre,
// size and box, which Y3D_WorldSweepEllipsoid prepares for each step.
int Y3D_WorldCollideInstance(Y3DWORLDINSTANCE *in)
{
    Y3DELLIPSOID *e = &s_Sweep;
    if (!in || (in->head.flags & (Y3D_WMEMBER_NOCOLLIDE | Y3D_WMEMBER_HIDDEN)) || !in->object ||
        in->object->kind != 1 || !in->object->geometry || !s_BoxesMeet(e->min, e->max, in->head.boxMin, in->head.boxMax))
        return 0;
    const Y3DOBJGEOM *g = in->object->geometry;
    // The work is done on a copy, so an instance that pushes nothing leaves the shared ellipsoid
    // bit for bit as it was, without rounding from a trip through two matrices.
    Y3DELLIPSOID local = *e;
    float c[4];
    ygMatrixTransformPoint(in->inverse, e->c, c);
    std::memcpy(local.c, c, sizeof local.c);
    // The copied box still describes world space and must be rebuilt around the local centre
    // before it is compared with the geometry's box.
    Y3D_EllipsoidBox(&local);
    if (!s_BoxesMeet(local.min, local.max, g->boxMin, g->boxMax))
        return 0;
    int hit = 0;
    for (int32_t i = 0; i < g->faceCount; i++) {
        const Y3DOBJFACE *face = &g->faces[i];
        if (!s_Blocks(face) || !s_BoxesMeet(local.min, local.max, face->boxMin, face->boxMax))
            continue;
        if (s_PushFromFace(&local, face)) {
            hit = 1;
            // The push moved the centre, and the box test of the following faces has to use the
            // new place.
            Y3D_EllipsoidBox(&local);
        }
    }
    if (hit) {
        // The local centre goes back through the forward matrix, and the shared box is rebuilt
        // because the tree walk continues with it.
        ygMatrixTransformPoint(in->matrix, local.c, c);
        std::memcpy(e->c, c, sizeof e->c);
        Y3D_EllipsoidBox(e);
    }
    return hit;
}

// Handles a node's instances, then its own face, then both subtrees. Pushes accumulate in s_Sweep,
// so the order matters: each test starts from where the previous push left the ellipsoid. The walk
// does not stop at the first hit, since a corner may need pushes from several faces.
int Y3D_WorldCollideTree(Y3DWORLDNODE *node)
{
    Y3DELLIPSOID *e = &s_Sweep;
    if (!node || !s_BoxesMeet(e->min, e->max, node->boxMin, node->boxMax))
        return 0;
    int hit = 0;
    for (Y3DWORLDMEMBER *m = node->link.next; m; m = m->link.next)
        if (m->link.kind == Y3D_WMEMBER_INSTANCE && Y3D_WorldCollideInstance((Y3DWORLDINSTANCE *)m))
            hit = 1;
    if (!s_IsAxis(node->link.kind)) {
        const Y3DWORLDFACE *face = node->face;
        if (face && s_Blocks(face) && s_BoxesMeet(e->min, e->max, face->boxMin, face->boxMax) &&
            s_PushFromFace(e, face)) {
            hit = 1;
            Y3D_EllipsoidBox(e);
        }
    }
    if (Y3D_WorldCollideTree(node->above))
        hit = 1;
    if (Y3D_WorldCollideTree(node->below))
        hit = 1;
    return hit;
}

int Y3D_WorldSweepEllipsoid(Y3DWORLD *world, const float *foot, const float *motion, float *result, int width,
                            int height)
{
    if (!foot || !result)
        return 0;
    // The foot is copied out before the remaining checks, so the early returns below still give
    // the caller a valid position.
    std::memcpy(result, foot, 3 * sizeof(float));
    // Without a size there is no step to take.
    if (!world || !motion || width <= 0 || height <= 0)
        return 0;
    Y3DELLIPSOID *e = &s_Sweep;
    e->r = (float)width / 2;
    e->h = (float)height / 2;
    // Steps of a quarter radius keep the ellipsoid from jumping over a thin face between two
    // tests. With width 32 the radius is 16 and the step 4.
    float step = e->r / 4;
    e->c[0] = foot[0];
    e->c[1] = foot[1];
    // The ellipsoid is tracked by its centre, which lies half the height above the foot; the same
    // amount is taken off again at the end.
    e->c[2] = foot[2] + e->h;
    // A motion that is not a finite length has no steps to count: the foot stays.
    float L2 = s_Dot(motion, motion);
    if (!std::isfinite(L2))
        return 0;
    float L = ygFastSqrt(L2);
    float dir[3] = {0, 0, 0};
    // A zero motion has no direction: the single step below only pushes out where it stands.
    if (motion[0] != 0 || motion[1] != 0 || motion[2] != 0) {
        // Dividing by the same L that is later counted down makes the steps add up to the full
        // motion even if the fast square root is slightly off.
        for (int k = 0; k < 3; k++)
            dir[k] = motion[k] / L;
    } else
        L = 0;
    int hit = 0;
    // What is left is counted down in double: in float a step below half the spacing of a long
    // motion's length would no longer shorten it, and the loop would not end.
    double left = L;
    // With step 4, a length of 10 gives moves of 4, 4 and 2. A length of 8 gives 4, 4 and a last
    // move of 0, and a zero motion gives just that one pass. Pushes from one step carry over into
    // the next.
    while (left >= 0) {
        float move = left < step ? (float)left : step;
        left -= step;
        for (int k = 0; k < 3; k++)
            e->c[k] += dir[k] * move;
        Y3D_EllipsoidBox(e);
        if (Y3D_WorldCollideTree(world->nodes))
            hit = 1;
    }
    result[0] = e->c[0];
    result[1] = e->c[1];
    result[2] = e->c[2] - e->h;
    return hit;
}

// Rays.

typedef struct {
    float o[3], dir[3];
    // Ray parameter of the nearest hit so far; a new hit must be strictly smaller to replace it.
    float best;
    const Y3DWORLDFACE *face;
    // Box around the part of the ray still worth searching. It shrinks to the hit whenever a
    // nearer face is found.
    float min[3], max[3];
    Y3DWORLDMEMBER *sprites, *instances;   // candidates, chained through the list link
} s_Ray_t;

// One ray at a time: a second pick or ground probe overwrites this state and its candidate chains.
static s_Ray_t s_Ray;

// Pushes the node's members on the front of two chains; whatever is not a sprite goes to the
// instances. The list link is overwritten without being read, so chains from an earlier query
// become invalid.
static void s_Collect(Y3DWORLDNODE *node, Y3DWORLDMEMBER **sprites, Y3DWORLDMEMBER **instances)
{
    for (Y3DWORLDMEMBER *m = node->link.next; m; m = m->link.next) {
        Y3DWORLDMEMBER **head = m->link.kind == Y3D_WMEMBER_SPRITE ? sprites : instances;
        m->list = *head;
        *head = m;
    }
}

// Keeps the nearest world face in s_Ray and gathers members from the nodes the ray's box touches.
// Members are not tested here, because they are cheaper to judge once the nearest world face is
// known.
void Y3D_WorldRayTree(Y3DWORLDNODE *node)
{
    s_Ray_t *r = &s_Ray;
    if (!node || !s_BoxesMeet(r->min, r->max, node->boxMin, node->boxMax))
        return;
    s_Collect(node, &r->sprites, &r->instances);
    if (!s_IsAxis(node->link.kind)) {
        const Y3DWORLDFACE *face = node->face;
        if (!face)
            return;
        // od is the origin's distance in front of the face's plane, and nd the rate at which the
        // ray changes it. An origin 10 above a level floor, looking straight down, has od = 10 and
        // nd = -1, so t = 10.
        float od = s_Dot(face->normal, r->o) + face->d, nd = s_Dot(face->normal, r->dir);
        if (od >= 0 && nd != 0) {
            float t = -od / nd;
            const float p[3] = {r->o[0] + r->dir[0] * t, r->o[1] + r->dir[1] * t, r->o[2] + r->dir[2] * t};
            // With od at least 0, a t of 0.5 or more needs a negative nd, so faces are hit from
            // their front side only. The costlier containment test runs last.
            if (t >= 0.5f && t < r->best && s_Contains(face, p)) {
                r->best = t;
                r->face = face;
                // Cutting the box down to the stretch from the origin to the hit lets the
                // remaining walk reject nodes that lie wholly beyond it.
                s_GrowBox(r->min, r->max, r->o, true);
                s_GrowBox(r->min, r->max, p, false);
            }
        }
    }
    Y3D_WorldRayTree(node->below);
    Y3D_WorldRayTree(node->above);
}

// Compares the squared distance from the centre to the ray's line with radius2, which holds for a
// dir of length 1. With L = (3, 4, 0) and dir = (1, 0, 0) that distance is 25 - 9 = 16, so a
// radius of 4 just touches. It accepts spheres behind the origin too; the later t tests sort those
// out.
static bool s_RayMeetsSphere(const float *origin, const float *dir, const float *centre, float radius2)
{
    const float L[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
    float ld = s_Dot(L, dir);
    return radius2 - s_Dot(L, L) + ld * ld >= 0;
}

int Y3D_WorldPick(Y3DWORLD *world, Y3DCAMERA *camera, int x, int y, Y3DWORLDMEMBER **member, void **face,
                  float *hitX, float *hitY, float *hitZ, float *distance)
{
    if (member)
        *member = nullptr;
    if (face)
        *face = nullptr;
    if (!world || !camera)
        return 0;
    s_Ray_t *r = &s_Ray;
    const float *o = camera->position;
    float dir[3];
    if (!Y3D_CameraPickRay(camera, x, y, dir))
        return 0;
    for (int k = 0; k < 3; k++) {
        r->o[k] = o[k];
        r->dir[k] = dir[k];
    }
    // An upper bound for the first comparison; the final check against farEnd may still reject
    // what was found.
    r->best = 65536.0f;
    r->face = nullptr;
    r->sprites = r->instances = nullptr;
    float farEnd = 2 * camera->farDist;
    // The ray gets an end at twice the far distance so that the tree walk has a finite box to
    // reject nodes with.
    const float end[3] = {o[0] + r->dir[0] * farEnd, o[1] + r->dir[1] * farEnd, o[2] + r->dir[2] * farEnd};
    s_GrowBox(r->min, r->max, o, true);
    s_GrowBox(r->min, r->max, end, false);
    Y3D_WorldRayTree(world->nodes);

    // The world face is the one to beat. Sprites and then instances replace it only with a
    // strictly smaller t, so on an exact tie the earlier find stays.
    const void *bestFace = r->face;
    Y3DWORLDMEMBER *bestMember = nullptr;
    bool sprite = false;
    for (Y3DWORLDMEMBER *m = r->sprites; m; m = m->list) {
        Y3DWORLDSPRITE *s = (Y3DWORLDSPRITE *)m;
        if ((m->flags & Y3D_WMEMBER_HIDDEN) || !s->texture || !s_RayMeetsSphere(o, r->dir, s->centre, s->radius2))
            continue;
        // The sprite's quad stands upright and is turned with the camera's heading: (ox, oy) is
        // half its width along the ground. A heading with sine 0 and cosine 1 and a half width of
        // 8 gives (0, -8).
        float ox = camera->headingSin * s->halfWidth, oy = -camera->headingCos * s->halfWidth;
        float zb = s->base, zt = s->base + s->height;
        const float P1[3] = {s->centre[0] - ox, s->centre[1] - oy, zb};
        const float P2[3] = {s->centre[0] + ox, s->centre[1] + oy, zb};
        const float P3[3] = {s->centre[0] + ox, s->centre[1] + oy, zt};
        const float P4[3] = {s->centre[0] - ox, s->centre[1] - oy, zt};
        float t = 0, u = 0, v = 0, col, row;
        if (Y3D_RayTriangle(o, r->dir, P1, P2, P3, &t, &u, &v)) {
            // u and v weigh the second and third corner. At P2 (u = 1) this gives column 1, row 1,
            // and at P3 (v = 1) column 1, row 0: rows count from the top. The other half of the
            // quad needs its own formula to match along the shared diagonal.
            col = u + v;
            row = 1 - v;
        } else if (Y3D_RayTriangle(o, r->dir, P1, P3, P4, &t, &u, &v)) {
            col = u;
            row = 1 - u - v;
        } else
            continue;
        // A sprite behind the camera is not in the picture.
        if (t <= 0 || t >= r->best || !Y3D_TextureTexelLit(s->texture, col, row))
            continue;
        r->best = t;
        bestMember = m;
        // Sprites have no face to report, so a world face found earlier must be dropped here; the
        // sprite flag then tells this case from finding nothing.
        bestFace = nullptr;
        sprite = true;
    }
    for (Y3DWORLDMEMBER *m = r->instances; m; m = m->list) {
        Y3DWORLDINSTANCE *in = (Y3DWORLDINSTANCE *)m;
        if ((m->flags & Y3D_WMEMBER_HIDDEN) || !in->object || in->object->kind != 1 || !in->object->geometry)
            continue;
        const Y3DOBJGEOM *g = in->object->geometry;
        if (!s_RayMeetsSphere(o, r->dir, in->centre, g->radius * g->radius))
            continue;
        float lo[4], ld[3];
        ygMatrixTransformPoint(in->inverse, o, lo);
        // The direction is turned but not rescaled to unit length, so t along the local ray can be
        // compared directly with best from the world ray.
        ygMatrixRotateVector(in->inverse, r->dir, ld);
        for (int32_t i = 0; i < g->faceCount; i++) {
            const Y3DOBJFACE *f = &g->faces[i];
            float od = s_Dot(f->normal, lo) + f->d;
            if (od < 0)
                continue;
            float t = 0;
            bool counted = false;
            // An alpha-tested face counts only where its texture is lit, so the pick passes
            // through its holes. That needs the weights u and v, which the plain plane test in the
            // other branch does not deliver.
            if (f->material && (f->material->flags & Y3D_MAT_ALPHATEST)) {
                float u = 0, v = 0;
                if (Y3D_RayTriangle(lo, ld, f->v[0]->pos, f->v[1]->pos, f->v[2]->pos, &t, &u, &v) && t >= 0.5f &&
                    t < r->best) {
                    float w = 1 - u - v;
                    // Blends the three corners' texture coordinates. At u = v = 0 the weight w is
                    // 1 and the first corner's pair comes out unchanged.
                    float tu = f->uv[0] * w + f->uv[2] * u + f->uv[4] * v;
                    float tv = f->uv[1] * w + f->uv[3] * u + f->uv[5] * v;
                    counted = Y3D_TextureTexelLit(f->material->texture, tu, tv);
                }
            } else {
                float nd = s_Dot(f->normal, ld);
                if (nd != 0) {
                    t = -od / nd;
                    const float p[3] = {lo[0] + ld[0] * t, lo[1] + ld[1] * t, lo[2] + ld[2] * t};
                    counted = t >= 0.5f && t < r->best && s_Contains(f, p);
                }
            }
            if (counted) {
                r->best = t;
                bestFace = f;
                bestMember = m;
                sprite = false;
            }
        }
    }
    if ((!bestFace && !sprite) || r->best > farEnd)
        return 0;
    if (member)
        *member = bestMember;
    if (face)
        *face = (void *)bestFace;
    if (hitX)
        *hitX = o[0] + r->dir[0] * r->best;
    if (hitY)
        *hitY = o[1] + r->dir[1] * r->best;
    if (hitZ)
        *hitZ = o[2] + r->dir[2] * r->best;
    if (distance)
        *distance = r->best;
    if (sprite)
        return 3;
    // The member decides which type bestFace points to: a face found with a member belongs to an
    // object, one without belongs to the world.
    const float *n = bestMember ? ((const Y3DOBJFACE *)bestFace)->normal : ((const Y3DWORLDFACE *)bestFace)->normal;
    return Y3D_WHIT_ANY | (bestMember ? Y3D_WHIT_INSTANCE : 0) | Y3D_WorldFaceFlags(n);
}

// Reuses the ray walk with a ray straight down. The front-side rule of that walk means only faces
// whose normal has a positive z can be ground. height is left untouched when nothing is found.
int Y3D_WorldGroundProbe(Y3DWORLD *world, float x, float y, float z, Y3DWORLDMEMBER **member, void **face,
                         float *height)
{
    if (member)
        *member = nullptr;
    if (face)
        *face = nullptr;
    if (!world)
        return 0;
    s_Ray_t *r = &s_Ray;
    r->o[0] = x;
    r->o[1] = y;
    r->o[2] = z;
    r->dir[0] = r->dir[1] = 0;
    // With a direction of length 1 along z, t is simply the drop: from z = 100 a hit at t = 36
    // gives a height of 64.
    r->dir[2] = -1;
    r->best = 1e38f;
    r->face = nullptr;
    r->sprites = r->instances = nullptr;
    // The column is 0.1 wide to each side so that rounding in node boxes does not lose a face
    // whose border runs exactly through x or y.
    r->min[0] = x - 0.1f;
    r->min[1] = y - 0.1f;
    r->min[2] = -1e38f;
    r->max[0] = x + 0.1f;
    r->max[1] = y + 0.1f;
    r->max[2] = z;
    Y3D_WorldRayTree(world->nodes);
    if (!r->face)
        return 0;
    if (face)
        *face = (void *)r->face;
    if (height)
        *height = z - r->best;
    return Y3D_WHIT_ANY | Y3D_WorldFaceFlags(r->face->normal);
}

// Line of sight.

int Y3D_WorldLineOfSightTree(Y3DWORLDNODE *node, const float *A, const float *B)
{
    // Loops along the above side and recurses for the below side. No boxes are tested; the sides
    // of the plane alone choose the way. Members are not looked at, so sprites and instances do
    // not block sight.
    while (node) {
        float a, b;
        const Y3DWORLDFACE *face = nullptr;
        if (s_IsAxis(node->link.kind)) {
            // Kinds -1, -2 and -3 become the indices 0, 1 and 2 of the coordinate that is split.
            int ax = -node->link.kind - 1;
            a = A[ax] - node->split;
            b = B[ax] - node->split;
        } else if (node->face) {
            face = node->face;
            a = s_Dot(face->normal, A) + face->d;
            b = s_Dot(face->normal, B) + face->d;
        } else {
            // No plane to cross: the segment lies on both sides.
            a = -1;
            b = 1;
        }
        // An end within 0.1 of the plane counts as lying on either side, so a segment that starts
        // on a wall or floor is not blocked by that face.
        if (a >= -0.1f && b >= -0.1f) {
            node = node->above;
            continue;
        }
        if (a <= 0.1f && b <= 0.1f) {
            node = node->below;
            continue;
        }
        if (face) {
            // Here one end is beyond 0.1 and the other below -0.1, so a - b cannot be zero. With a
            // = 5 and b = -5, s is 0.5 and the crossing is the midpoint. Either direction of
            // crossing blocks.
            float s = a / (a - b);
            const float p[3] = {A[0] + (B[0] - A[0]) * s, A[1] + (B[1] - A[1]) * s, A[2] + (B[2] - A[2]) * s};
            if (s_Contains(face, p))
                return 0;
        }
        if (node->below && !Y3D_WorldLineOfSightTree(node->below, A, B))
            return 0;
        node = node->above;
    }
    return 1;
}

int Y3D_WorldLineOfSight(Y3DWORLD *world, const float *a, const float *b)
{
    if (!world || !a || !b)
        return 1;
    return Y3D_WorldLineOfSightTree(world->nodes, a, b);
}

// Triangle query.

typedef struct {
    float p[3][3];
    float min[3], max[3];
    // The last overlapping face the walk met, not the nearest one.
    const Y3DWORLDFACE *face;
    Y3DWORLDMEMBER *sprites, *instances;
} s_Tri_t;

static s_Tri_t s_Tri;

static void s_Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Turns rounding noise around zero into an exact 0, so that a corner on the plane is treated as
// touching it and not as lying on a random side.
static float s_Snap(float v)
{
    return std::fabs(v) < 1e-6f ? 0.0f : v;
}

// The interval that a triangle covers along the axis k of the two planes' common line: the
// vertices lying on the other plane and the points where its edges cross that plane.
static void s_Interval(const float *const P[3], const float d[3], int k, float *lo, float *hi)
{
    bool first = true;
    auto take = [&](float v) {
        if (first || v < *lo)
            *lo = v;
        if (first || v > *hi)
            *hi = v;
        first = false;
    };
    for (int i = 0; i < 3; i++) {
        // A corner on the plane is taken here, and the strict sign test below then skips its
        // edges, so no point is computed twice.
        if (d[i] == 0)
            take(P[i][k]);
        int j = (i + 1) % 3;
        // The crossing is placed by the ratio of the distances: d[i] = -1 and d[j] = 3 give -1 /
        // -4, a quarter of the way from corner i to corner j.
        if ((d[i] < 0 && d[j] > 0) || (d[i] > 0 && d[j] < 0))
            take(P[i][k] + (P[j][k] - P[i][k]) * d[i] / (d[i] - d[j]));
    }
    if (first)
        *lo = 1, *hi = 0;   // empty
}

// Twice the signed area of a, b, c seen along the axes i and j: (0,0), (4,0), (0,3) give 12. The
// sign tells which side of the line ab the point c lies on, and 0 means on it.
static float s_Orient(const float *a, const float *b, const float *c, int i, int j)
{
    return (b[i] - a[i]) * (c[j] - a[j]) - (b[j] - a[j]) * (c[i] - a[i]);
}

static bool s_SegmentsMeet(const float *a, const float *b, const float *c, const float *d, int i, int j)
{
    float o1 = s_Orient(a, b, c, i, j), o2 = s_Orient(a, b, d, i, j);
    float o3 = s_Orient(c, d, a, i, j), o4 = s_Orient(c, d, b, i, j);
    // A proper crossing: each segment has its ends strictly on both sides of the other. Touching
    // ends and overlapping collinear segments yield a zero somewhere and are left to onSeg.
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
        return true;
    auto onSeg = [&](const float *p, const float *q, const float *r, float o) {
        return o == 0 && std::fmin(p[i], q[i]) <= r[i] && r[i] <= std::fmax(p[i], q[i]) &&
               std::fmin(p[j], q[j]) <= r[j] && r[j] <= std::fmax(p[j], q[j]);
    };
    return onSeg(a, b, c, o1) || onSeg(a, b, d, o2) || onSeg(c, d, a, o3) || onSeg(c, d, b, o4);
}

static bool s_PointInTri2(const float *p, const float *const T[3], int i, int j)
{
    float o0 = s_Orient(T[0], T[1], p, i, j), o1 = s_Orient(T[1], T[2], p, i, j), o2 = s_Orient(T[2], T[0], p, i, j);
    // Both signs are accepted because the projection may give the triangle either winding; a zero
    // puts the point on an edge, which counts as inside.
    return (o0 >= 0 && o1 >= 0 && o2 >= 0) || (o0 <= 0 && o1 <= 0 && o2 <= 0);
}

// Both triangles in one plane: projected on the plane of the normal's two smaller axes, they meet
// when edges cross or one holds a corner of the other.
static bool s_CoplanarMeet(const float *const T[3], const float *const U[3], const float *n)
{
    float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    int i, j;
    // The axis with the largest normal component is dropped, which keeps the projected triangles
    // from collapsing to a line. A normal of (0, 0, 1) leaves x and y.
    if (ax >= ay && ax >= az)
        i = 1, j = 2;
    else if (ay >= az)
        i = 0, j = 2;
    else
        i = 0, j = 1;
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            if (s_SegmentsMeet(T[a], T[(a + 1) % 3], U[b], U[(b + 1) % 3], i, j))
                return true;
    // With no edges meeting, one triangle either contains the other wholly or not at all, so a
    // single corner of each is enough.
    return s_PointInTri2(T[0], U, i, j) || s_PointInTri2(U[0], T, i, j);
}

template <typename F>
static int s_FaceCrosses(const F *face, const float *A, const float *B, const float *C)
{
    if (!face || !A || !B || !C)
        return 0;
    const float *T[3] = {A, B, C};
    const float *U[3] = {face->v[0]->pos, face->v[1]->pos, face->v[2]->pos};
    float dT[3];
    for (int i = 0; i < 3; i++)
        dT[i] = s_Snap(s_Dot(face->normal, T[i]) + face->d);
    // Both products are positive only when the three corners lie strictly on one side. Distances
    // 2, 1, 3 give 2 and 6 and are rejected; any 0 lets the test go on, since touching counts.
    if (dT[0] * dT[1] > 0 && dT[0] * dT[2] > 0)
        return 0;
    const float e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const float e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    float m[3];
    // m is not brought to unit length, so the dU are scaled distances. The steps that follow use
    // their signs and ratios, which the scale does not change.
    s_Cross(e1, e2, m);
    float e = -s_Dot(m, A);
    float dU[3];
    for (int i = 0; i < 3; i++)
        dU[i] = s_Snap(s_Dot(m, U[i]) + e);
    if (dU[0] * dU[1] > 0 && dU[0] * dU[2] > 0)
        return 0;
    if (dT[0] == 0 && dT[1] == 0 && dT[2] == 0)
        return s_CoplanarMeet(T, U, face->normal) ? 1 : 0;
    // The planes cross: the triangles touch when their stretches of the common line overlap.
    float L[3];
    s_Cross(face->normal, m, L);
    // Comparing along the line's largest component is enough to order points on it and avoids a
    // component that is nearly constant.
    int k = 0;
    for (int i = 1; i < 3; i++)
        if (std::fabs(L[i]) > std::fabs(L[k]))
            k = i;
    if (L[k] == 0)
        return s_CoplanarMeet(T, U, face->normal) ? 1 : 0;
    float tlo, thi, ulo, uhi;
    s_Interval(T, dT, k, &tlo, &thi);
    s_Interval(U, dU, k, &ulo, &uhi);
    if (tlo > thi || ulo > uhi)
        return 0;
    return tlo <= uhi && ulo <= thi ? 1 : 0;
}

int Y3D_FaceCrossesTriangle(const Y3DWORLDFACE *face, const float *a, const float *b, const float *c)
{
    return s_FaceCrosses(face, a, b, c);
}

int Y3D_ObjectFaceCrossesTriangle(const Y3DOBJFACE *face, const float *a, const float *b, const float *c)
{
    return s_FaceCrosses(face, a, b, c);
}

// Does not stop at a hit: members from all touched nodes must still be collected, and a later face
// replaces an earlier one.
void Y3D_WorldTriangleTree(Y3DWORLDNODE *node)
{
    s_Tri_t *q = &s_Tri;
    if (!node || !s_BoxesMeet(q->min, q->max, node->boxMin, node->boxMax))
        return;
    s_Collect(node, &q->sprites, &q->instances);
    if (!s_IsAxis(node->link.kind)) {
        const Y3DWORLDFACE *face = node->face;
        if (!face)
            return;
        if (s_BoxesMeet(q->min, q->max, face->boxMin, face->boxMax) && s_FaceCrosses(face, q->p[0], q->p[1], q->p[2]))
            q->face = face;
    }
    Y3D_WorldTriangleTree(node->below);
    Y3D_WorldTriangleTree(node->above);
}

int Y3D_WorldTriangleQuery(Y3DWORLD *world, const float *a, const float *b, const float *c, Y3DWORLDMEMBER **member,
                           void **face, Y3DWORLDINSTANCE *ignore)
{
    if (member)
        *member = nullptr;
    if (face)
        *face = nullptr;
    if (!world || !a || !b || !c)
        return 0;
    s_Tri_t *q = &s_Tri;
    std::memcpy(q->p[0], a, sizeof q->p[0]);
    std::memcpy(q->p[1], b, sizeof q->p[1]);
    std::memcpy(q->p[2], c, sizeof q->p[2]);
    for (int i = 0; i < 3; i++)
        s_GrowBox(q->min, q->max, q->p[i], i == 0);
    q->face = nullptr;
    q->sprites = q->instances = nullptr;
    Y3D_WorldTriangleTree(world->nodes);

    // Each stage below overwrites the one before, so an instance face takes precedence over a
    // sprite, and a sprite over a world face, regardless of distance.
    const void *found = q->face;
    Y3DWORLDMEMBER *foundMember = nullptr;
    int result = q->face ? Y3D_WHIT_ANY | Y3D_WorldFaceFlags(q->face->normal) : 0;
    for (Y3DWORLDMEMBER *m = q->sprites; m; m = m->list) {
        Y3DWORLDSPRITE *s = (Y3DWORLDSPRITE *)m;
        // For a sprite the meeting of the two boxes is already the hit; its texture must exist but
        // is not sampled.
        if ((m->flags & Y3D_WMEMBER_HIDDEN) || !s->texture || !s_BoxesMeet(q->min, q->max, m->boxMin, m->boxMax))
            continue;
        foundMember = m;
        found = nullptr;
        result = Y3D_WTRI_SPRITE;
    }
    for (Y3DWORLDMEMBER *m = q->instances; m; m = m->list) {
        Y3DWORLDINSTANCE *in = (Y3DWORLDINSTANCE *)m;
        // ignore lets a caller leave out one instance, such as the one the triangle belongs to.
        if (in == ignore || (m->flags & Y3D_WMEMBER_HIDDEN) || !in->object || in->object->kind != 1 ||
            !in->object->geometry || !s_BoxesMeet(q->min, q->max, m->boxMin, m->boxMax))
            continue;
        const Y3DOBJGEOM *g = in->object->geometry;
        float L[3][4], lmin[3], lmax[3];
        for (int i = 0; i < 3; i++) {
            // Moving three corners once is cheaper than moving every face of the instance into the
            // world, and the local box then rejects most work face by face.
            ygMatrixTransformPoint(in->inverse, q->p[i], L[i]);
            s_GrowBox(lmin, lmax, L[i], i == 0);
        }
        for (int32_t i = 0; i < g->faceCount; i++) {
            const Y3DOBJFACE *f = &g->faces[i];
            if (s_BoxesMeet(lmin, lmax, f->boxMin, f->boxMax) && s_FaceCrosses(f, L[0], L[1], L[2])) {
                foundMember = m;
                found = f;
                result = Y3D_WTRI_INSTANCE;
            }
        }
    }
    if (member)
        *member = foundMember;
    if (face)
        *face = (void *)found;
    return result;
}
