// The one pool of particles that every particle system of the rendering context draws from.
#pragma once
#include <cstdint>

#include "engine/y3dpalette.h"
#include "engine/y3dtexture.h"
#include "runtime/y3dpool.h"

typedef struct Y3DPARTICLE_s {
    float pos[3];
    float vel[3];          // units per second
    float dampening;
    float colour[4];
    int32_t fade;
    int32_t autoSize;
    float age;             // seconds since emission
    float life;            // dies at 0 or less
    float invLife;         // 1 / initial life, or 0
    float decay;           // life lost per second
    float size;            // half-size
    float growth;          // per second
    float prevPos[3];
    float prevColour[4];
    float boxMin[3], boxMax[3];
    int32_t shape;
    int32_t cellFlags;
    int32_t cell;
    float cellTime;
    float frameRate;
    Y3DTEXTURE *texture;
    int32_t paletteMode;
    Y3DPALETTE *palette;
    int32_t paletteStart, paletteEnd;
    float paletteTime;
    int32_t paletteCount;  // entries in the range
    float paletteRate;
    struct Y3DPARTICLE_s *next;   // next of the emitter's live list
} Y3DPARTICLE;

enum { Y3D_PARTICLE_BLOCK = 1024 };

// Creates the pool unless it exists.
void Y3D_ParticlePoolCreate(void);
// Destroys the pool with all its blocks; every system must be freed before.
void Y3D_ParticlePoolFree(void);
// The pool, or null while there is none.
Y3DPOOL *Y3D_ParticlePool(void);
