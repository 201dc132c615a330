// Particle-system actors (type 2): each runs its own copy of the engine particle system of its
// particle-system file, whose emitters and attractors it keeps placed in world space from the file's
// system (which stays untouched).
#pragma once
#include <cstdint>

#include "engine/content/y3dparticle.h"
#include "world/ymactor.h"

typedef struct {
    int32_t enabled;              // last value given to ymActorPSYSSetEnabled
    Y3DPARTICLESYSTEM *system;    // the actor's own copy, or null without base
} ymActorPSYS_t;

// Fills row 2 of the table.
void ymActorPSYSSetOps(ymActorTypeOps_t *ops);
ymActorPSYS_t *ymActorPSYSNew(ygObject_t *base);
// The copy emits only for a nonzero value.
void ymActorPSYSSetEnabled(ygObject_t *actor, int32_t value);
