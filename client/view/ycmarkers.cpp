// Target marker and search markers.
#include "client/view/ycmarkers.h"

#include <cmath>
#include <cstdio>

#include "runtime/ylog.h"
#include "runtime/ytable.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

namespace {

// Distance a clamped place keeps from each edge of the world scene's bounds, in world units.
constexpr float kWorldMargin = 16384.0f;

ygObject_t *s_Target = nullptr;
// The scene the target was added to. Removal and ground searches use it rather than the current
// scene, so it must still be valid when ycTargetDestroy runs.
ygObject_t *s_TargetScene = nullptr;
listCell_t *s_Markers = nullptr;

// The ground under a marker: terrain and actors searched down from high above.
float s_Ground(ygObject_t *scene, float x, float y)
{
    return ymSceneGetHeight(scene, x, y, 1e38f, 0);
}

// Pulls the point inside the world bounds less the margin; without a world scene, x and y stay as
// given.
void s_ClampToWorld(float *x, float *y)
{
    ygObject_t *world = ycSceneMgrFindScene(YC_SCENE_WORLD);
    if (!world)
        return;
    float b[6] = {-1e38f, -1e38f, 0, 1e38f, 1e38f, 0};
    ymSceneGetBounds(b, world);
    *x = std::fmin(std::fmax(*x, b[0] + kWorldMargin), b[3] - kWorldMargin);
    *y = std::fmin(std::fmax(*y, b[1] + kWorldMargin), b[4] - kWorldMargin);
}

// The scene holds the marker's one reference: taken out of the current scene it comes back and is
// released; a marker left in another scene stays that scene's.
void s_ReleaseMarker(void *item)
{
    ygObject_t *marker = (ygObject_t *)item, *scene = ycSceneMgrCurrentScene();
    ymActor_t *a = ymActorOf(marker);
    if (scene && a && a->scene && a->scene == ymSceneOf(scene)) {
        ymSceneRemoveActor(scene, marker);
        ygReleaseObject(marker);
    }
}

}   // namespace

// A null scene returns before the old target is touched. Otherwise the old one is destroyed first,
// so at most one target exists, and a failed load leaves none and turns the other target functions
// into no-ops.
void ycTargetInitialize(ygObject_t *scene)
{
    if (!scene)
        return;
    ycTargetDestroy();
    s_Target = ygGetActor("blanktarget.y3c");
    if (!s_Target) {
        ylLogWrite(YL_ERROR, "ycTargetInitialize: failed to load target");
        return;
    }
    ymActorSetPersistent(s_Target, 1);
    ymActorSetPos(s_Target, 0, 0, 0);
    ymSceneAddActor(scene, s_Target);
    s_TargetScene = scene;
}

void ycTargetDestroy(void)
{
    if (!s_Target)
        return;
    if (s_TargetScene)
        ymSceneRemoveActor(s_TargetScene, s_Target);
    ygReleaseObject(s_Target);
    s_Target = s_TargetScene = nullptr;
}

ygObject_t *ycTargetMarker(void)
{
    return s_Target;
}

void ycTargetSetFallback(const char *url, float *x, float *y)
{
    if (!url || !s_Target)
        return;
    // The two hashes trade places between the axes: with a = 3 and b = 5, x is (768 + 5) * 16 +
    // 524288 = 536656 and y is (1280 + 3) * 16 + 524288 = 544816. An empty URL keeps the caller's
    // x and y, which must therefore be set beforehand.
    if (url[0]) {
        float a = (float)ygTableHash(url), b = (float)ygTable2Hash(url);
        *x = (a * 256.0f + b) * 16.0f + 524288.0f;
        *y = (b * 256.0f + a) * 16.0f + 524288.0f;
    }
    s_ClampToWorld(x, y);
    ygSetObjectURL(s_Target, url);
    for (listCell_t *c = ymActorOf(s_Target)->children; c; c = c->next)
        ygSetObjectURL((ygObject_t *)c->item, url);
}

void ycTargetPlace(float x, float y)
{
    if (!s_Target)
        return;
    // Clamping comes first so that the height is searched at the final x and y.
    s_ClampToWorld(&x, &y);
    ymActorSetPos(s_Target, x, y, s_Ground(s_TargetScene, x, y));
}

int ycShowMarkers(int count, const ymLocationId_t *ids, const char *text)
{
    ycClearMarkers();
    int placed = 0;
    for (int i = 0; i < count; i++) {
        uint32_t lx = 0, ly = 0;
        ymLocationIdToXY(ids[i], &lx, &ly);
        // Location steps are 4 world units, shifted by 32 steps: lx = 100 gives (100 + 32) * 4 =
        // 528.
        float x = (float)(lx + 32) * 4.0f, y = (float)(ly + 32) * 4.0f;
        ygObject_t *scene = ycSceneMgrCurrentScene();
        ygObject_t *marker = scene ? ygGetActor("marker.y3c") : nullptr;
        // A failed load ends the loop, but markers already placed stay and are counted.
        if (!marker) {
            ylLogWrite(YL_ERROR, "ycShowMarkers: ?cannot create a new object...");
            return placed;
        }
        ymActorSetPos(marker, x, y, s_Ground(scene, x, y));
        ymActorSetPersistent(marker, 1);
        if (text && text[0]) {
            // The first call measures the text without its terminator, hence the extra byte.
            int n = std::snprintf(nullptr, 0, "\"%s\"\nSearch Result", text);
            char *description = new char[(size_t)n + 1];
            std::snprintf(description, (size_t)n + 1, "\"%s\"\nSearch Result", text);
            ygSetObjectDescription(marker, description);
            delete[] description;
        }
        // The list cell is made before the marker enters the scene, so a failure here has just the
        // marker to release.
        listCell_t *list = listCons(marker, s_Markers);
        if (!list) {
            ygReleaseObject(marker);
            return placed;
        }
        ymSceneAddActor(scene, marker);
        s_Markers = list;
        placed++;
    }
    return placed;
}

void ycClearMarkers(void)
{
    s_Markers = listFree(s_Markers, s_ReleaseMarker);
}

void ycActorsToGround(listCell_t *actors)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    for (listCell_t *c = actors; c; c = c->next) {
        float x, y, z;
        ymActorGetPos(&x, &y, &z, (ygObject_t *)c->item);
        // A z of almost 0 counts as not yet set down. An actor at z = 12.5 is left alone, so
        // repeated calls do not move markers that already stand at a height.
        if (std::fabs(z) < 1e-5f)
            ymActorSetPos((ygObject_t *)c->item, x, y, s_Ground(scene, x, y));
    }
}

void ycMarkersToGround(void)
{
    ycActorsToGround(s_Markers);
}

listCell_t *ycSearchMarkers(void)
{
    return s_Markers;
}
