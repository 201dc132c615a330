// Scene terrain: the 8 x 8 grid of tracts that follows the viewer, tract generation and the queued
// content loads (one tract every 500 ms, nearest first), ground heights, water levels and the
// highlighted terrain cells.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/content/ydir.h"
#include "engine/content/ygelevation.h"
#include "engine/content/ygterrainquery.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "world/ymactor.h"
#include "world/ymmodel.h"
#include "world/ymscene_internal.h"

// Loads handed to timer chains and not yet run. A cancelled load keeps its place in its chain
// with no scene, so the chain runs on without reaching the scene; once no chained load has a
// scene left, the chains are stopped and their loads freed (the last scene goes at exit, when
// the timers run no more).
static std::vector<ymTractLoad_t *> s_chained;
// Above 0 while a tract callback runs from the timer. ymSceneCancelLoads then frees no chained
// load, because s_TractLoadTimer still has to read the current one.
static int s_inLoadTimer;

static ymTerrain_t *s_Terrain(ymScene_t *s)
{
    return s->terrain ? (ymTerrain_t *)s->terrain->data : nullptr;
}

void ymSceneFreeTerrainRecord(ymScene_t *s)
{
    // The highlights stay listed. Clearing the flag lets them be painted on later tracts, and
    // keeps s_UnpaintHighlight from writing old texels into those.
    for (listCell_t *c = s->highlights; c; c = c->next)   // their texels go with the tracts
        ((ymHighlight_t *)c->item)->painted = 0;
    // The grid was given the tract pointers, so it goes before the tracts themselves.
    if (s->grid)
        ygTractGridFree(s->grid);
    s->grid = nullptr;
    for (ygTract_t *&t : s->slots) {
        ygTractFree(t);
        t = nullptr;
    }
    if (s->terrain)
        ygReleaseObject(s->terrain);
    s->terrain = nullptr;
}

void ymSceneFreeTerrain(ygObject_t *scene)
{
    if (ymScene_t *s = ymSceneOf(scene))
        ymSceneFreeTerrainRecord(s);
}

// Replaces the terrain, taking over the caller's reference: none is added here, and
// ymSceneFreeTerrainRecord releases one. The 64 tracts are merely created; ymSceneWarp generates
// them.
void ymSceneSetTerrain(ygObject_t *scene, ygObject_t *terrain, float originX, float originY)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    if (s->terrain || s->grid)
        ymSceneFreeTerrainRecord(s);
    // Loads are stored and compared by scene object, which the helpers taking a ymScene_t read
    // from self.
    s->self = scene;
    s->terrain = terrain;
    ymTerrain_t *t = s_Terrain(s);
    s->grid = ygTractGridCreate(nullptr, t ? t->water : nullptr, nullptr, 4.0f);
    if (s->grid) {
        ygTractGridSetScale(s->grid, 4.0f);
        for (int r = 0; r < YM_GRID_TRACTS; r++)
            for (int c = 0; c < YM_GRID_TRACTS; c++) {
                ygTract_t *tract = ygTractCreate();
                // Slots run row by row: column 2 of row 3 is slot 26. The other grid code relies
                // on the same order.
                s->slots[c + r * YM_GRID_TRACTS] = tract;
                ygTractGridSetTract(s->grid, tract, c, r);
            }
    } else {
        ylLogWrite(1, "ymSceneSetTerrain: unable to create the tract grid");
    }
    ymSceneSetBounds(scene, originX, originY, 0, originX + YM_WORLD_SIDE, originY + YM_WORLD_SIDE, 0);
}

// The terrain's "elevdata.raw" samples into the tract generator's field.
static void s_ReadElevation(const uint8_t *elevation)
{
    // The generator reads its samples from a directory, so the memory block is wrapped as a file
    // in a temporary one. If that fails, nothing is read.
    YDIR *dir = YDIR_CreateMemory(1);
    if (!dir)
        return;
    if (YDIR_AddMemoryFile(dir, "elevdata.raw", (void *)elevation, YM_ELEVATION_BYTES) == YDIR_OK)
        ygTerrainReadElevation(dir, "elevdata.raw");
    YDIR_Close(dir);
}

void ymSceneLoadElevation(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    ymTerrain_t *t = s ? s_Terrain(s) : nullptr;
    if (!t || !t->elevation)
        return;
    s_ReadElevation(t->elevation);
}

static uint32_t s_ReadElevationMain(void *elevation)
{
    s_ReadElevation((const uint8_t *)elevation);
    return 0;
}

// Does the work of ymSceneSetTerrain and ymSceneLoadElevation together, reading the samples on a
// second thread while the grid is made.
void ymSceneSetTerrainAndElevation(ygObject_t *scene, ygObject_t *terrain, float originX, float originY)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    // The terrain before goes first, as ymSceneSetTerrain would let it go.
    if (s->terrain || s->grid)
        ymSceneFreeTerrainRecord(s);
    const ymTerrain_t *t = terrain ? (const ymTerrain_t *)terrain->data : nullptr;
    const uint8_t *elevation = t ? t->elevation : nullptr;
    // Nothing that the grid's making touches reads the field, and the field's read touches
    // nothing but the field and the terrain's samples, which stay where they are meanwhile.
    ytThreadId_t reader = elevation ? ytCreateThread(s_ReadElevationMain, (void *)elevation) : 0;
    ymSceneSetTerrain(scene, terrain, originX, originY);
    // The join keeps the caller from going on before the field is read. If no thread could be
    // started, the samples are read here instead.
    if (reader)
        ytJoinThread(reader, -1);
    else if (elevation)
        s_ReadElevation(elevation);
}

// ---- content loads ----

static bool s_SameTract(const ymTractLoad_t *l, ygObject_t *scene, float x, float y)
{
    // The match is exact. Generated loads compare equal because their corners come from the same
    // floor and multiplication; a caller's own coordinates must be that corner to match them.
    return l->scene == scene && l->x == x && l->y == y;
}

// A load waits either in the scene's pendingLoads, before scheduling, or in s_chained, after it.
// Cancelled loads have lost their scene and no longer match, so the tract can be queued again.
static bool s_LoadPending(ymScene_t *s, float x, float y)
{
    for (int i = 0; i < ptrArrayCount(s->pendingLoads); i++)
        if (s_SameTract((ymTractLoad_t *)ptrArrayGet(s->pendingLoads, i + 1), s->self, x, y))
            return true;
    for (ymTractLoad_t *l : s_chained)
        if (s_SameTract(l, s->self, x, y))
            return true;
    return false;
}

static int s_TractLoadTimer(uint32_t, uintptr_t argument);

void ymSceneCancelLoads(ymScene_t *s)
{
    // Loads not yet chained belong to this array and can be freed at once.
    ptrArrayClear(s->pendingLoads, free);
    bool live = false;
    for (ymTractLoad_t *l : s_chained) {
        // A chained load is still reached through a timer or the next pointer of the load before
        // it, so it is detached from the scene and not freed here.
        if (l->scene && l->scene->data == s)
            l->scene = nullptr;
        live |= l->scene != nullptr;
    }
    // A timer callback that cancels its own scene leaves the chain to run out.
    if (live || s_chained.empty() || s_inLoadTimer)
        return;
    // The timers hold pointers to the loads, so they are removed before the loads are freed. There
    // can be several, one for each chain: two warps in quick succession leave two.
    while (ycTimerRemoveOneShot(s_TractLoadTimer)) {
    }
    for (ymTractLoad_t *l : s_chained)
        free(l);
    s_chained.clear();
}

// Counts the scene's loads both before and after scheduling; cancelled ones are left out.
int ymScenePendingLoadCount(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return 0;
    int n = ptrArrayCount(s->pendingLoads);
    for (ymTractLoad_t *l : s_chained)
        n += l->scene == scene;
    return n;
}

// Counts the chained loads of all scenes, including cancelled ones that still hold a place.
int ymSceneChainedLoadCount(void)
{
    return (int)s_chained.size();
}

// Forgets and frees one load, so callers must have read its next pointer beforehand.
static void s_Unchain(ymTractLoad_t *l)
{
    s_chained.erase(std::remove(s_chained.begin(), s_chained.end(), l), s_chained.end());
    free(l);
}

// Runs one load of a chain and then arms the timer for the next, so that a chain has one timer at
// a time. A load whose scene is gone is passed over without ending the chain.
static int s_TractLoadTimer(uint32_t, uintptr_t argument)
{
    ymTractLoad_t *l = (ymTractLoad_t *)argument;
    ymScene_t *s = ymSceneOf(l->scene);
    // A tract that has left the grid since it was queued gets its content when it comes back.
    if (s && s->tractCallback && l->x >= s->gridExtent[0] && l->x < s->gridExtent[2] && l->y >= s->gridExtent[1] &&
        l->y < s->gridExtent[3]) {
        // The callback may cancel the scene's loads, so s is not used after it, while the raised
        // counter keeps l and its successors allocated.
        s_inLoadTimer++;
        s->tractCallback(l->scene, l->x, l->y);
        s_inLoadTimer--;
    }
    // Read before s_Unchain frees the load that holds it.
    ymTractLoad_t *next = l->next;
    s_Unchain(l);
    if (next && !ycTimerAddOneShot(YM_TRACT_LOAD_MS, s_TractLoadTimer, (uintptr_t)next)) {
        ylLogWrite(1, "s_TractLoadTimer: unable to continue the tract loads");
        // Without a timer the rest would never run. They are freed so that s_LoadPending does not
        // go on reporting them and block a new request for the same tracts.
        while (next) {
            ymTractLoad_t *after = next->next;
            s_Unchain(next);
            next = after;
        }
    }
    return 0;
}

// Nearest to the point first, the distance taken to each tract's lower corner. Tracts at the same
// distance (a warp to a tract's centre, where a user starts, puts four tracts at one distance) go
// in the order of their centres' distance, so that the tract the viewer stands on comes first;
// what is still equal keeps the order of generation.
static void s_SortByDistance(std::vector<ymTractLoad_t *> &loads, const float *point)
{
    // The second distance is kept in a parallel array, which is why the sort below orders indices
    // and not the loads themselves.
    std::vector<float> centre(loads.size());
    for (size_t i = 0; i < loads.size(); i++) {
        ymTractLoad_t *l = loads[i];
        // For a viewer at the centre of a tract of side S, four corners lie 0.71 S away; the
        // centre distances of those tracts are 0, S, S and 1.41 S, which puts the viewer's own
        // tract first.
        l->distance = hypotf(point[0] - l->x, point[1] - l->y);
        centre[i] = hypotf(point[0] - (l->x + YM_TRACT_SIDE / 2), point[1] - (l->y + YM_TRACT_SIDE / 2));
    }
    std::vector<size_t> order(loads.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (loads[a]->distance != loads[b]->distance)
            return loads[a]->distance < loads[b]->distance;
        return centre[a] < centre[b];
    });
    std::vector<ymTractLoad_t *> sorted(loads.size());
    for (size_t i = 0; i < order.size(); i++)
        sorted[i] = loads[order[i]];
    loads.swap(sorted);
}

// Links the pending loads into one chain and starts a timer for its first. With a point they are
// sorted by distance; with null they keep the order in which they were added.
static void s_QueueTractLoads(ymScene_t *s, const float *point)
{
    int n = ptrArrayCount(s->pendingLoads);
    if (n == 0)
        return;
    std::vector<ymTractLoad_t *> loads((size_t)n);
    for (int i = 0; i < n; i++)
        loads[(size_t)i] = (ymTractLoad_t *)ptrArrayGet(s->pendingLoads, i + 1);
    if (point)
        s_SortByDistance(loads, point);
    // Linked after sorting, since s_TractLoadTimer follows these pointers and not the array.
    for (int i = 0; i < n; i++)
        loads[(size_t)i]->next = i + 1 < n ? loads[(size_t)i + 1] : nullptr;
    ymTractLoad_t *first = loads[0];
    if (!ycTimerAddOneShot(YM_TRACT_LOAD_MS, s_TractLoadTimer, (uintptr_t)first)) {
        ylLogWrite(1, "s_SceneQueueTractLoads: unable to start the tract loads");
        // No chain has taken the loads, so they are still the array's and are freed with it.
        ptrArrayClear(s->pendingLoads, free);
        return;
    }
    s_chained.insert(s_chained.end(), loads.begin(), loads.end());
    // Cleared without freeing: s_chained now owns the loads.
    ptrArrayClear(s->pendingLoads, nullptr);
}

// The generation of the slot's tract for the point (x, y), in the tract's lower corner.
static ygTractJob_t s_TractJob(ymScene_t *s, int slot, float x, float y, float *tx, float *ty)
{
    *tx = floorf(x / YM_TRACT_SIDE) * YM_TRACT_SIDE;
    *ty = floorf(y / YM_TRACT_SIDE) * YM_TRACT_SIDE;
    // The generator takes the corner relative to YM_WORLD_ORIGIN in whole units, while the rule is
    // looked up at the point itself. The floor above keeps points below 0 in the right tract,
    // where truncation would round towards 0.
    return {s->slots[slot], (float)(int32_t)(*tx - YM_WORLD_ORIGIN), (float)(int32_t)(*ty - YM_WORLD_ORIGIN),
            ymTerrainRuleAt(s->terrain, x, y)};
}

// A generated tract's content load, pending until the loads are scheduled.
static void s_PendTractLoad(ymScene_t *s, float tx, float ty)
{
    // Without a callback there is nothing to run, and a tract whose load is already waiting gets
    // no second one.
    if (!s->tractCallback || s_LoadPending(s, tx, ty))
        return;
    ymTractLoad_t *l = (ymTractLoad_t *)calloc(1, sizeof *l);
    // If the array did not take the load, it is still owned here and is freed.
    if (!l || !ptrArrayAppend(s->pendingLoads, l)) {
        free(l);
        ylLogWrite(1, "s_GenTract: unable to queue callback");
        return;
    }
    l->x = tx;
    l->y = ty;
    l->scene = s->self;
}

// Generates a single tract, as a grid shift needs, and leaves its load pending. s->grid must
// exist.
static void s_GenTract(ymScene_t *s, int slot, float x, float y)
{
    float tx, ty;
    ygTractJob_t job = s_TractJob(s, slot, x, y, &tx, &ty);
    ymTerrain_t *t = s_Terrain(s);
    ygTractGenerate(job.tract, job.x, job.y, s->grid->spacing, t ? t->rules : nullptr, job.slot);
    s_PendTractLoad(s, tx, ty);
}

// A warp's 64 tracts, made at once (ygTractGenerateMany shares them out among threads), their
// loads pending in the order of generation, row by row.
static void s_GenAllTracts(ymScene_t *s, int32_t gx, int32_t gy)
{
    ygTractJob_t jobs[YM_GRID_TRACTS * YM_GRID_TRACTS];
    // The corners are kept so that the loads can be added once generation is over.
    float corner[YM_GRID_TRACTS * YM_GRID_TRACTS][2];
    for (int r = 0; r < YM_GRID_TRACTS; r++)
        for (int c = 0; c < YM_GRID_TRACTS; c++) {
            int slot = c + r * YM_GRID_TRACTS;
            // The 1024 takes the point off the tract's lower edge and into its interior, from
            // where s_TractJob floors back to the corner.
            jobs[slot] = s_TractJob(s, slot, (float)(gx + YM_TRACT_SIDE * c + 1024),
                                    (float)(gy + YM_TRACT_SIDE * r + 1024), &corner[slot][0], &corner[slot][1]);
        }
    ymTerrain_t *t = s_Terrain(s);
    ygTractGenerateMany(jobs, YM_GRID_TRACTS * YM_GRID_TRACTS, s->grid->spacing, t ? t->rules : nullptr);
    for (int slot = 0; slot < YM_GRID_TRACTS * YM_GRID_TRACTS; slot++)
        s_PendTractLoad(s, corner[slot][0], corner[slot][1]);
}

// Queues a load on request and starts it as a chain of its own. Points outside the grid are
// refused, and so are coordinates that are not numbers, since the negated test fails for them.
void ymSceneQueueTractLoad(ygObject_t *scene, float x, float y)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->tractCallback || !(x >= s->gridExtent[0] && x < s->gridExtent[2] && y >= s->gridExtent[1] &&
                                     y < s->gridExtent[3]))
        return;
    s->self = scene;
    if (s_LoadPending(s, x, y))
        return;
    ymTractLoad_t *l = (ymTractLoad_t *)calloc(1, sizeof *l);
    if (!l || !ptrArrayAppend(s->pendingLoads, l)) {
        free(l);
        ylLogWrite(1, "ymSceneQueueTractLoad: unable to queue callback");
        return;
    }
    l->x = x;
    l->y = y;
    l->scene = scene;
    s_QueueTractLoads(s, nullptr);
}

// Actors whose stage area lies wholly outside the grid leave the scene.
static void s_DropOutside(ygObject_t *scene, ymScene_t *s)
{
    // Walks a copy, because removing an actor changes s->actors.
    listCell_t *copy = listReverse(s->actors, 0);
    for (listCell_t *c = copy; c; c = c->next) {
        ygObject_t *o = (ygObject_t *)c->item;
        ymActor_t *a = ymActorOf(o);
        if (!a || a->persistent)
            continue;
        const float *area = a->stageArea;
        // Elements 0 and 1 are the area's lower x and y, 3 and 4 its upper ones. The comparisons
        // are strict, so an area that just touches the grid's edge stays.
        if (area[0] > s->gridExtent[2] || area[3] < s->gridExtent[0] || area[1] > s->gridExtent[3] ||
            area[4] < s->gridExtent[1]) {
            // The actor leaves the scene before its reference is released, as the release may be
            // the last one.
            ymSceneRemoveActor(scene, o);
            ygReleaseObject(o);
        }
    }
    listFree(copy, nullptr);
}

// ---- highlights ----

// The holder of the highlight's tract, or null while the tract is outside the grid.
static ygTract_t *s_HighlightTract(ymScene_t *s, const ymHighlight_t *h)
{
    // The cast rounds towards 0, so a tract a little below the extent would still give column 0;
    // the direct comparisons with the extent catch that case.
    int column = (int)((h->tractX - s->gridExtent[0]) / YM_TRACT_SIDE);
    int row = (int)((h->tractY - s->gridExtent[1]) / YM_TRACT_SIDE);
    if (!s->grid || column < 0 || column >= YM_GRID_TRACTS || row < 0 || row >= YM_GRID_TRACTS ||
        h->tractX < s->gridExtent[0] || h->tractY < s->gridExtent[1])
        return nullptr;
    return s->slots[column + row * YM_GRID_TRACTS];
}

// Keeps the texels under the cell, then tints them; nothing while the tract is outside the grid.
static void s_PaintHighlight(ymScene_t *s, ymHighlight_t *h)
{
    // A highlight already painted is left alone: reading again would save the tint as the covered
    // texels.
    ygTract_t *t = h->painted ? nullptr : s_HighlightTract(s, h);
    // A texel spans 4 world units: a cell 512 units from the tract's corner starts at texel 128.
    int32_t x = (h->cellX - h->tractX) / 4, y = (h->cellY - h->tractY) / 4;
    if (!t || !ygTractReadRect(t, x, y, 64, 64, h->covered))
        return;
    h->painted = 1;
    // The mask 192 keeps the upper two bits of a colour byte, so 200 becomes 192 and 100 becomes
    // 64; 63 covers the other six.
    ygTractPaintRect(t, x, y, 64, 64, 63, 63, 63, h->r & 192, h->g & 192, h->b & 192);
}

// Puts back the texels the tint covered.
static void s_UnpaintHighlight(ymScene_t *s, ymHighlight_t *h)
{
    // The tract is looked up by the current extent and slots, so this must run before either
    // changes.
    ygTract_t *t = h->painted ? s_HighlightTract(s, h) : nullptr;
    if (t)
        ygTractWriteRect(t, (h->cellX - h->tractX) / 4, (h->cellY - h->tractY) / 4, 64, 64, h->covered);
    // Cleared even when the tract is no longer in the grid, so that the highlight can be painted
    // when it returns.
    h->painted = 0;
}

static void s_PaintHighlights(ymScene_t *s)
{
    for (listCell_t *c = s->highlights; c; c = c->next)
        s_PaintHighlight(s, (ymHighlight_t *)c->item);
}

static void s_UnpaintHighlights(ymScene_t *s)
{
    for (listCell_t *c = s->highlights; c; c = c->next)
        s_UnpaintHighlight(s, (ymHighlight_t *)c->item);
}

static int s_CellMatch(void *key, void *item)
{
    const ymHighlight_t *k = (const ymHighlight_t *)key, *h = (const ymHighlight_t *)item;
    return k->cellX == h->cellX && k->cellY == h->cellY;
}

static ymHighlight_t s_CellOf(float x, float y)
{
    ymHighlight_t h = {};
    // The floor comes before the conversion so that x = -1 falls in the cell that starts at
    // -YM_HIGHLIGHT_CELL and not in the one at 0.
    h.cellX = (int32_t)floorf(x / YM_HIGHLIGHT_CELL) * YM_HIGHLIGHT_CELL;
    h.cellY = (int32_t)floorf(y / YM_HIGHLIGHT_CELL) * YM_HIGHLIGHT_CELL;
    h.tractX = (int32_t)floorf(x / YM_TRACT_SIDE) * YM_TRACT_SIDE;
    h.tractY = (int32_t)floorf(y / YM_TRACT_SIDE) * YM_TRACT_SIDE;
    return h;
}

void ymSceneRemoveHighlight(ygObject_t *scene, float x, float y)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->terrain)
        return;
    ymHighlight_t key = s_CellOf(x, y);
    ymHighlight_t *h = (ymHighlight_t *)listFind(&key, s->highlights, s_CellMatch);
    if (!h)
        return;
    // The saved texels live in the record, so they are put back before it is freed.
    s_UnpaintHighlight(s, h);
    s->highlights = listRemove(h, s->highlights, nullptr, free);
}

void ymSceneHighlight(ygObject_t *scene, float x, float y, uint8_t r, uint8_t g, uint8_t b)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->terrain)
        return;
    // An earlier highlight of the cell goes first, so that the new one saves the bare texels and
    // not the old tint. If the allocation below fails, the cell is left without a highlight.
    ymSceneRemoveHighlight(scene, x, y);
    ymHighlight_t *h = (ymHighlight_t *)malloc(sizeof *h);
    // The new cell points at the old list but is not yet linked, so a failure leaves s->highlights
    // as it was.
    listCell_t *l = h ? listCons(h, s->highlights) : nullptr;
    if (!l) {
        free(h);
        ylLogWrite(1, "ymSceneHighlight: unable to create highlight");
        return;
    }
    *h = s_CellOf(x, y);
    h->painted = 0;
    h->r = r;
    h->g = g;
    h->b = b;
    // Paints nothing while the tract is outside the grid; the next warp or shift that brings it in
    // paints it.
    s_PaintHighlight(s, h);
    s->highlights = l;
}

int ymSceneIsHighlighted(ygObject_t *scene, float x, float y)
{
    ymScene_t *s = ymSceneOf(scene);
    ymHighlight_t key = s_CellOf(x, y);
    return s && listFind(&key, s->highlights, s_CellMatch) ? 1 : 0;
}

void ymSceneClearHighlights(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    // The texels are restored first, since the copies are freed with the list.
    s_UnpaintHighlights(s);
    s->highlights = listFree(s->highlights, free);
}

// ---- warp and shift ----

void ymSceneWarp(ygObject_t *scene, float x, float y)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    const float *w = s->worldBounds;
    // Written as a negated test so that coordinates that are not numbers are refused too. The
    // upper bounds are excluded.
    if (!(x >= w[0] && x < w[2] && y >= w[1] && y < w[3])) {
        ylLogWrite(1, "ymSceneWarp: %d,%d is illegal\n", (int)x, (int)y);
        return;
    }
    s->self = scene;
    // Must come before the extent changes and the tracts are generated anew, or the saved texels
    // would land in the wrong ground.
    s_UnpaintHighlights(s);
    // Places the grid so that half of it lies before the point's tract, which becomes the fifth of
    // eight on each axis.
    int32_t gx = (int32_t)(x / YM_TRACT_SIDE) * YM_TRACT_SIDE - YM_GRID_SIDE / 2;
    int32_t gy = (int32_t)(y / YM_TRACT_SIDE) * YM_TRACT_SIDE - YM_GRID_SIDE / 2;
    if (s->clampGrid) {
        // Clamping keeps the grid inside the world: in a world starting at 0, a point in the
        // second tract would start the grid three tracts below 0, and it is moved to 0.
        gx = std::max(gx, (int32_t)w[0]);
        gy = std::max(gy, (int32_t)w[1]);
        gx = std::min(gx, (int32_t)(w[2] - YM_GRID_SIDE));
        gy = std::min(gy, (int32_t)(w[3] - YM_GRID_SIDE));
    }
    s->gridExtent[0] = (float)gx;
    s->gridExtent[1] = (float)gy;
    s->gridExtent[2] = (float)(gx + YM_GRID_SIDE);
    s->gridExtent[3] = (float)(gy + YM_GRID_SIDE);
    if (s->terrain && s->grid) {
        // The grid's origin is counted in samples: with a spacing of 4, gx = 4096 gives 1024.
        ygTractGridSetOrigin(s->grid, (int32_t)(gx / s->grid->spacing), (int32_t)(gy / s->grid->spacing));
        s_GenAllTracts(s, gx, gy);
        // The tiles are updated and stitched once the tracts hold their new content.
        ygTractGridUpdateTiles(s->grid);
        ygTractGridStitchTiles(s->grid);
    }
    const float point[2] = {x, y};
    s_QueueTractLoads(s, point);
    // Needs the new extent, as the painting below does; that painting also needs the new tracts,
    // so it comes last.
    s_DropOutside(scene, s);
    s_PaintHighlights(s);
}

// Moves a row or column of holders to the other side: `from` and `step` walk the 8 lines the
// shift moves, `stride` walks along one line.
static void s_ShiftSlots(ymScene_t *s, int positive, int alongX)
{
    const int N = YM_GRID_TRACTS;
    for (int line = 0; line < N; line++) {
        ygTract_t **slot[N];
        for (int i = 0; i < N; i++)
            slot[i] = alongX ? &s->slots[i + line * N] : &s->slots[line + i * N];
        if (positive) {
            // The holder that drops off the low end is reused at the high end: slots 0 to 7 become
            // 1 to 7, then 0. No tract is allocated or freed, and the caller generates the reused
            // ones anew.
            ygTract_t *kept = *slot[0];
            for (int i = 0; i < N - 1; i++)
                *slot[i] = *slot[i + 1];
            *slot[N - 1] = kept;
        } else {
            // The mirror case: slots 0 to 7 become 7, then 0 to 6.
            ygTract_t *kept = *slot[N - 1];
            for (int i = N - 1; i > 0; i--)
                *slot[i] = *slot[i - 1];
            *slot[0] = kept;
        }
    }
}

// Moves the grid by at most one tract on each axis; of dx and dy just the signs count. An axis
// stays put once the grid has reached the world's edge on that side.
void ymSceneShiftGrid(ygObject_t *scene, int dx, int dy)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s)
        return;
    const int N = YM_GRID_TRACTS;
    float *g = s->gridExtent;
    const float *w = s->worldBounds;
    bool shifted = false, terrain = s->terrain && s->grid;
    s_UnpaintHighlights(s);
    struct {
        bool go;
        int alongX, positive;
    } moves[2] = {{(dx > 0 && g[2] < w[2]) || (dx < 0 && w[0] < g[0]), 1, dx > 0},
                  {(dy > 0 && g[3] < w[3]) || (dy < 0 && w[1] < g[1]), 0, dy > 0}};
    // x moves first and updates the extent, so the row made by a y move already lies under the new
    // columns. A diagonal shift generates 16 tracts, one of which the y move pushes out again;
    // s_TractLoadTimer skips its load if it was queued.
    for (const auto &m : moves) {
        if (!m.go)
            continue;
        s_ShiftSlots(s, m.positive, m.alongX);
        int axis = m.alongX ? 0 : 1;
        float d = m.positive ? YM_TRACT_SIDE : -YM_TRACT_SIDE;
        g[axis] += d;
        g[axis + 2] += d;
        // Without terrain the extent still moves, which s_DropOutside depends on below.
        if (!terrain)
            continue;
        if (m.alongX)
            m.positive ? ygTractGridShiftPosX(s->grid) : ygTractGridShiftNegX(s->grid);
        else
            m.positive ? ygTractGridShiftPosY(s->grid) : ygTractGridShiftNegY(s->grid);
        // The line that came into view: 7 after a positive move, 0 after a negative one. Its
        // holders alone are generated and handed to the grid again.
        int edge = m.positive ? N - 1 : 0;
        // A point 1024 inside the grid's new edge, and so within the new line of tracts.
        float edgeAt = m.positive ? g[axis] + YM_GRID_SIDE - 1024 : g[axis] + 1024;
        for (int i = 0; i < N; i++) {
            int c = m.alongX ? edge : i, r = m.alongX ? i : edge;
            int slot = c + r * N;
            ygTractGridSetTract(s->grid, s->slots[slot], c, r);
            float x = m.alongX ? edgeAt : g[0] + YM_TRACT_SIDE * c + 1024;
            float y = m.alongX ? g[1] + YM_TRACT_SIDE * r + 1024 : edgeAt;
            s_GenTract(s, slot, x, y);
        }
        shifted = true;
    }
    // Done once after both moves, as a diagonal shift would otherwise repeat the work.
    if (shifted) {
        ygTractGridUpdateTiles(s->grid);
        ygTractGridStitchTiles(s->grid);
    }
    // No point is given, so the new tracts load in the order they were generated.
    s_QueueTractLoads(s, nullptr);
    s_DropOutside(scene, s);
    s_PaintHighlights(s);
}

// Applies the mode by generating the whole grid again, through a warp to its own centre.
void ymSceneSetGridLines(ygObject_t *scene, int on)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->terrain || (on != 0) == (s->gridLines != 0))
        return;
    ygTerrainSetGridLineMode(on ? 2 : 0);
    // Hidden during the warp so that tracts which are merely redrawn do not queue their content
    // again.
    ymTractCallback_t cb = s->tractCallback;
    s->tractCallback = nullptr;
    ymSceneWarp(scene, (s->gridExtent[0] + s->gridExtent[2]) / 2, (s->gridExtent[1] + s->gridExtent[3]) / 2);
    s->tractCallback = cb;
    s->gridLines = on ? 1 : 0;
}

// Does nothing without a grid or a multiplier texture. The grid is lent the terrain's texture
// pointer, and null turns the detail off.
void ymSceneSetTerrainDetail(ygObject_t *scene, int on)
{
    ymScene_t *s = ymSceneOf(scene);
    ymTerrain_t *t = s ? s_Terrain(s) : nullptr;
    if (!t || !t->multiplier || !s->grid)
        return;
    s->grid->detailTexture = on ? t->multiplier : nullptr;
    s->detailTexture = on ? 1 : 0;
}

int ymSceneGetTerrainDetail(ygObject_t *scene)
{
    ymScene_t *s = ymSceneOf(scene);
    return s ? s->detailTexture : 0;
}

// ---- queries ----

static bool s_InGrid(const ymScene_t *s, float x, float y)
{
    // Both ends are included, unlike the load checks, which leave out the upper edge.
    return x >= s->gridExtent[0] && x <= s->gridExtent[2] && y >= s->gridExtent[1] && y <= s->gridExtent[3];
}

// Returns the height of the terrain or, unless terrainOnly is set, of the first actor met going
// from startZ to the ground. With ground at 100 and a roof at 130, a startZ of 200 gives 130 and a
// startZ of 120 gives 100. Outside the grid the result is 0.
float ymSceneGetHeight(ygObject_t *scene, float x, float y, float startZ, int terrainOnly)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s_InGrid(s, x, y))
        return 0.0f;
    float h = s->terrain && s->grid ? ygTractGridGetHeight(s->grid, x, y) : 0.0f;
    if (terrainOnly)
        return h;
    // Such a huge start would overflow when ymSceneRayTest squares the length, so a finite height
    // stands in for it.
    if (startZ >= 1e38f)
        startZ = 32000.0f;
    float hx, hy, hz, d;
    if (ymSceneRayTest(scene, x, y, startZ, x, y, h, nullptr, &hx, &hy, &hz, &d))
        return hz;
    return h;
}

// Returns YG_NO_WATER when there is no terrain or grid, or when the point is outside the grid.
float ymSceneGetWaterLevel(ygObject_t *scene, float x, float y)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->terrain || !s->grid || !s_InGrid(s, x, y))
        return YG_NO_WATER;
    return ygTractGridGetWaterLevel(s->grid, x, y);
}
