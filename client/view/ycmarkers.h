// Marker models for the user's benefit: the target marker ("blanktarget.y3c"), set down where a
// movement toward a place derived from a page's URL ends and carrying that URL, and the search
// markers ("marker.y3c"), one per place a keyword search returned, labelled with the search text.
//
// Call pattern: the scene manager calls ycTargetInitialize (world scene) and ycTargetDestroy with
// the world scene and ycMarkersToGround after each tract load; the page viewer binding derives a
// fallback place with ycTargetSetFallback; the movements call ycTargetPlace when they end. Markers
// are actors of the scene they were added to and persistent there. Main thread only.
#pragma once
#include <cstdint>

#include "runtime/ylist.h"
#include "world/ygobject.h"
#include "world/ymlocid.h"

// Markers stand on the ground of the scene manager's current scene (terrain and actors searched
// down from 1e38); the target's fallback place is clamped to the world scene (scene 0).

void ycTargetInitialize(ygObject_t *scene);
void ycTargetDestroy(void);
// The hash place of a non-empty URL, clamped to the world; the marker takes the URL.
void ycTargetSetFallback(const char *url, float *x, float *y);
void ycTargetPlace(float x, float y);
ygObject_t *ycTargetMarker(void);

// Replaces the search markers with one per location id; the count placed.
int ycShowMarkers(int count, const ymLocationId_t *ids, const char *text);
void ycClearMarkers(void);
void ycMarkersToGround(void);
// Every actor of the list whose z is within 1e-5 of 0 goes to the ground at its x, y.
void ycActorsToGround(listCell_t *actors);
listCell_t *ycSearchMarkers(void);
