// Model drawing through the node hierarchy and flat, and the model's collision and pick queries.
#include "engine/content/y3dmodeldraw.h"

#include <cmath>
#include <cstring>

#include "engine/y3dmodelrender.h"
#include "engine/y3dstate.h"

// Lets callers pass a null world matrix to mean no placement; the draws can then multiply and
// invert without a special case.
static const float *s_OrIdentity(const float *m)
{
    return m ? m : Y3D_IdentityMatrix;
}

// Draws a node and then its subtree. W, N, nodeVP, nodeV and eye belong together: the space
// reached so far, its inverse, its products with VP and V, and the camera position in that space.
// V and VP themselves pass down unchanged, so each transformed node builds its products from them
// afresh.
void Y3D_ModelDrawNode(Y3DGEOMNODE *node, Y3DCAMERA *camera, const float *W, const float *V, const float *VP,
                       const float *N, const float *nodeVP, const float *nodeV, const float *eye)
{
    if (!node || !camera)
        return;
    // Hiding covers the node's own geometry only. The children are still visited in both branches
    // below, and their own flags decide for them.
    bool hidden = node->flags & Y3D_NODE_HIDDEN;
    // An untransformed node is drawn in the space it was handed, and its combined matrix is never
    // read. Its children get the same set of matrices, so they start from the grandparent's space.
    if (node->flags & Y3D_NODE_UNTRANSFORMED) {
        if (!hidden)
            Y3D_ModelDrawNodeLit(node, camera, W, nodeVP, N, eye, nodeV);
        for (Y3DLISTNODE *c = node->children->first; c; c = c->next)
            Y3D_ModelDrawNode((Y3DGEOMNODE *)c->data, camera, W, V, VP, N, nodeVP, nodeV, eye);
        return;
    }
    Y3DMATRIX W2, VP2, V2, N2;
    float P2[4];
    ygMatrixMultiply(W, node->combined, W2);
    ygMatrixMultiply(VP, W2, VP2);
    ygMatrixMultiply(V, W2, V2);
    // The camera is brought into the node's space rather than the vertices into the world, so the
    // inverse must come from W2, after the node's own matrix has gone in.
    ygMatrixInverse(W2, N2);
    ygMatrixTransformPoint(N2, camera->position, P2);
    if (!hidden)
        Y3D_ModelDrawNodeLit(node, camera, W2, VP2, N2, P2, V2);
    for (Y3DLISTNODE *c = node->children->first; c; c = c->next)
        Y3D_ModelDrawNode((Y3DGEOMNODE *)c->data, camera, W2, V, VP, N2, VP2, V2, P2);
}

void Y3D_ModelDraw(Y3DGEOM *model, Y3DCAMERA *camera, const float *world, int spare, int overlay)
{
    (void)spare;
    if (!model || !camera)
        return;
    Y3D_ModelSetOverlay(overlay);
    Y3D_ModelRestoreColorModulate();
    // The walk starts in the world matrix's space, so that nodes drawn in their parent's space
    // (untransformed roots) are placed by it too.
    const float *W = s_OrIdentity(world);
    Y3DMATRIX N, nodeVP, nodeV;
    float eye[4];
    // These four values must all derive from the same W, since untransformed roots are drawn with
    // them directly and transformed roots replace them with their own.
    ygMatrixInverse(W, N);
    ygMatrixMultiply(camera->viewProj, W, nodeVP);
    ygMatrixMultiply(camera->view, W, nodeV);
    ygMatrixTransformPoint(N, camera->position, eye);
    for (Y3DLISTNODE *r = model->roots->first; r; r = r->next)
        Y3D_ModelDrawNode((Y3DGEOMNODE *)r->data, camera, W, camera->view, camera->viewProj, N, nodeVP, nodeV, eye);
    Y3D_ModelRestoreColorModulate();
}

// Draws the nodes in list order without following children: each node gets the same world matrix,
// product and eye, and no combined matrix is applied here. The sprites follow once all the nodes
// are drawn.
void Y3D_ModelDrawFlat(Y3DGEOM *model, Y3DCAMERA *camera, const float *world, int spare, int overlay)
{
    (void)spare;
    if (!model || !camera)
        return;
    Y3D_ModelSetOverlay(overlay);
    Y3D_ModelRestoreColorModulate();
    const float *W = s_OrIdentity(world);
    // The checked inverse works on the transposed layout; a singular matrix leaves the identity,
    // so the camera position is taken as it is.
    Y3DMATRIX Wt, It, inverse;
    std::memcpy(It, Y3D_IdentityMatrix, sizeof It);
    ygMatrixTranspose(W, Wt);
    ygMatrixInverseChecked(Wt, It);
    ygMatrixTranspose(It, inverse);
    float eye[4];
    ygMatrixTransformPoint(inverse, camera->position, eye);
    Y3DMATRIX M;
    ygMatrixMultiply(camera->viewProj, W, M);
    for (Y3DLISTNODE *n = model->nodes->first; n; n = n->next)
        Y3D_ModelDrawNodeFlat((Y3DGEOMNODE *)n->data, camera, W, M, eye);

    Y3D_ModelRestoreColorModulate();
    // Only the alpha test switch is saved and put back. The alpha function and blend mode end at
    // fixed settings, whatever the caller had before.
    uint32_t alphaTest = Y3D_GetAlphaTest();
    Y3D_SetAlphaTest(1);
    Y3D_SetAlphaFuncGreater();
    Y3D_SetBlendReplace();
    for (Y3DLISTNODE *s = model->sprites->first; s; s = s->next) {
        Y3DGEOMSPRITE *sprite = (Y3DGEOMSPRITE *)s->data;
        if (!(sprite->flags & Y3D_SPRITE_HIDDEN))
            Y3D_SpriteDraw(sprite, camera);
    }
    Y3D_SetAlphaTest((int)alphaTest);
    Y3D_SetAlphaFuncAlways();
    Y3D_SetBlendOpaque();
}

// Point in face.

// The edge test in one projection: (x, y) against the corners' coordinates i and j; `outsideAbove`
// picks which side of each edge is outside.
static int s_Contains(const float *const corner[3], const float *boxMin, const float *boxMax, int i, int j,
                      float x, float y, bool outsideAbove)
{
    // The box limits are inclusive and cover just the two projected axes. This cheap test comes
    // first and rejects most far points before any edge is looked at.
    if (x < boxMin[i] || x > boxMax[i] || y < boxMin[j] || y > boxMax[j])
        return 0;
    static const int order[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto &e : order) {
        const float *p0 = corner[e[0]], *p1 = corner[e[1]];
        float x0 = p0[i], y0 = p0[j], x1 = p1[i], y1 = p1[j];
        float a = y0 - y1, b = x1 - x0;
        // s - lim is the cross product of the edge with the vector from p0 to the point, so its
        // sign tells the side. With corners (0,0), (4,0), (0,4) the edge from the second to the
        // third has lim -16: (1,1) gives -8 and is inside, (3,3) gives -24 and is outside when
        // outsideAbove is false. A point exactly on an edge counts as inside.
        float s = a * x + b * y, lim = b * y0 + a * x0;
        if (outsideAbove ? s > lim : s < lim)
            return 0;
    }
    return 1;
}

// Tests the point in a projection along the normal's largest component, where the triangle keeps
// the most area. The distance to the plane is not checked, so a point off the plane passes when
// its projection does; callers work out a point on the plane first.
int Y3D_TriangleContainsPoint(const float *const corner[3], const float *normal, const float *boxMin,
                              const float *boxMax, const float *p)
{
    float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    if (az > ax && az > ay)
        return s_Contains(corner, boxMin, boxMax, 0, 1, p[0], p[1], normal[2] <= 0);
    // The sense is reversed against the other two projections: x and z taken in that order form a
    // left-handed pair seen from +y, so the corners of an upward-y face run clockwise.
    if (ay > ax && ay > az)
        return s_Contains(corner, boxMin, boxMax, 0, 2, p[0], p[2], normal[1] >= 0);
    return s_Contains(corner, boxMin, boxMax, 1, 2, p[1], p[2], normal[0] <= 0);
}

static int s_FaceContains(const Y3DGEOMFACE *face, int i, int j, float x, float y, bool outsideAbove)
{
    const float *corner[3] = {face->corner[0]->pos, face->corner[1]->pos, face->corner[2]->pos};
    return s_Contains(corner, face->boxMin, face->boxMax, i, j, x, y, outsideAbove);
}

// This and the next two fix the projection instead of choosing it from the normal, each with the
// same sign rule as the matching branch above. A null face contains nothing.
int Y3D_FaceContainsXY(const Y3DGEOMFACE *face, float x, float y)
{
    return face ? s_FaceContains(face, 0, 1, x, y, face->normal[2] <= 0) : 0;
}

int Y3D_FaceContainsXZ(const Y3DGEOMFACE *face, float x, float z)
{
    return face ? s_FaceContains(face, 0, 2, x, z, face->normal[1] >= 0) : 0;
}

int Y3D_FaceContainsYZ(const Y3DGEOMFACE *face, float y, float z)
{
    return face ? s_FaceContains(face, 1, 2, y, z, face->normal[0] <= 0) : 0;
}

int Y3D_FaceContainsPoint(const Y3DGEOMFACE *face, const float *p)
{
    if (!face || !p)
        return 0;
    const float *corner[3] = {face->corner[0]->pos, face->corner[1]->pos, face->corner[2]->pos};
    return Y3D_TriangleContainsPoint(corner, face->normal, face->boxMin, face->boxMax, p);
}

// Ellipsoid sweep.

static bool s_BoxesMeet(const float *min, const float *max, const float *bmin, const float *bmax)
{
    for (int k = 0; k < 3; k++)
        if (max[k] < bmin[k] || min[k] > bmax[k])
            return false;
    return true;
}

// Rebuilds the box from the centre, with r as the half size in x and y and h in z. It has to be
// called after each change of the centre, because the sweep rejects nodes and faces by this box.
void Y3D_EllipsoidBox(Y3DELLIPSOID *e)
{
    const float half[3] = {e->r, e->r, e->h};
    for (int k = 0; k < 3; k++) {
        e->min[k] = e->c[k] - half[k];
        e->max[k] = e->c[k] + half[k];
    }
}

// Heights are scaled by r / h about the centre, which turns the ellipsoid into a sphere of radius
// r, and pushes are scaled back by h / r. Both r and h must be above zero. Only the centre is
// moved; the caller rebuilds the box when true comes back.
bool Y3D_EllipsoidPushFromTriangle(Y3DELLIPSOID *e, const float *normal, const float *const corner[3],
                                   int (*contains)(const void *face, const float *point), const void *face)
{
    float r = e->r, h = e->h;
    // A normal scales inversely to the points, hence h / r here where the corners take r / h.
    // Normalising again makes dist below a true distance in the scaled space.
    float n[3] = {normal[0], normal[1], normal[2] * h / r};
    float inv = Y3D_FastInvSqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float &x : n)
        x *= inv;
    const float *a = corner[0];
    float az = (a[2] - e->c[2]) * r / h + e->c[2];
    float d = -(n[0] * a[0] + n[1] * a[1] + n[2] * az);
    float dist = n[0] * e->c[0] + n[1] * e->c[1] + n[2] * e->c[2] + d;
    // Only a centre in front of the face and closer than r is pushed; from behind, the face has no
    // effect.
    if (dist < 0 || dist >= r)
        return false;
    const float foot[3] = {e->c[0] - n[0] * dist, e->c[1] - n[1] * dist, e->c[2] - n[2] * dist};
    if (contains(face, foot)) {
        // For r 10, h 20, a centre at z 15 and a level floor at 0, the floor scales to 7.5, so
        // dist is 7.5 and push 2.5. Scaled back that is 5, which puts the centre at 20 and the
        // bottom on the floor.
        float push = r - dist;
        e->c[0] += n[0] * push;
        e->c[1] += n[1] * push;
        e->c[2] += n[2] * push * h / r;
        return true;
    }
    bool touched = false;
    static const int order[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    // Each edge works with the centre as the previous edge left it, so the corners are scaled
    // again about the current height on every pass.
    for (const auto &ed : order) {
        const float *pa = corner[ed[0]], *pb = corner[ed[1]];
        const float A[3] = {pa[0], pa[1], (pa[2] - e->c[2]) * r / h + e->c[2]};
        const float B[3] = {pb[0], pb[1], (pb[2] - e->c[2]) * r / h + e->c[2]};
        const float E[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        float ee = E[0] * E[0] + E[1] * E[1] + E[2] * E[2];
        // An edge of no length would divide by zero in t.
        if (ee == 0)
            continue;
        float t = ((E[0] * e->c[0] + E[1] * e->c[1] + E[2] * e->c[2]) - (E[0] * A[0] + E[1] * A[1] + E[2] * A[2])) / ee;
        if (t < 0 || t > 1)
            continue;
        const float D[3] = {e->c[0] - (A[0] + t * E[0]), e->c[1] - (A[1] + t * E[1]), e->c[2] - (A[2] + t * E[2])};
        float dd = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
        // A centre exactly on the edge gives no direction to push in and would divide by zero
        // below.
        if (dd <= 0 || dd > r * r)
            continue;
        float len = ygFastSqrt(dd);
        // Stretches D from len to r. With r 5 and len 4, k is 0.25 and the centre moves 1 away
        // from the edge.
        float k = (r - len) / len;
        e->c[0] += D[0] * k;
        e->c[1] += D[1] * k;
        e->c[2] += D[2] * k * h / r;
        touched = true;
    }
    return touched;
}

// A model face pushes the ellipsoid through the shared triangle step.
static int s_ModelFaceContains(const void *face, const float *point)
{
    return Y3D_FaceContainsPoint((const Y3DGEOMFACE *)face, point);
}

static bool s_PushFromFace(Y3DELLIPSOID *e, const Y3DGEOMFACE *face)
{
    const float *corner[3] = {face->corner[0]->pos, face->corner[1]->pos, face->corner[2]->pos};
    return Y3D_EllipsoidPushFromTriangle(e, face->normal, corner, s_ModelFaceContains, face);
}

// Walks the ellipsoid along the motion in short steps and pushes it out of the faces it meets
// after each one. The direction stays fixed while pushes shift the centre, so it slides along
// walls. foot and result are the lowest point, not the centre; result equals foot whenever no walk
// takes place.
int Y3D_ModelSweepEllipsoid(Y3DGEOM *model, const float *foot, const float *motion, float *result, int width,
                            int height)
{
    if (!foot || !result)
        return 0;
    std::memcpy(result, foot, 3 * sizeof(float));
    // Without a size or a motion there is no step to take (and no direction).
    if (!model || !motion || width <= 0 || height <= 0 || (motion[0] == 0 && motion[1] == 0 && motion[2] == 0))
        return 0;
    Y3DELLIPSOID e;
    e.r = (float)width / 2;
    e.h = (float)height / 2;
    // A face pushes only while the centre is in front of it and within reach, so steps are kept to
    // a quarter of the radius. With width 40 the step is 5, and a motion of 12 is walked as 5, 5
    // and 2. A motion of exactly 10 ends with a zero move that still tests the faces.
    float step = e.r / 4;
    e.c[0] = foot[0];
    e.c[1] = foot[1];
    e.c[2] = foot[2] + e.h;
    float L2 = motion[0] * motion[0] + motion[1] * motion[1] + motion[2] * motion[2];
    // A motion that is not finite (or whose square overflows) has no length to step through.
    if (!std::isfinite(L2))
        return 0;
    float L = ygFastSqrt(L2);
    float inv = 1.0f / L;
    const float dir[3] = {motion[0] * inv, motion[1] * inv, motion[2] * inv};
    int hit = 0;
    // The length left is counted in double: in float it stops shrinking once the step is below
    // half its precision, and the walk would never end.
    for (double left = L; left >= 0; left -= step) {
        float move = left < step ? (float)left : step;
        for (int k = 0; k < 3; k++)
            e.c[k] += dir[k] * move;
        Y3D_EllipsoidBox(&e);
        for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next) {
            Y3DGEOMNODE *node = (Y3DGEOMNODE *)ln->data;
            // The hidden flag is not looked at, so nodes that are not drawn block as well.
            if (node->faceCount == 0 || !s_BoxesMeet(e.min, e.max, node->boxMin, node->boxMax))
                continue;
            for (uint32_t f = 0; f < node->faceCount; f++) {
                const Y3DGEOMFACE *face = &node->faces[f];
                // A face without a material blocks; only the material's flag lets the ellipsoid
                // through.
                if ((face->material && (face->material->flags & Y3D_MAT_NONBLOCK)) ||
                    !s_BoxesMeet(e.min, e.max, face->boxMin, face->boxMax))
                    continue;
                if (s_PushFromFace(&e, face)) {
                    hit = 1;
                    // The remaining faces and nodes must be rejected against the pushed position,
                    // not the one before it.
                    Y3D_EllipsoidBox(&e);
                }
            }
        }
    }
    result[0] = e.c[0];
    result[1] = e.c[1];
    result[2] = e.c[2] - e.h;
    return hit;
}

// Pick.

static float s_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void s_Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Solves for the hit as v0 + u e1 + v e2 and accepts either side of the triangle. u and v may
// already be written when it returns 0, while distance is set only on a hit. The distance can be
// negative, so callers must check for hits behind the origin.
int Y3D_RayTriangle(const float *origin, const float *dir, const float *v0, const float *v1, const float *v2,
                    float *distance, float *u, float *v)
{
    const float e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const float e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
    float p[3], q[3];
    s_Cross(dir, e2, p);
    float det = s_Dot(e1, p);
    // A determinant near zero means the ray runs along the plane or the triangle has no area.
    if (det > -1e-6f && det < 1e-6f)
        return 0;
    const float s[3] = {origin[0] - v0[0], origin[1] - v0[1], origin[2] - v0[2]};
    float uu = s_Dot(s, p) / det;
    if (u)
        *u = uu;
    if (uu < 0 || uu > 1)
        return 0;
    s_Cross(s, e1, q);
    float vv = s_Dot(dir, q) / det;
    if (v)
        *v = vv;
    if (vv < 0 || uu + vv > 1)
        return 0;
    if (distance)
        *distance = s_Dot(e2, q) / det;
    return 1;
}

// Whether the ray's line meets a sphere.
static bool s_RayMeetsSphere(const float *origin, const float *dir, const float *centre, float radius2)
{
    const float L[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
    // dir must have unit length: the squared distance from centre to line is then L·L - ld². For a
    // centre at (3,4,0) and dir (1,0,0) that is 25 - 9 = 16. Spheres behind the origin pass too,
    // which is enough for a first rejection.
    float ld = s_Dot(L, dir);
    return radius2 - s_Dot(L, L) + ld * ld >= 0;
}

static int s_FaceCode(const Y3DGEOMFACE *f)
{
    float nz = f->normal[2];
    // For a unit normal this is a face within about 6 degrees of vertical. Level needs x and y to
    // be exactly zero, so the slightest tilt already counts as a slope.
    if (nz > -0.1f && nz < 0.1f)
        return Y3D_PICK_STEEP;
    if (f->normal[0] == 0 && f->normal[1] == 0)
        return nz > 0 ? Y3D_PICK_LEVEL_UP : Y3D_PICK_LEVEL_DOWN;
    return nz > 0 ? Y3D_PICK_SLOPE_UP : Y3D_PICK_SLOPE_DOWN;
}

// Blends four world corners of the view by the pixel's place in the raster and gives the unit
// direction from the camera. The camera must not be null. Pixel rows count downwards, so y 0 gives
// fy 1, the upper edge.
int Y3D_CameraPickRay(const Y3DCAMERA *camera, int x, int y, float *dir)
{
    // The last pixel lies on the far edge: in a raster 640 wide, x 639 gives fx 1. A raster of one
    // pixel takes 0 instead of dividing by zero.
    float wm = (float)(camera->rasterWidth - 1), hm = (float)(camera->rasterHeight - 1);
    float fx = wm > 0 ? (float)x / wm : 0.0f;
    float fy = hm > 0 ? (hm - (float)y) / hm : 0.0f;
    const float *tl = camera->worldCorners[4], *tr = camera->worldCorners[5];
    const float *br = camera->worldCorners[6], *bl = camera->worldCorners[7];
    const float *o = camera->position;
    for (int k = 0; k < 3; k++) {
        float upper = tl[k] + (tr[k] - tl[k]) * fx;
        float lower = bl[k] + (br[k] - bl[k]) * fx;
        dir[k] = lower + (upper - lower) * fy - o[k];
    }
    float len = std::sqrt(s_Dot(dir, dir));
    // Written as a negation so that a length that is not a number fails too.
    if (!(len > 0))
        return 0;
    for (int k = 0; k < 3; k++)
        dir[k] /= len;
    return 1;
}

// Finds the nearest face or sprite under a pixel, comparing model coordinates directly with the
// camera's world position; no world matrix is applied. The return code tells what hit points to: a
// sprite for Y3D_PICK_SPRITE, otherwise a face, both still owned by the model. The outputs stay
// untouched when nothing is found.
int Y3D_ModelPick(Y3DGEOM *model, Y3DCAMERA *camera, int x, int y, void **hit, float *hitX, float *hitY,
                  float *hitZ, float *distance)
{
    if (!model || !camera)
        return Y3D_PICK_NONE;
    float dir[3];
    if (!Y3D_CameraPickRay(camera, x, y, dir))
        return Y3D_PICK_NONE;
    const float *o = camera->position;

    float best = 65536.0f;
    const Y3DGEOMFACE *bestFace = nullptr;
    Y3DGEOMSPRITE *bestSprite = nullptr;
    for (Y3DLISTNODE *ln = model->nodes->first; ln; ln = ln->next) {
        const Y3DGEOMNODE *node = (const Y3DGEOMNODE *)ln->data;
        if (!s_RayMeetsSphere(o, dir, node->centre, node->radius2))
            continue;
        for (uint32_t f = 0; f < node->faceCount; f++) {
            const Y3DGEOMFACE *face = &node->faces[f];
            float nd = s_Dot(face->normal, dir);
            if (nd == 0)
                continue;
            float t = -(s_Dot(face->normal, o) + face->d) / nd;
            // dir is a unit vector, so t is a distance. Hits nearer than half a unit are passed
            // over, and the costlier containment test runs only for a face that would beat the
            // best so far.
            if (t < 0.5f || t >= best)
                continue;
            const float p[3] = {o[0] + dir[0] * t, o[1] + dir[1] * t, o[2] + dir[2] * t};
            if (Y3D_FaceContainsPoint(face, p)) {
                best = t;
                bestFace = face;
            }
        }
    }
    for (Y3DLISTNODE *ln = model->sprites->first; ln; ln = ln->next) {
        Y3DGEOMSPRITE *s = (Y3DGEOMSPRITE *)ln->data;
        if ((s->flags & Y3D_SPRITE_HIDDEN) || !s->texture || !s_RayMeetsSphere(o, dir, s->centre, s->radius2))
            continue;
        // The sprite is an upright rectangle turned by the camera's heading, P1 to P4 running
        // round it from one lower corner. It is tested as two triangles sharing the diagonal P1 to
        // P3.
        float ox = camera->headingSin * s->halfWidth, oy = -camera->headingCos * s->halfWidth;
        float zb = s->boxMin[2], zt = s->boxMax[2];
        const float P1[3] = {s->centre[0] - ox, s->centre[1] - oy, zb};
        const float P2[3] = {s->centre[0] + ox, s->centre[1] + oy, zb};
        const float P3[3] = {s->centre[0] + ox, s->centre[1] + oy, zt};
        const float P4[3] = {s->centre[0] - ox, s->centre[1] - oy, zt};
        float t = 0, u = 0, v = 0, col, row;
        if (Y3D_RayTriangle(o, dir, P1, P2, P3, &t, &u, &v)) {
            // Turns the triangle's weights into fractions across and down the picture. The middle
            // of the diagonal is u 0, v 0.5 here and u 0.5, v 0 in the other triangle; both give
            // col 0.5, row 0.5.
            col = u + v;
            row = 1 - v;
        } else if (Y3D_RayTriangle(o, dir, P1, P3, P4, &t, &u, &v)) {
            col = u;
            row = 1 - u - v;
        } else
            continue;
        // A sprite behind the camera is not in the picture.
        if (t <= 0 || t >= best || !Y3D_TextureTexelLit(s->texture, col, row))
            continue;
        best = t;
        bestSprite = s;
        // Only one of the two may remain set, since the hit pointer and the return code are both
        // chosen by bestSprite.
        bestFace = nullptr;
    }
    // The distance runs along the ray, not along the view axis, and is accepted up to twice the
    // far distance.
    if ((!bestFace && !bestSprite) || best > 2 * camera->farDist)
        return Y3D_PICK_NONE;
    if (hit)
        *hit = bestSprite ? (void *)bestSprite : (void *)bestFace;
    if (hitX)
        *hitX = o[0] + dir[0] * best;
    if (hitY)
        *hitY = o[1] + dir[1] * best;
    if (hitZ)
        *hitZ = o[2] + dir[2] * best;
    if (distance)
        *distance = best;
    return bestSprite ? Y3D_PICK_SPRITE : s_FaceCode(bestFace);
}
