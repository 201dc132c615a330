// The ray test of a solid: the nearest face a ray meets, through clear texels of alpha-tested
// faces. Kept apart from the collision test, which reaches the event module.
#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dtexture.h"
#include "world/ymcollide_internal.h"
#include "world/ymmodel.h"

// Finds the nearest face of a solid along a ray and records it in the pick record if it beats the
// best hit so far. ymActorPickRay first rejects the mesh by its bounding sphere, then moves the
// ray into model space and tests the triangles. Ordinary faces use a plane and containment test.
// Alpha-tested faces use s_RayTriangle, whose barycentric weights let s_TexelOpaque look up the
// texel that was hit. Calling it for several actors with one record leaves the nearest hit of them
// all.
static int s_RayTriangle(const float *o, const float *d, const float *v0, const float *v1, const float *v2, float *t,
                         float *b1, float *b2)
{
    float e1[3], e2[3], p[3], g[3], q[3];
    for (int i = 0; i < 3; i++) {
        e1[i] = v1[i] - v0[i];
        e2[i] = v2[i] - v0[i];
        g[i] = o[i] - v0[i];
    }
    ymCollideCross(p, d, e2);
    float det = ymCollideDot(e1, p);
    // A ray almost parallel to the triangle would make the divisions below blow up, so it counts
    // as a miss.
    if (det > -1e-6f && det < 1e-6f)
        return 0;
    *b1 = ymCollideDot(g, p) / det;
    if (*b1 < 0 || *b1 > 1)
        return 0;
    ymCollideCross(q, g, e1);
    *b2 = ymCollideDot(d, q) / det;
    if (*b2 < 0 || *b1 + *b2 > 1)
        return 0;
    *t = ymCollideDot(e2, q) / det;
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
    // For a width of 64, u = 1.25 gives 78, which wraps to 14. The remainder keeps the sign in
    // C++, so u = -0.5 gives -31, and adding the width makes it 33.
    long x = (long)(u * (w - 1)), y = (long)(v * (h - 1));
    x %= w;
    y %= h;
    if (x < 0)
        x += w;
    if (y < 0)
        y += h;
    void *pixels = nullptr;
    int pitch = 0;
    // A failed lock gives -1, and the caller accepts only 1, so such a face lets the ray through.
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
    Y3DMESH *mesh = ymCollideMesh(actor, &a, &solid);
    if (!mesh || !R)
        return;
    float centre[3], k[3];
    ymCollideTransform(centre, a->world, mesh->centre, 1);
    for (int i = 0; i < 3; i++)
        k[i] = centre[i] - R->start[i];
    float b = ymCollideDot(k, R->dir);
    // For a unit direction this is negative when the ray's line misses the sphere. With radiusSq 4
    // and a centre 5 ahead and 3 aside, 4 - 34 + 25 = -5, a miss.
    if (mesh->radiusSq - ymCollideDot(k, k) + b * b < 0)
        return;
    ymGeom_t *geom = (ymGeom_t *)a->base->data;
    Y3DMATERIAL *slot = nullptr, saved = {};
    // The faces refer to the shared material, so this actor's override is swapped in for the loop
    // and the saved one put back after it. A return added inside the loop would leave the override
    // in the shared stage.
    if (solid->overrideMaterial && geom->stage &&
        (slot = Y3D_StageFindMaterial(geom->stage, "override")) != nullptr) {
        saved = *slot;
        *slot = *solid->overrideMaterial;
    }
    float o[3], d[3];
    ymCollideTransform(o, a->inverse, R->start, 1);
    // The direction is moved without translation and not normalized again, so a distance along it
    // means the same as in world space and can be compared between actors.
    ymCollideTransform(d, a->inverse, R->dir, 0);
    for (uint32_t i = 0; i < mesh->triangleCount; i++) {
        Y3DMESHTRI *t = &mesh->triangles[i];
        float s = ymCollideDot(t->normal, o) + t->offset;
        // Faces seen from behind, or with the start practically on their plane, are skipped.
        if (s < 0.0001f)
            continue;
        if (!t->material || !(t->material->flags & Y3D_MAT_ALPHATEST)) {
            // A non-blocking face never stops a ray.
            if (t->material && (t->material->flags & Y3D_MAT_NONBLOCK))
                continue;
            float q = ymCollideDot(t->normal, d);
            if (q == 0)
                continue;
            float dist = -s / q;
            float p[3] = {o[0] + dist * d[0], o[1] + dist * d[1], o[2] + dist * d[2]};
            if (dist >= YM_PICK_NEAR && dist < R->best && ymFaceContainsPoint(t, p)) {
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

