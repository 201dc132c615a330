// Collision and picking tests of a solid actor against its geometry's collision mesh.
#include "world/ymcollide.h"

#include <cmath>

#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dtexture.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymevent.h"
#include "world/ymmodel.h"

static float s_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void s_Cross(float *out, const float *a, const float *b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// m (row-major, translation in column 3) times the point, or the direction without translation.
static void s_Transform(float *out, const float *m, const float *p, int point)
{
    for (int r = 0; r < 3; r++)
        out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + (point ? m[r * 4 + 3] : 0.0f);
}

// The collision mesh of a solid with the collide flag, or null.
static Y3DMESH *s_Mesh(ygObject_t *actor, ymActor_t **a, ymActorSolid_t **solid)
{
    *a = ymActorOf(actor);
    if (!*a || (*a)->type != YM_ACTOR_SOLID || !(*a)->typeData || !(*a)->base || !(*a)->base->data)
        return nullptr;
    *solid = (ymActorSolid_t *)(*a)->typeData;
    if (!((*solid)->flags & YM_SOLID_COLLIDE))
        return nullptr;
    Y3DMESH *mesh = ((ymGeom_t *)(*a)->base->data)->mesh;
    return mesh && mesh->type == Y3D_MESH_LIST && mesh->triangles ? mesh : nullptr;
}

// Inside test by the 2D projection on the plane of the largest normal component; edges inside.
static int s_Contains2(const Y3DMESHTRI *t, int i, int j, float sign, float pi, float pj)
{
    static const int order[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto &e : order) {
        const float *a = t->v[e[0]]->pos, *b = t->v[e[1]]->pos;
        float lhs = (b[i] - a[i]) * pj + (a[j] - b[j]) * pi;
        float rhs = (a[j] - b[j]) * a[i] + (b[i] - a[i]) * a[j];
        if (sign > 0 ? lhs < rhs : lhs > rhs)
            return 0;
    }
    return 1;
}

static int s_FaceContainsXY(const Y3DMESHTRI *t, float x, float y)
{
    return s_Contains2(t, 0, 1, t->normal[2], x, y);
}

static int s_FaceContainsXZ(const Y3DMESHTRI *t, float x, float z)
{
    // Projected on x, z the winding seen from +y is the reverse of that seen from -y.
    return s_Contains2(t, 0, 2, -t->normal[1], x, z);
}

static int s_FaceContainsYZ(const Y3DMESHTRI *t, float y, float z)
{
    return s_Contains2(t, 1, 2, t->normal[0], y, z);
}

static int s_FaceContainsPoint(const Y3DMESHTRI *t, const float *p)
{
    float ax = fabsf(t->normal[0]), ay = fabsf(t->normal[1]), az = fabsf(t->normal[2]);
    if (az > ax && az > ay)
        return s_FaceContainsXY(t, p[0], p[1]);
    if (ay > ax && ay > az)
        return s_FaceContainsXZ(t, p[0], p[2]);
    return s_FaceContainsYZ(t, p[1], p[2]);
}

static int s_RayTriangle(const float *o, const float *d, const float *v0, const float *v1, const float *v2, float *t,
                         float *b1, float *b2)
{
    float e1[3], e2[3], p[3], g[3], q[3];
    for (int i = 0; i < 3; i++) {
        e1[i] = v1[i] - v0[i];
        e2[i] = v2[i] - v0[i];
        g[i] = o[i] - v0[i];
    }
    s_Cross(p, d, e2);
    float det = s_Dot(e1, p);
    if (det > -1e-6f && det < 1e-6f)
        return 0;
    *b1 = s_Dot(g, p) / det;
    if (*b1 < 0 || *b1 > 1)
        return 0;
    s_Cross(q, g, e1);
    *b2 = s_Dot(d, q) / det;
    if (*b2 < 0 || *b1 + *b2 > 1)
        return 0;
    *t = s_Dot(e2, q) / det;
    return 1;
}

int ymActorCollideEllipsoid(ymMoveBox_t *B, ygObject_t *actor, int fire)
{
    ymActor_t *a;
    ymActorSolid_t *solid;
    Y3DMESH *mesh = s_Mesh(actor, &a, &solid);
    if (!mesh || !B)
        return 0;
    for (int i = 0; i < 3; i++)
        if (B->boxMax[i] < a->boxMin[i] || B->boxMin[i] > a->boxMax[i])
            return 0;
    float c[3];
    s_Transform(c, a->inverse, B->centre, 1);
    const float rx = B->halfWidth, rz = B->halfHeight, up = B->heightRatio, down = B->widthRatio;
    const float half[3] = {rx, rx, rz};
    for (int i = 0; i < 3; i++)
        if (c[i] + half[i] < mesh->boxMin[i] || c[i] - half[i] > mesh->boxMax[i])
            return 0;
    int hit = 0;
    for (uint32_t k = 0; k < mesh->triangleCount; k++) {
        const Y3DMESHTRI *t = &mesh->triangles[k];
        if (t->material && (t->material->flags & Y3D_MAT_NONBLOCK))
            continue;
        // Stretch z about c.z so that the ellipsoid becomes a sphere of radius rx.
        float n[3] = {t->normal[0], t->normal[1], t->normal[2] * up};
        float inv = Y3D_FastInvSqrt(s_Dot(n, n));
        for (float &v : n)
            v *= inv;
        float v[3][3];
        for (int j = 0; j < 3; j++) {
            v[j][0] = t->v[j]->pos[0];
            v[j][1] = t->v[j]->pos[1];
            v[j][2] = (t->v[j]->pos[2] - c[2]) * down + c[2];
        }
        float s = s_Dot(n, c) - s_Dot(n, v[0]);
        if (s < 0 || s >= rx)
            continue;
        float f[3] = {c[0] - s * n[0], c[1] - s * n[1], c[2] - s * n[2]};
        // The inside test runs on the real triangle: bring the foot point back out of the stretch.
        float fr[3] = {f[0], f[1], (f[2] - c[2]) * up + c[2]};
        if (s_FaceContainsPoint(t, fr)) {
            float push = rx - s;
            c[0] += push * n[0];
            c[1] += push * n[1];
            c[2] += push * n[2] * up;
            hit = 1;
            continue;
        }
        static const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
        for (const auto &e : edges) {
            const float *pa = v[e[0]], *pb = v[e[1]];
            float ab[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
            float len2 = s_Dot(ab, ab);
            if (len2 == 0)
                continue;
            float u = (s_Dot(ab, c) - s_Dot(ab, pa)) / len2;
            if (u < 0 || u > 1)
                continue;
            float d[3] = {c[0] - (pa[0] + u * ab[0]), c[1] - (pa[1] + u * ab[1]), c[2] - (pa[2] + u * ab[2])};
            float l2 = s_Dot(d, d);
            if (l2 > 0 && l2 <= B->halfWidthSq) {
                float l = ygFastSqrt(l2), k2 = (rx - l) / l;
                c[0] += d[0] * k2;
                c[1] += d[1] * k2;
                c[2] += d[2] * k2 * up;
                hit = 1;
            }
        }
    }
    if (!hit)
        return 0;
    s_Transform(B->centre, a->world, c, 1);
    for (int i = 0; i < 3; i++) {
        B->boxMin[i] = B->centre[i] - half[i];
        B->boxMax[i] = B->centre[i] + half[i];
    }
    if (fire)
        for (listCell_t *l = a->children; l; l = l->next) {
            ygObject_t *child = (ygObject_t *)l->item;
            ymActor_t *ca = ymActorOf(child);
            if (ca && ca->type == YM_ACTOR_EVENT && ymActorEventGetTrigger(child) == YM_EVENT_TRIGGER_COLLISION)
                ymActorEventDoAction(child);
        }
    return 1;
}

// 1 when the texel under the barycentric point is not clear. The coordinates wrap into the
// texture (tiling faces) and the read never leaves the locked level.
static int s_TexelOpaque(Y3DTEXTURE *tex, const Y3DMESHTRI *t, float b1, float b2)
{
    if (!tex || tex->width == 0 || tex->height == 0)
        return 0;
    float b0 = 1 - b1 - b2;
    float u = b0 * t->uv[0][0] + b1 * t->uv[1][0] + b2 * t->uv[2][0];
    float v = b0 * t->uv[0][1] + b1 * t->uv[1][1] + b2 * t->uv[2][1];
    int w = (int)tex->width, h = (int)tex->height;
    long x = (long)(u * (w - 1)), y = (long)(v * (h - 1));
    x %= w;
    y %= h;
    if (x < 0)
        x += w;
    if (y < 0)
        y += h;
    void *pixels = nullptr;
    int pitch = 0;
    if (!Y3D_TextureLockRead(tex, 0, &pixels, &pitch))
        return -1;
    const uint8_t *row = (const uint8_t *)pixels + (long)pitch * y;
    uint32_t bpp = tex->pixelFormat.bytesPerPixel, pixel = 0;
    for (uint32_t i = 0; i < bpp && i < 4; i++)
        pixel |= (uint32_t)row[x * bpp + i] << (8 * i);
    uint32_t r, g, b, a;
    Y3D_PixelUnpack(&tex->pixelFormat.channels, pixel, &r, &g, &b, &a);
    Y3D_TextureUnlock(tex, 0);
    return a != 0;
}

void ymActorPickRay(ymPickRay_t *R, ygObject_t *actor)
{
    ymActor_t *a;
    ymActorSolid_t *solid;
    Y3DMESH *mesh = s_Mesh(actor, &a, &solid);
    if (!mesh || !R)
        return;
    float centre[3], k[3];
    s_Transform(centre, a->world, mesh->centre, 1);
    for (int i = 0; i < 3; i++)
        k[i] = centre[i] - R->start[i];
    float b = s_Dot(k, R->dir);
    if (mesh->radiusSq - s_Dot(k, k) + b * b < 0)
        return;
    ymGeom_t *geom = (ymGeom_t *)a->base->data;
    Y3DMATERIAL *slot = nullptr, saved = {};
    if (solid->overrideMaterial && geom->stage &&
        (slot = Y3D_StageFindMaterial(geom->stage, "override")) != nullptr) {
        saved = *slot;
        *slot = *solid->overrideMaterial;
    }
    float o[3], d[3];
    s_Transform(o, a->inverse, R->start, 1);
    s_Transform(d, a->inverse, R->dir, 0);
    for (uint32_t i = 0; i < mesh->triangleCount; i++) {
        Y3DMESHTRI *t = &mesh->triangles[i];
        float s = s_Dot(t->normal, o) + t->offset;
        if (s < 0.0001f)
            continue;
        if (!t->material || !(t->material->flags & Y3D_MAT_ALPHATEST)) {
            // A non-blocking face never stops a ray.
            if (t->material && (t->material->flags & Y3D_MAT_NONBLOCK))
                continue;
            float q = s_Dot(t->normal, d);
            if (q == 0)
                continue;
            float dist = -s / q;
            float p[3] = {o[0] + dist * d[0], o[1] + dist * d[1], o[2] + dist * d[2]};
            if (dist >= YM_PICK_NEAR && dist < R->best && s_FaceContainsPoint(t, p)) {
                R->best = dist;
                R->hitTriangle = t;
                R->hitActor = actor;
            }
            continue;
        }
        if (!t->material->texture)
            continue;
        float dist, b1, b2;
        if (!s_RayTriangle(o, d, t->v[0]->pos, t->v[1]->pos, t->v[2]->pos, &dist, &b1, &b2) || dist < YM_PICK_NEAR ||
            dist >= R->best)
            continue;
        if (s_TexelOpaque(t->material->texture, t, b1, b2) != 1)
            continue;
        R->best = dist;
        R->hitTriangle = t;
        R->hitActor = actor;
    }
    if (slot)
        *slot = saved;
}
