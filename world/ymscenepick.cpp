// Scene picks: what lies under a screen point (terrain, actors or both) and what a segment meets.
// Both walk the scene's quadtree and hand single actors to the ray test.
#include <cmath>
#include <cstring>

#include "engine/content/ygterrainquery.h"
#include "runtime/ylog.h"
#include "world/ymactor.h"
#include "world/ymcollide.h"
#include "world/ymscene_internal.h"

#define YM_PICK_ACTOR_WINS 50.0f   // an actor hit this close beats the terrain

// Runs fn with the actor moved by -p, then puts its matrices and box back as they were.
void ymSceneWithActorAt(ygObject_t *actor, const float *p, void (*fn)(ygObject_t *, void *), void *arg)
{
    ymActor_t *a = ymActorOf(actor);
    // With no offset there is nothing to move or restore, so fn runs on the actor as it stands.
    if (!p || (p[0] == 0 && p[1] == 0 && p[2] == 0)) {
        fn(actor, arg);
        return;
    }
    // The matrices are copied because moving there and back in floats loses digits: 0.1 moved by
    // -1000000 and back comes out as 0.125.
    Y3DMATRIX world, inverse;
    memcpy(world, a->world, sizeof world);
    memcpy(inverse, a->inverse, sizeof inverse);
    ymActorTranslate(actor, -p[0], -p[1], -p[2]);
    fn(actor, arg);
    ymActorUntranslateBox(actor, -p[0], -p[1], -p[2]);
    // The saved matrices go back last, so they hold whatever the box's return did to them.
    memcpy(a->world, world, sizeof world);
    memcpy(a->inverse, inverse, sizeof inverse);
}

static void s_PickOne(ygObject_t *actor, void *ray)
{
    ymActorPickRay((ymPickRay_t *)ray, actor);
}

// Tests the ray against the actors of the nodes its box meets. The ray is relative to p while the
// node boxes are in world space, so p is passed on as the overlap offset. Callers must raise
// s->frame first, or actors stamped by the walk before are skipped.
static void s_PickWalk(ymScene_t *s, ymSceneNode_t *n, ymPickRay_t *ray, const float *p)
{
    while (n && ymSceneBoxesOverlap(ray->boxMin, ray->boxMax, n->boxMin, n->boxMax, p)) {
        for (ymSceneCell_t *c = n->cells; c; c = c->next) {
            ymActor_t *a = ymActorOf(c->actor);
            if (!a) {
                ylLogWrite(1, "s_ScenePickActor: invalid actor object!");
                continue;
            }
            if (a->pickStamp == s->frame)
                continue;
            a->pickStamp = s->frame;
            ymSceneWithActorAt(c->actor, p, s_PickOne, ray);
        }
        for (int i = 0; i < 3; i++)
            s_PickWalk(s, n->children[i], ray, p);
        n = n->children[3];
    }
}

// Taking the minimum and maximum per axis allows for negative directions: start 0, direction -1
// and length 10 give -10 to 0.
static void s_RayBox(ymPickRay_t *r, float length)
{
    for (int i = 0; i < 3; i++) {
        float end = r->start[i] + r->dir[i] * length;
        r->boxMin[i] = fminf(r->start[i], end);
        r->boxMax[i] = fmaxf(r->start[i], end);
    }
}

int ymScenePickTerrain(ygObject_t *scene, ygCamera *camera, int x, int y, float *outX, float *outY, float *outZ,
                       float *outDistance)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !camera || !camera->engine || !s->grid)
        return 0;
    return ygTractGridPick(s->grid, camera->engine, x, y, outX, outY, outZ, outDistance);
}

// Casts a ray from the camera through the pixel, with the camera and the actors shifted so that
// the eye is at 0. The outputs are written on a hit alone, and there is no return between moving
// the camera and restoring it.
int ymScenePickActor(ygObject_t *scene, ygCamera *camera, int sx, int sy, ygObject_t **outActor, float *outX,
                     float *outY, float *outZ, float *outDistance)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !camera || !camera->engine)
        return 0;
    Y3DCAMERA *cam = camera->engine;
    float p[3];
    memcpy(p, cam->position, sizeof p);
    memset(cam->position, 0, sizeof cam->position);
    Y3D_CameraUpdateView(cam);
    s->frame++;
    // Dividing by the size less one puts the last pixel exactly on the far edge; a raster one
    // pixel wide or high divides by 1 instead of 0.
    float w = cam->rasterWidth > 1 ? (float)(cam->rasterWidth - 1) : 1.0f;
    float h = cam->rasterHeight > 1 ? (float)(cam->rasterHeight - 1) : 1.0f;
    // Screen rows run downwards and v upwards: with 600 rows, sy = 0 gives v = 1 and sy = 599
    // gives v = 0.
    float u = sx / w, v = (cam->rasterHeight - sy - 1) / h;
    // Far corners in world space: (-x,+y) (+x,+y) (+x,-y) (-x,-y).
    const float(*fc)[3] = cam->worldCorners + 4;
    ymPickRay_t ray = {};
    float len2 = 0;
    for (int i = 0; i < 3; i++) {
        // Blends the four far corners, u along the lower and upper edges and v between them. With
        // the eye at 0 the blended point is also the ray's direction.
        float bottom = fc[3][i] + (fc[2][i] - fc[3][i]) * u;
        float top = fc[0][i] + (fc[1][i] - fc[0][i]) * u;
        ray.dir[i] = bottom + (top - bottom) * v;
        len2 += ray.dir[i] * ray.dir[i];
    }
    float inv = len2 > 0 ? 1.0f / sqrtf(len2) : 0.0f;
    for (float &d : ray.dir)
        d *= inv;
    // A ray towards a far corner is longer than farDist, so the reach is set to twice that.
    float L = 2 * cam->farDist;
    ray.best = YM_PICK_FAR;
    s_RayBox(&ray, L);
    s_PickWalk(s, s->root, &ray, p);
    int hit = ray.hitTriangle && ray.best <= L;
    if (hit) {
        float at[3];
        // The ray is camera-relative; adding p brings the hit back to world space.
        for (int i = 0; i < 3; i++)
            at[i] = ray.start[i] + ray.dir[i] * ray.best + p[i];
        if (outX)
            *outX = at[0];
        if (outY)
            *outY = at[1];
        if (outZ)
            *outZ = at[2];
        if (outDistance)
            *outDistance = ray.best;
        if (outActor)
            *outActor = ray.hitActor;
    }
    memcpy(cam->position, p, sizeof p);
    Y3D_CameraUpdateView(cam);
    return hit;
}

// Picks the terrain, and the actors too when outActor is given. A miss returns 0 and leaves the
// outputs as they were.
int ymScenePick(ygObject_t *scene, ygCamera *camera, int x, int y, float *outX, float *outY, float *outZ,
                float *outDistance, ygObject_t **outActor)
{
    if (!ymSceneOf(scene))
        return 0;
    float t[4] = {0, 0, 0, -1}, a[4] = {0, 0, 0, -1};
    ygObject_t *actor = nullptr;
    int terrainHit = ymScenePickTerrain(scene, camera, x, y, &t[0], &t[1], &t[2], &t[3]);
    int actorHit = outActor ? ymScenePickActor(scene, camera, x, y, &actor, &a[0], &a[1], &a[2], &a[3]) : 0;
    const float *r = nullptr;
    // Terrain at 100 beats an actor at 120, but terrain at 30 loses to an actor at 40, which is
    // within the margin. At equal distances the actor wins.
    if (terrainHit && (!actorHit || (t[3] < a[3] && a[3] > YM_PICK_ACTOR_WINS))) {
        r = t;
        if (outActor)
            *outActor = nullptr;
    } else if (actorHit) {
        r = a;
        *outActor = actor;
    }
    if (!r)
        return 0;
    if (outX)
        *outX = r[0];
    if (outY)
        *outY = r[1];
    if (outZ)
        *outZ = r[2];
    if (outDistance)
        *outDistance = r[3];
    return 1;
}

// Finds the nearest actor hit on the segment, in world space: the zero offset means that no actor
// is moved. From z = 100 down to z = 0, a best of 30 reports z = 70.
int ymSceneRayTest(ygObject_t *scene, float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                   ygObject_t **outActor, float *outX, float *outY, float *outZ, float *outDistance)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return 0;
    s->frame++;
    ymPickRay_t ray = {};
    const float from[3] = {fromX, fromY, fromZ}, to[3] = {toX, toY, toZ};
    float len2 = 0;
    for (int i = 0; i < 3; i++) {
        ray.start[i] = from[i];
        ray.dir[i] = to[i] - from[i];
        len2 += ray.dir[i] * ray.dir[i];
        ray.boxMin[i] = fminf(from[i], to[i]);
        ray.boxMax[i] = fmaxf(from[i], to[i]);
    }
    float len = sqrtf(len2);
    // A segment of no length keeps a zero direction instead of dividing by 0.
    for (float &d : ray.dir)
        d /= len > 0 ? len : 1.0f;
    ray.best = YM_PICK_FAR;
    static const float zero[3] = {0, 0, 0};
    s_PickWalk(s, s->root, &ray, zero);
    // The ray has no end of its own, so a hit beyond the segment's end is refused here.
    if (!ray.hitTriangle || ray.best > len)
        return 0;
    if (outX)
        *outX = from[0] + ray.dir[0] * ray.best;
    if (outY)
        *outY = from[1] + ray.dir[1] * ray.best;
    if (outZ)
        *outZ = from[2] + ray.dir[2] * ray.best;
    if (outDistance)
        *outDistance = ray.best;
    if (outActor)
        *outActor = ray.hitActor;
    return 1;
}
