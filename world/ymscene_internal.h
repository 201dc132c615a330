// What the scene's own modules (record, terrain, drawing, picking) share of one another.
#pragma once
#include "world/ymscene.h"

// fn on the actor and every descendant: parents first, or children first.
void ymSceneForEachActor(ygObject_t *actor, int childrenFirst, void (*fn)(ygObject_t *, void *), void *arg);
// Stops the scene's queued and chained tract loads; they will not reach it.
void ymSceneCancelLoads(ymScene_t *scene);
// Frees the grid and tracts and releases the terrain.
void ymSceneFreeTerrainRecord(ymScene_t *scene);
const Y3DTLVERTEX *ymSceneOverlayPoly(void);
// Runs fn with the actor moved by -p (camera-relative), then puts its matrices and box back.
void ymSceneWithActorAt(ygObject_t *actor, const float *p, void (*fn)(ygObject_t *, void *), void *arg);
// Closed boxes overlap (touching counts); the second box is moved by -off.
inline bool ymSceneBoxesOverlap(const float *aMin, const float *aMax, const float *bMin, const float *bMax,
                                const float *off)
{
    for (int i = 0; i < 3; i++)
        if (aMax[i] < bMin[i] - off[i] || aMin[i] > bMax[i] - off[i])
            return false;
    return true;
}
