// Collision and picking tests of one solid actor against the collision mesh of its geometry:
// pushing an upright ellipsoid out of the mesh, and the nearest point where a ray meets it. Only
// solids with the collide flag and a collision mesh take part. The scene's walks call these.
#pragma once
#include <cstdint>

#include "engine/y3dmesh.h"
#include "world/ygobject.h"

typedef struct {
    float boxMin[3], boxMax[3];   // the ellipsoid's box at this step
    float centre[3];
    float heightRatio;            // half height / half width
    float widthRatio;             // half width / half height
    float halfHeight;
    float halfWidth;
    float halfWidthSq;
} ymMoveBox_t;

typedef struct {
    float start[3];
    float dir[3];                 // unit length
    float best;                   // 65536 at the start; lowered by every nearer hit
    Y3DMESHTRI *hitTriangle;      // null until something is hit
    ygObject_t *hitActor;
    float boxMin[3], boxMax[3];   // the segment's box
} ymPickRay_t;

#define YM_PICK_FAR 65536.0f
#define YM_PICK_NEAR 0.5f   // hits closer to the ray's start than this are ignored

// 1 when the ellipsoid touched the actor and was pushed out (its centre and box rewritten). With
// fire set, the actor's COLLISION events act on every push.
int ymActorCollideEllipsoid(ymMoveBox_t *box, ygObject_t *actor, int fire);
// Records the hit when the ray meets the actor nearer than its best distance. Alpha-tested faces
// let the ray through where the texel is clear.
void ymActorPickRay(ymPickRay_t *ray, ygObject_t *actor);
