// Scene update and drawing: clouds and actors advance every frame; the draw puts the sky and the
// overlay marker behind everything, then the terrain, the opaque solids, the translucent solids
// far to near without fog, and the particle systems without depth writes. Solids are drawn with
// the camera at the origin so that their transforms stay near 0 however far out the world goes.
#include <cstdlib>
#include <cstring>

#include "engine/content/ygterrain.h"
#include "engine/y3ddraw.h"
#include "engine/y3dframe.h"
#include "engine/y3dengine.h"
#include "engine/y3dstate.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene_internal.h"

// One translucent solid waiting for its far-to-near draw. s_SortTranslucent allocates the record,
// s->translucent owns it until ymSceneDraw clears the array with free, and the actor is only
// borrowed.
typedef struct {
    ygObject_t *actor;
    float depth;
} ymSortRecord_t;

void ymSceneUpdate(ygObject_t *scene, Y3DCAMERA *view, Y3DCAMERA *position, float dt)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    for (Y3DMATERIAL *m : s->clouds)
        if (m)
            Y3D_MaterialUpdate(m, dt);
    for (listCell_t *c = s->actors; c; c = c->next)
        ymActorUpdate((ygObject_t *)c->item, view, position, dt);
}

// Outcodes of the box's eight corners against the view-projection: -1 when wholly outside one
// plane, 1 when wholly inside, 0 when it straddles.
static int s_BoxInFrustum(const Y3DCAMERA *cam, const float *bmin, const float *bmax)
{
    const float *m = cam->viewProj;
    unsigned all = 0x3f, any = 0;
    for (int k = 0; k < 8; k++) {
        // The bits of k choose the corner: k = 5 takes the maximum x, the minimum y and the
        // maximum z.
        float p[3] = {k & 1 ? bmax[0] : bmin[0], k & 2 ? bmax[1] : bmin[1], k & 4 ? bmax[2] : bmin[2]};
        float q[4];
        for (int r = 0; r < 4; r++)
            q[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
        unsigned code = 0;
        // A corner lying exactly on a plane counts as outside it.
        if (q[0] <= -q[3])
            code |= 8;
        if (q[0] >= q[3])
            code |= 4;
        if (q[1] <= -q[3])
            code |= 32;
        if (q[1] >= q[3])
            code |= 16;
        if (q[2] <= -q[3])
            code |= 2;
        if (q[2] >= q[3])
            code |= 1;
        // all keeps the planes that exclude every corner so far, any those that exclude at least
        // one. Corner codes of 4 and 20 leave all = 4, so the box is outside; codes of 4 and 0
        // leave all = 0 and any = 4, so it straddles.
        all &= code;
        any |= code;
    }
    return all ? -1 : any == 0 ? 1 : 0;
}

// Collects the actors to draw into the two draw lists. Once a node is wholly inside, its subtree
// skips the test, which relies on child boxes lying within their parent's. Three children are
// taken by recursion and the fourth by the loop.
static void s_DrawWalk(ymScene_t *s, const Y3DCAMERA *cam, ymSceneNode_t *n, int inside)
{
    while (n) {
        if (!inside) {
            // A box that holds the camera is entered without the frustum test, but its children
            // are still tested.
            bool contains = true;
            for (int i = 0; i < 3; i++)
                contains = contains && cam->position[i] >= n->boxMin[i] && cam->position[i] <= n->boxMax[i];
            if (!contains) {
                int f = s_BoxInFrustum(cam, n->boxMin, n->boxMax);
                if (f < 0)
                    return;
                inside = f > 0;
            }
        }
        for (ymSceneCell_t *c = n->cells; c; c = c->next) {
            // An actor filed in several nodes is listed once: pickStamp holds the frame number of
            // the last walk that met it.
            ymActor_t *a = ymActorOf(c->actor);
            if (!a || a->pickStamp == s->frame)
                continue;
            a->pickStamp = s->frame;
            listCell_t **list = a->type == YM_ACTOR_PSYS ? &s->particleDraw : &s->solidDraw;
            if (listCell_t *l = listCons(c->actor, *list))
                *list = l;
        }
        for (int i = 0; i < 3; i++)
            s_DrawWalk(s, cam, n->children[i], inside);
        n = n->children[3];
    }
}

static int s_CompareDepth(void *a, void *b)
{
    float da = ((ymSortRecord_t *)a)->depth, db = ((ymSortRecord_t *)b)->depth;
    return da > db ? -1 : da < db ? 1 : 0;
}

// Splits the translucent solids off solidDraw. It must run while the camera is still at its real
// position, because the depth is taken between world coordinates and the camera's eye plane.
static void s_SortTranslucent(ymScene_t *s, const Y3DCAMERA *cam)
{
    const float *plane = cam->planes[Y3D_PLANE_EYE];
    listCell_t *kept = nullptr;
    for (listCell_t *c = s->solidDraw; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        ymActor_t *a = ymActorOf(o);
        ymSortRecord_t *r = nullptr;
        // If the record cannot be allocated or appended, the solid stays in the opaque list and is
        // still drawn.
        if (a->type == YM_ACTOR_SOLID && ymGeomIsTranslucent(a->base) &&
            (r = (ymSortRecord_t *)malloc(sizeof *r)) != nullptr && ptrArrayAppend(s->translucent, r)) {
            // Elements 3, 7 and 11 are the translation, so solids are ordered by their origins and
            // not by their boxes.
            const float pos[3] = {a->world[3], a->world[7], a->world[11]};
            // The eye plane's normal points out of the view volume, toward the viewer.
            r->actor = o;
            r->depth = -(plane[0] * pos[0] + plane[1] * pos[1] + plane[2] * pos[2] + plane[3]);
            continue;
        }
        free(r);
        kept = listAppend(o, kept);
    }
    listFree(s->solidDraw, nullptr);
    s->solidDraw = kept;
    ptrArraySort(s->translucent, s_CompareDepth);
}

static void s_DrawOne(ygObject_t *actor, void *camera)
{
    ymActorDraw(actor, (Y3DCAMERA *)camera);
}

void ymSceneDraw(ygObject_t *scene, ygCamera *camera)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !camera || !camera->engine)
        return;
    Y3DCAMERA *cam = camera->engine;
    s->particleDraw = listFree(s->particleDraw, nullptr);
    s->solidDraw = listFree(s->solidDraw, nullptr);
    ymSceneRefileActors(s);
    if (s->sky) {
        // For example, 270 passes 1800 and 900, while 90 passes 0 and 900.
        float a = s->timeOfDay;
        if (a >= 180)
            Y3D_SkyUpdateColors(s->sky, 1800, (a - 180) * 10);
        else
            Y3D_SkyUpdateColors(s->sky, 0, (180 - a) * 10);
    }
    if (s->skyDrawn && s->sky) {
        Y3D_SetZFuncAlways();
        Y3D_SkyDraw(s->sky, cam, s->cloudsDrawn, 0);
        Y3D_SetZFuncLessEqual();
    }
    if (const Y3DTLVERTEX *poly = ymSceneOverlayPoly())
        Y3D_DrawPolygon(nullptr, poly, 3);
    // What the GUI covers outright is left to it: the land and the objects skip those pixels.
    Y3D_MaskCoveredRects();
    if (s->fog)
        Y3D_SetFog(camera->fogRed, camera->fogGreen, camera->fogBlue, camera->fogStart, camera->fogEnd,
                   camera->nearDist, camera->farDist);
    if (s->terrainDrawn && s->grid) {
        ygTerrainSetWaterVisible(s->waterSurface);
        ygTractGridDraw(s->grid, cam);
    }
    // Switched on after the terrain and off before the particles, so of these passes it covers the
    // solids.
    if (s->wireframe)
        ygEngineSetWireframe(1);
    // A new number makes the stamps of earlier draws and picks stale; without it s_DrawWalk would
    // skip those actors.
    s->frame++;
    s_DrawWalk(s, cam, s->root, 0);
    // The fog has to go off on this path too, or the particles would be drawn with it.
    if (!s->solidDraw) {
        if (s->fog)
            Y3D_FogOff();
    } else {
        s_SortTranslucent(s, cam);
        // The position is kept in p, which each solid is moved back by: a camera at x = 1000000
        // draws a solid at 1000010 as if at 10. The view must be updated after each change of
        // position.
        float p[3];
        memcpy(p, cam->position, sizeof p);
        memset(cam->position, 0, sizeof cam->position);
        Y3D_CameraUpdateView(cam);
        Y3D_SetZWrite(1);
        for (listCell_t *c = s->solidDraw; c; c = c->next)
            ymSceneWithActorAt((ygObject_t *)c->item, p, s_DrawOne, cam);
        if (s->fog)
            Y3D_FogOff();
        for (int i = 0; i < ptrArrayCount(s->translucent); i++)
            ymSceneWithActorAt(((ymSortRecord_t *)ptrArrayGet(s->translucent, i + 1))->actor, p, s_DrawOne, cam);
        // The particle systems are drawn at their world positions, so the camera must be back in
        // place before them.
        memcpy(cam->position, p, sizeof p);
        Y3D_CameraUpdateView(cam);
        s->solidDraw = listFree(s->solidDraw, nullptr);
        ptrArrayClear(s->translucent, free);
    }
    if (s->wireframe)
        ygEngineSetWireframe(0);
    if (s->particleDraw) {
        Y3D_SetZWrite(0);
        for (listCell_t *c = s->particleDraw; c; c = c->next)
            ymActorDraw((ygObject_t *)c->item, cam);
        Y3D_SetZWrite(1);
        s->particleDraw = listFree(s->particleDraw, nullptr);
    }
}
