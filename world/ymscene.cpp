// Scene record, actor membership, the spatial quadtree and the scene-wide switches.
#include "world/ymscene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/content/ydir.h"
#include "engine/y3dengine.h"
#include "engine/y3dtexfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene_internal.h"

// Builds and tears down scene records, keeps their list of top-level actors, and files solid and
// particle-system actors in a quadtree whose nodes and cells come from the scene's pools. Adding
// an actor walks its subtree and puts each one that qualifies into the leaves its box touches;
// treeBox keeps that box so that removal can follow it down again. Between the two,
// ymSceneRefileActors files far-moved actors afresh and only widens node boxes for the others. The
// switches write the record and, where actors need the value too, walk their trees to pass it on.
static const Y3DTLVERTEX *s_overlay;

// The type is tested before the cast, so an object of another type gives null just as a null
// object does.
ymScene_t *ymSceneOf(ygObject_t *o)
{
    return o && o->type == YG_OBJ_SCENE ? (ymScene_t *)o->data : nullptr;
}

const Y3DTLVERTEX *ymSceneOverlayPoly(void)
{
    return s_overlay;
}

// One pointer serves all scenes, and the vertices must stay alive until another polygon or null is
// set.
void ymSceneSetOverlayPoly(const Y3DTLVERTEX *polygon)
{
    s_overlay = polygon;
}

// ---- walks over every actor of every tree ----

void ymSceneForEachActor(ygObject_t *actor, int childrenFirst, void (*fn)(ygObject_t *, void *), void *arg)
{
    // The actor's children are read after a parents-first call, and the next sibling after the
    // child's own walk, so fn must neither free an actor nor unlink it from the list being walked.
    ymActor_t *a = ymActorOf(actor);
    if (!a)
        return;
    if (!childrenFirst)
        fn(actor, arg);
    for (listCell_t *c = a->children; c; c = c->next)
        ymSceneForEachActor((ygObject_t *)c->item, childrenFirst, fn, arg);
    if (childrenFirst)
        fn(actor, arg);
}

static void s_ForEachTree(ymScene_t *s, void (*fn)(ygObject_t *, void *), void *arg)
{
    for (listCell_t *c = s->actors; c; c = c->next)
        ymSceneForEachActor((ygObject_t *)c->item, 0, fn, arg);
}

// ---- quadtree ----

static ymSceneNode_t *s_NewNode(ymScene_t *s)
{
    ymSceneNode_t *n = (ymSceneNode_t *)Y3D_PoolAlloc(s->nodePool);
    if (!n)
        return nullptr;
    memset(n, 0, sizeof *n);
    // An inverted box is the empty one: the first fminf and fmaxf against it take the actor's box
    // whole.
    for (int i = 0; i < 3; i++) {
        n->boxMin[i] = 1e38f;
        n->boxMax[i] = -1e38f;
    }
    return n;
}

// Covers the whole square in x and y from the start but leaves z inverted, so height comes only
// from the actors filed.
static void s_SetRootSquare(ymScene_t *s)
{
    ymSceneNode_t *r = s->root;
    r->boxMin[0] = s->treeOrigin[0];
    r->boxMin[1] = s->treeOrigin[1];
    r->boxMax[0] = s->treeOrigin[0] + s->treeExtent;
    r->boxMax[1] = s->treeOrigin[1] + s->treeExtent;
    r->boxMin[2] = 1e38f;
    r->boxMax[2] = -1e38f;
}

// Other actor types never get a cell, yet the tree walks still go through them to reach their
// children.
static int s_Filed(const ymActor_t *a)
{
    return a && (a->type == YM_ACTOR_PSYS || a->type == YM_ACTOR_SOLID);
}

// Which quarters of the square (x0, y0, h = half side) a box touches.
static void s_Quarters(const float *b, float x0, float y0, float h, int touch[4])
{
    // The tests include the middle lines and ignore the outer edges. In the square at (0, 0) with
    // h = 512, a box of x 500..520 and y 100..110 touches quarters 0 and 1, and a box wholly
    // outside the square still falls into a quarter at the edge.
    float mx = x0 + h, my = y0 + h;
    touch[0] = b[0] <= mx && b[1] <= my;
    touch[1] = b[1] <= my && b[3] >= mx;
    touch[2] = b[0] <= mx && b[4] >= my;
    touch[3] = b[3] >= mx && b[4] >= my;
}

// Bit 0 of the index picks the high x half and bit 1 the high y half, the order of s_Quarters: 2
// gives (x0, y0 + h).
static void s_Offsets(int i, float x0, float y0, float h, float *cx, float *cy)
{
    *cx = x0 + (i & 1 ? h : 0);
    *cy = y0 + (i & 2 ? h : 0);
}

// The node's square comes down as arguments because nodes do not store it; their boxes are the
// extent of the actors and may reach beyond the square. An existing cell is not looked for, so a
// filed actor has to be removed before it is filed again.
static void s_Insert(ymScene_t *s, ymSceneNode_t *n, float x0, float y0, float side, ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    if (!s_Filed(a) || !n)
        return;
    // The actor may move after this, so its current box could lead to other leaves; the copy, min
    // x, y, z then max x, y, z, is what s_Remove and s_Stretch descend by.
    float *b = a->treeBox;
    memcpy(b, a->boxMin, sizeof a->boxMin);
    memcpy(b + 3, a->boxMax, sizeof a->boxMax);
    // Each node on the way down is widened, so a parent's box covers what its children hold.
    // Removal does not narrow it again.
    for (int i = 0; i < 3; i++) {
        n->boxMin[i] = fminf(n->boxMin[i], b[i]);
        n->boxMax[i] = fmaxf(n->boxMax[i], b[i + 3]);
    }
    // The four children are made together or not at all, so the first one tells whether the node
    // is split.
    if (n->children[0]) {
        float h = side / 2;
        int touch[4];
        s_Quarters(b, x0, y0, h, touch);
        for (int i = 0; i < 4; i++) {
            if (!touch[i])
                continue;
            float cx, cy;
            s_Offsets(i, x0, y0, h, &cx, &cy);
            s_Insert(s, n->children[i], cx, cy, h, o);
        }
        return;
    }
    ymSceneCell_t *cell = (ymSceneCell_t *)Y3D_PoolAlloc(s->cellPool);
    if (!cell) {
        ylLogWrite(1, "ymSceneAddActor: unable to file actor[%s]", o->name ? o->name : "");
        return;
    }
    cell->actor = o;
    cell->next = n->cells;
    n->cells = cell;
    n->count++;
    // Counts the leaves that hold the actor: one that lies across the corner of four leaves
    // reaches 4. s_Remove uses it to know when it is done.
    a->treeNodes++;
    // The eleventh actor splits a leaf. Actors crowded on one spot would split it without end but
    // for the smallest side: the default square of 1048576 reaches 32 after 15 halvings.
    if (n->count <= YM_NODE_SPLIT_COUNT || side <= YM_NODE_MIN_SIDE)
        return;
    for (int i = 0; i < 4; i++) {
        n->children[i] = s_NewNode(s);
        if (!n->children[i]) {   // keep the leaf as it is rather than lose its actors
            for (int j = 0; j < i; j++) {
                Y3D_PoolFree(s->nodePool, n->children[j]);
                n->children[j] = nullptr;
            }
            return;
        }
    }
    // The cells are detached first. As the node now has children, each s_Insert below passes
    // through it into the quarters and adds nothing to the list being emptied.
    n->count = 0;
    ymSceneCell_t *cells = n->cells;
    n->cells = nullptr;
    while (cells) {
        ymSceneCell_t *next = cells->next;
        ygObject_t *actor = cells->actor;
        // Freed before the actor is filed again, so the pool has at least this cell to give back;
        // next and actor were read beforehand.
        Y3D_PoolFree(s->cellPool, cells);
        // Takes off this leaf's share, since s_Insert counts every new leaf again.
        ymActorOf(actor)->treeNodes--;
        s_Insert(s, n, x0, y0, side, actor);
        cells = next;
    }
}

static void s_Remove(ymScene_t *s, ymSceneNode_t *n, float x0, float y0, float side, ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    if (!s_Filed(a) || !n || a->treeNodes <= 0)
        return;
    // Walking by the address of the link lets the first cell be unlinked like any other.
    for (ymSceneCell_t **p = &n->cells; *p; p = &(*p)->next) {
        if ((*p)->actor != o)
            continue;
        ymSceneCell_t *cell = *p;
        *p = cell->next;
        Y3D_PoolFree(s->cellPool, cell);
        if (n->count > 0)
            n->count--;
        // Once the last cell is gone the search stops here, sparing the remaining quarters.
        if (--a->treeNodes <= 0)
            return;
        break;
    }
    if (!n->children[0])
        return;
    float h = side / 2;
    int touch[4];
    // Uses the filed box, not the current one, to reach the quarters the actor was put in.
    s_Quarters(a->treeBox, x0, y0, h, touch);
    for (int i = 0; i < 4 && a->treeNodes > 0; i++) {
        if (!touch[i])
            continue;
        float cx, cy;
        s_Offsets(i, x0, y0, h, &cx, &cy);
        s_Remove(s, n->children[i], cx, cy, h, o);
    }
}

static void s_InsertOne(ygObject_t *o, void *arg)
{
    ymScene_t *s = (ymScene_t *)arg;
    s_Insert(s, s->root, s->treeOrigin[0], s->treeOrigin[1], s->treeExtent, o);
}

static void s_RemoveOne(ygObject_t *o, void *arg)
{
    ymScene_t *s = (ymScene_t *)arg;
    s_Remove(s, s->root, s->treeOrigin[0], s->treeOrigin[1], s->treeExtent, o);
}

void ymSceneTreeInsert(ymScene_t *s, ygObject_t *actor)
{
    if (s)
        ymSceneForEachActor(actor, 0, s_InsertOne, s);
}

// Children are unfiled before their parent, the reverse of insertion.
void ymSceneTreeRemove(ymScene_t *s, ygObject_t *actor)
{
    if (s)
        ymSceneForEachActor(actor, 1, s_RemoveOne, s);
}

// Widens the boxes of the nodes that hold the actor (the ones its filed box leads to) over where it
// is now, so that a walk culling by node boxes still meets an actor moved less than a refile.
static void s_Stretch(ymSceneNode_t *n, float x0, float y0, float side, const ymActor_t *a)
{
    if (!n)
        return;
    for (int i = 0; i < 3; i++) {
        n->boxMin[i] = fminf(n->boxMin[i], a->boxMin[i]);
        n->boxMax[i] = fmaxf(n->boxMax[i], a->boxMax[i]);
    }
    if (!n->children[0])
        return;
    float h = side / 2;
    int touch[4];
    // The path follows the filed box while the widening takes the current one, because the cells
    // stay where they were put.
    s_Quarters(a->treeBox, x0, y0, h, touch);
    for (int i = 0; i < 4; i++) {
        if (!touch[i])
            continue;
        float cx, cy;
        s_Offsets(i, x0, y0, h, &cx, &cy);
        s_Stretch(n->children[i], cx, cy, h, a);
    }
}

static void s_RefileOne(ygObject_t *o, void *arg)
{
    ymScene_t *s = (ymScene_t *)arg;
    ymActor_t *a = ymActorOf(o);
    // Only actors with the flag set are looked at; it is cleared below, so an actor is not
    // examined again until something sets it.
    if (!a->valid)
        return;
    // The move is measured at the box's upper corner. A shift of (40, 40, 30) gives about 64.03
    // and refiles the actor; (40, 40, 20) gives 60 and only stretches the nodes.
    float dx = a->treeBox[3] - a->boxMax[0], dy = a->treeBox[4] - a->boxMax[1], dz = a->treeBox[5] - a->boxMax[2];
    if (s_Filed(a) && sqrtf(dx * dx + dy * dy + dz * dz) > YM_REFILE_DISTANCE) {
        // Removal must come first, because insertion overwrites the treeBox that removal needs to
        // find the old cells.
        s_RemoveOne(o, s);
        s_InsertOne(o, s);
    } else if (s_Filed(a) && a->treeNodes > 0) {
        s_Stretch(s->root, s->treeOrigin[0], s->treeOrigin[1], s->treeExtent, a);
    }
    a->valid = 0;
}

void ymSceneRefileActors(ymScene_t *s)
{
    for (listCell_t *c = s->actors; c; c = c->next)
        ymSceneForEachActor((ygObject_t *)c->item, 1, s_RefileOne, s);
}

// ---- record ----

static Y3DMATERIAL *s_LoadCloud(const char *file, float slideU)
{
    yfFile_t *f = yfFMOpen(file);
    // A file that cannot be opened gives null without a log line; the failures after this are
    // logged below.
    if (!f)
        return nullptr;
    Y3DMATERIAL *m = nullptr;
    int64_t size = yfFileGetSize(f);
    // An empty file is refused, and the upper limit keeps the size within the long and uint32_t
    // casts that follow.
    void *buffer = size > 0 && size < 0x7fffffff ? malloc((size_t)size) : nullptr;
    if (buffer && yfFileIORead(f, buffer, (size_t)size) == (long)size) {
        YDIR *dir = YDIR_CreateMemory(1);
        const Y3DPIXELFORMAT *pf = ygEngine.rgbaFormat ? ygEngine.rgbaFormat->pixelFormat : nullptr;
        Y3DTEXTURE *t = pf ? Y3D_TextureCreate(pf, 0) : nullptr;
        if (dir && t && YDIR_AddMemoryFile(dir, "cloud.mip", buffer, (uint32_t)size) == YDIR_OK &&
            Y3D_TextureLoad(t, dir, "cloud.mip") == Y3D_OK) {
            m = Y3D_MaterialCreate(t);
            // The material now has the texture, so it must not be freed below; ymSceneDelete frees
            // it through the material.
            t = nullptr;
        }
        if (t)
            Y3D_TextureFree(t);
        // The directory is closed before the buffer its file was added from is freed.
        if (dir)
            YDIR_Close(dir);
    }
    free(buffer);
    yfFileClose(f);
    if (!m) {
        ylLogWrite(1, "ymSceneNew: unable to read %s", file);
        return nullptr;
    }
    m->slide = 1;
    m->offset[0] = m->offset[1] = 0;
    m->slideSpeed[0] = slideU;
    m->slideSpeed[1] = 0;
    return m;
}

ymScene_t *ymSceneNew(void)
{
    // Zeroed memory lets ymSceneDelete take a record that was only partly built.
    ymScene_t *s = (ymScene_t *)calloc(1, sizeof(ymScene_t));
    if (!s) {
        ylLogWrite(1, "ymSceneNew: unable to create scene");
        return nullptr;
    }
    s->translucent = ptrArrayNew();
    s->pendingLoads = ptrArrayNew();
    // The default square runs from 524288 to 1572864 in x and y. worldBounds is left zero here, so
    // it does not show this square.
    s->treeOrigin[0] = s->treeOrigin[1] = YM_WORLD_ORIGIN;
    s->treeExtent = YM_WORLD_SIDE;
    s->waterSurface = 1;
    s->skyDrawn = 1;
    s->timeOfDay = 180.0f;
    s->lodMode = YM_LOD_DISTANCE;
    s->clampGrid = 1;
    s->clouds[0] = s_LoadCloud("scene\\cloud1m.mip", -0.005f);
    s->clouds[1] = s_LoadCloud("scene\\cloud2m.mip", -0.00375f);
    s->sky = Y3D_SkyCreate(s->clouds[0], s->clouds[1], nullptr);
    if (s->sky) {
        Y3D_SkySetZenithColor(s->sky, 60 / 255.0f, 60 / 255.0f, 180 / 255.0f);
        Y3D_SkySetHorizonColor(s->sky, 180 / 255.0f, 180 / 255.0f, 240 / 255.0f);
    }
    s->nodePool = Y3D_PoolCreate(256, sizeof(ymSceneNode_t));
    s->cellPool = Y3D_PoolCreate(1024, sizeof(ymSceneCell_t));
    s->root = s->nodePool ? s_NewNode(s) : nullptr;
    // A missing sky or cloud is not a failure, which is why the colour functions test for the sky.
    // Without the arrays, pools or root the scene is given up.
    if (!s->translucent || !s->pendingLoads || !s->cellPool || !s->root) {
        ylLogWrite(1, "ymSceneNew: unable to create scene");
        ymSceneDelete(s);
        return nullptr;
    }
    s_SetRootSquare(s);
    return s;
}

static void s_Release(void *o)
{
    ymActor_t *a = ymActorOf((ygObject_t *)o);
    // Another holder may keep the actor alive after this release, so its pointer to the dying
    // scene is cleared first.
    if (a)
        a->scene = nullptr;
    ygReleaseObject((ygObject_t *)o);
}

void ymSceneDelete(ymScene_t *s)
{
    if (!s)
        return;
    ymSceneCancelLoads(s);
    ymSceneFreeTerrainRecord(s);
    // Nodes and cells go with their pools, so the tree is not taken apart actor by actor.
    if (s->cellPool)
        Y3D_PoolDestroy(s->cellPool);
    if (s->nodePool)
        Y3D_PoolDestroy(s->nodePool);
    s->actors = listFree(s->actors, s_Release);
    // The draw lists own only their cells; the null callback leaves the actors in them alone.
    listFree(s->particleDraw, nullptr);
    listFree(s->solidDraw, nullptr);
    if (s->sky) {
        Y3D_SkyFree(s->sky);
        for (Y3DMATERIAL *m : s->clouds)
            if (m) {
                Y3D_TextureFree(m->texture);
                Y3D_MaterialFree(m);
            }
    }
    s->highlights = listFree(s->highlights, free);
    ptrArrayFree(s->translucent, free);
    ptrArrayFree(s->pendingLoads, free);
    free(s);
}

void ymSceneAddActor(ygObject_t *scene, ygObject_t *actor)
{
    ymScene_t *s = ymSceneOf(scene);
    ymActor_t *a = ymActorOf(actor);
    if (!s || !a)
        return;
    s->self = scene;
    // A solid actor takes on the scene's mode, as it was not there when ymSceneSetLODMode walked
    // the actors.
    if (a->type == YM_ACTOR_SOLID)
        ymActorSolidSetLODMode(actor, s->lodMode);
    listCell_t *l = listCons(actor, s->actors);
    // On this failure the scene has not taken the reference, and the actor is neither filed nor
    // linked to it.
    if (!l) {
        ylLogWrite(1, "ymSceneAddActor: unable to add actor[%s]", actor->name ? actor->name : "");
        return;
    }
    s->actors = l;
    ymSceneTreeInsert(s, actor);
    a->scene = s;
}

void ymSceneRemoveActor(ygObject_t *scene, ygObject_t *actor)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !actor)
        return;
    // Membership is checked first, so an actor of another scene keeps its cells and scene pointer.
    if (!listFind(actor, s->actors, nullptr)) {
        ylLogWrite(1, "ymSceneRemoveActor: actor[%s] is not in scene[%s]", actor->name ? actor->name : "",
              scene->name ? scene->name : "");
        return;
    }
    ymSceneTreeRemove(s, actor);
    // No release callback is given: the cell goes, and the reference it stood for is the caller's
    // again.
    s->actors = listRemove(actor, s->actors, nullptr, nullptr);
    if (ymActor_t *a = ymActorOf(actor))
        a->scene = nullptr;
}

void ymSceneClear(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    ymSceneCancelLoads(s);
    // Works on a copy because ymSceneRemoveActor changes s->actors during the loop. New actors go
    // to the front of that list, so the reversed copy visits them oldest first.
    listCell_t *copy = listReverse(s->actors, 0);
    // Null is the normal result for an empty scene; only with actors present does it mean that
    // memory ran out.
    if (!copy && s->actors) {
        ylLogWrite(1, "ymSceneClear: out of memory");
        return;
    }
    for (listCell_t *c = copy; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        ymActor_t *a = ymActorOf(o);
        if (a && a->persistent)
            continue;
        ymSceneRemoveActor(scene, o);
        // Drops the reference that ymSceneRemoveActor has just handed back.
        ygReleaseObject(o);
    }
    listFree(copy, nullptr);
}

void ymSceneSetBounds(ygObject_t *scene, float minX, float minY, float, float maxX, float maxY, float)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    // Filed actors leave the old square and are filed again in the new one.
    for (listCell_t *c = s->actors; c; c = c->next)
        ymSceneTreeRemove(s, (ygObject_t *)c->item);
    s->worldBounds[0] = minX;
    s->worldBounds[1] = minY;
    s->worldBounds[2] = maxX;
    s->worldBounds[3] = maxY;
    s->treeOrigin[0] = minX;
    s->treeOrigin[1] = minY;
    // The side comes from x alone and serves for y as well: x from 0 to 4096 makes a 4096 square
    // whatever maxY is. Actors past its edge are still filed, in the outermost quarters.
    s->treeExtent = maxX - minX;
    s_SetRootSquare(s);
    for (listCell_t *c = s->actors; c; c = c->next)
        ymSceneTreeInsert(s, (ygObject_t *)c->item);
}

void ymSceneGetBounds(float *out, ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !out)
        return;
    // The layout is min x, y, z, then max x, y, z; both z values are 0 because the record keeps no
    // heights.
    const float v[6] = {s->worldBounds[0], s->worldBounds[1], 0, s->worldBounds[2], s->worldBounds[3], 0};
    memcpy(out, v, sizeof v);
}

void ymSceneGetGridExtent(float *out, ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !out)
        return;
    const float v[6] = {s->gridExtent[0], s->gridExtent[1], 0, s->gridExtent[2], s->gridExtent[3], 0};
    memcpy(out, v, sizeof v);
}

// ---- switches ----

#define YM_SCENE_FLAG(Name, field)                                                                                     \
    void ymSceneSet##Name(ygObject_t *scene, int on)                                                                   \
    {                                                                                                                  \
        if (ymScene_t *s = ymSceneOf(scene))                                                                           \
            s->field = on ? 1 : 0;                                                                                     \
    }                                                                                                                  \
    int ymSceneGet##Name(ygObject_t *scene)                                                                            \
    {                                                                                                                  \
        ymScene_t *s = ymSceneOf(scene);                                                                               \
        return s ? s->field : 0;                                                                                       \
    }

// Each use defines a setter that stores any non-zero value as 1 and a getter that gives 0 for an
// object that is not a scene.
YM_SCENE_FLAG(SkyVisible, skyDrawn)
YM_SCENE_FLAG(CloudsVisible, cloudsDrawn)
YM_SCENE_FLAG(FogEnabled, fog)
YM_SCENE_FLAG(ClampGrid, clampGrid)

void ymSceneSetTerrainVisible(ygObject_t *scene, int on)
{
    ymScene_t *s = ymSceneOf(scene);
    // Without a terrain the request is dropped, not remembered for a terrain set later.
    if (s && s->terrain)
        s->terrainDrawn = on ? 1 : 0;
}

int ymSceneGetTerrainVisible(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    return s ? s->terrainDrawn : 0;
}

void ymSceneSetWaterVisible(ygObject_t *scene, int on)
{
    if (ymScene_t *s = ymSceneOf(scene))
        s->waterSurface = on ? 1 : 0;
}

static void s_SetWire(ygObject_t *o, void *arg)
{
    if (ymActorOf(o)->type == YM_ACTOR_SOLID)
        ymActorSolidSetWireframe(o, *(int *)arg);
}

void ymSceneSetWireframe(ygObject_t *scene, int on)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    s->wireframe = on ? 1 : 0;
    // The walk passes the stored 0 or 1, so actors and scene agree whatever non-zero value came
    // in.
    int v = s->wireframe;
    s_ForEachTree(s, s_SetWire, &v);
}

int ymSceneGetWireframe(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    return s ? s->wireframe : 0;
}

void ymSceneSetTractCallback(ygObject_t *scene, ymTractCallback_t callback)
{
    if (ymScene_t *s = ymSceneOf(scene)) {
        // The scene's own object is noted here as well as in ymSceneAddActor, so the callback has
        // it even in a scene without actors.
        s->self = scene;
        s->tractCallback = callback;
    }
}

ymTractCallback_t ymSceneGetTractCallback(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    return s ? s->tractCallback : nullptr;
}

static void s_SetLight(ygObject_t *o, void *arg)
{
    const float *d = (const float *)arg;
    ymActorSetLightDir(o, d[0], d[1], d[2]);
}

// The direction goes to the actors present now and is not kept in the record.
void ymSceneSetLightDir(ygObject_t *scene, float x, float y, float z)
{
    ymScene_t *s = ymSceneOf(scene);
    float d[3] = {x, y, z};
    if (s)
        s_ForEachTree(s, s_SetLight, d);
}

static void s_SetLOD(ygObject_t *o, void *arg)
{
    if (ymActorOf(o)->type == YM_ACTOR_SOLID)
        ymActorSolidSetLODMode(o, *(uint32_t *)arg);
}

void ymSceneSetLODMode(ygObject_t *scene, uint32_t mode)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    // Kept so that solid actors added later get the same mode.
    s->lodMode = mode;
    s_ForEachTree(s, s_SetLOD, &mode);
}

void ymSceneSetSkyColors(ygObject_t *scene, uint8_t zr, uint8_t zg, uint8_t zb, uint8_t hr, uint8_t hg, uint8_t hb)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->sky)
        return;
    // Bytes 0..255 become 0..1, so 255 gives exactly 1.
    Y3D_SkySetZenithColor(s->sky, zr / 255.0f, zg / 255.0f, zb / 255.0f);
    Y3D_SkySetHorizonColor(s->sky, hr / 255.0f, hg / 255.0f, hb / 255.0f);
}

void ymSceneGetSkyColors(uint8_t *zr, uint8_t *zg, uint8_t *zb, uint8_t *hr, uint8_t *hg, uint8_t *hb,
                         ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    // All six pointers are required; if one is null, none of the colours is written.
    if (!s || !s->sky || !zr || !zg || !zb || !hr || !hg || !hb)
        return;
    uint8_t *out[6] = {zr, zg, zb, hr, hg, hb};
    // The cast drops the fraction: a component of 0.5 gives 127.5 and is returned as 127.
    for (int i = 0; i < 3; i++) {
        *out[i] = (uint8_t)(s->sky->zenithColor[i] * 255);
        *out[i + 3] = (uint8_t)(s->sky->horizonColor[i] * 255);
    }
}
