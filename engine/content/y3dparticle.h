// Particle systems: emitters that give off particles from the shared pool, attractors that push,
// bounce or kill them, and the per-frame step that moves, ages, recolours and boxes them. Times
// are seconds, distances world units, colours floats 0 to 1.
#pragma once
#include <cstdint>

#include "engine/content/y3dparticlepool.h"
#include "engine/y3dpalette.h"
#include "engine/y3dtexture.h"
#include "engine/ygmath.h"
#include "runtime/y3dlist.h"

// Emission modes.
enum { Y3D_EMIT_BURST = 0, Y3D_EMIT_CYCLE = 1, Y3D_EMIT_CONSTANT = 2, Y3D_EMIT_STREAM = 3 };
// Where new particles start, relative to the emitter position.
enum {
    Y3D_EMITSHAPE_POINT = 0,
    Y3D_EMITSHAPE_LINE = 1,
    Y3D_EMITSHAPE_PLANE = 2,
    Y3D_EMITSHAPE_SPHERE = 3,
    Y3D_EMITSHAPE_TUBE = 4,
    Y3D_EMITSHAPE_SPINNER = 5
};
// How particles are drawn and boxed.
enum { Y3D_PSHAPE_POINT = 0, Y3D_PSHAPE_LINE = 1, Y3D_PSHAPE_PANEL = 3 };
// Image-cell flags: grid code 0 (whole texture), 1 2x2, 2 4x4, 3 8x8, 4 16x16 in bits 0-3;
// the movie bit plays the cells at the frame rate.
enum { Y3D_CELLS_GRID = 15, Y3D_CELLS_MOVIE = 16, Y3D_CELLS_MAX_GRID = 4 };
enum {
    Y3D_PALMODE_OFF = 0,
    Y3D_PALMODE_GENRANDOM = 1,
    Y3D_PALMODE_GENCYCLE = 2,
    Y3D_PALMODE_CYCLE = 3,
    Y3D_PALMODE_INVCYCLE = 4,
    Y3D_PALMODE_LINEAR = 5,
    Y3D_PALMODE_INVLINEAR = 6
};
enum { Y3D_PALPHA_DIFFUSE = 0, Y3D_PALPHA_TEXTURE = 1, Y3D_PALPHA_MODULATE = 2, Y3D_PALPHA_ADD = 3 };
enum {
    Y3D_PBLEND_BLEND = 0,
    Y3D_PBLEND_ALPHAADD = 1,
    Y3D_PBLEND_ADD = 2,
    Y3D_PBLEND_DECAL = 3,
    Y3D_PBLEND_MODULATE = 4
};
enum {
    Y3D_ATTRACT_FORCE = 0,
    Y3D_ATTRACT_PLANE = 1,
    Y3D_ATTRACT_SPHERE = 2,
    Y3D_ATTRACT_BOUNCER = 3,
    Y3D_ATTRACT_KILLER = 4
};

typedef struct Y3DEMITTER_s {
    int32_t enabled;          // 0: emits nothing; its particles still live out
    int32_t mode;             // Y3D_EMIT_*
    int32_t emitShape;        // Y3D_EMITSHAPE_*
    float params[3];          // shape parameters a, b, c
    int32_t liveCount;
    int32_t maxParticles;     // emission stops while the live count is at this value
    float elapsed;            // seconds since creation or the last kill (drives the spinner)
    float rateAccum;          // time gathered towards the next emission
    float rate;               // seconds between emissions; a fired burst sets -1
    float pos[3];
    float vel[3];             // initial velocity of new particles
    float variance;           // 0..1: share of the initial velocity that is random
    float speed;              // length of the velocity
    float dampening;          // velocity factor per step
    float life;
    int32_t randomLife;
    float decay;              // life lost per second
    int32_t randomDecay;
    float colour[4];
    int32_t fade;
    int32_t autoSize;         // size in world units (else screen pixels)
    float size;               // half-size
    float growth;             // per second
    Y3DPARTICLE *particles;   // live list, newest first
    float boxMin[3], boxMax[3];
    int32_t shape;            // Y3D_PSHAPE_*
    int32_t cellFlags;        // Y3D_CELLS_*
    int32_t startImage;
    float startImageTime;
    float frameRate;          // cells per second with the movie bit
    Y3DTEXTURE *texture;      // not owned
    int32_t randomImage;
    int32_t paletteMode;      // Y3D_PALMODE_*, 0 without a palette
    Y3DPALETTE *palette;      // not owned
    int32_t paletteStart, paletteEnd;
    int32_t paletteCursor;    // last entry a generating cycle handed out
    int32_t paletteCount;     // entries in the range, for the modes that use it
    float paletteRate;        // entries per second for the cycles
    int32_t alphaMode;        // Y3D_PALPHA_*
    int32_t blendMode;        // Y3D_PBLEND_*
    int32_t transform;        // shape offsets turned by the matrix
    Y3DMATRIX matrix;
} Y3DEMITTER;

typedef struct Y3DATTRACTOR_s {
    int32_t enabled;
    int32_t kind;             // Y3D_ATTRACT_*
    float params[3];          // kept, used by no kind
    float pos[3];             // sphere centre or a point of the plane
    float dir[3];             // force per second, or the unit plane normal
    float planeOffset;        // -(normal . position)
    float planeDist;          // normal . position
    float strength;
    float range;
} Y3DATTRACTOR;

typedef struct Y3DPARTICLESYSTEM_s {
    int32_t enabled;          // while 0 nothing emits, but live particles move, age and die
    Y3DLIST *emitters;        // Y3DEMITTER, unnamed, in order of addition
    Y3DLIST *attractors;      // Y3DATTRACTOR
    float boxMin[3], boxMax[3];
} Y3DPARTICLESYSTEM;

// Systems. Null records are ignored; creation gives null while there is no particle pool.
Y3DPARTICLESYSTEM *Y3D_ParticleSystemCreate(void);
// A running instance: the enabled flag, copies of every emitter (without particles) and of
// every attractor, in order; the box starts cleared.
Y3DPARTICLESYSTEM *Y3D_ParticleSystemCopy(const Y3DPARTICLESYSTEM *system);
// Frees the emitters (their particles back to the pool), the attractors and the system.
void Y3D_ParticleSystemFree(Y3DPARTICLESYSTEM *system);
void Y3D_ParticleSystemAddEmitter(Y3DPARTICLESYSTEM *system, Y3DEMITTER *emitter);
// Removes every entry of the emitter; the caller frees it.
void Y3D_ParticleSystemRemoveEmitter(Y3DPARTICLESYSTEM *system, Y3DEMITTER *emitter);
void Y3D_ParticleSystemAddAttractor(Y3DPARTICLESYSTEM *system, Y3DATTRACTOR *attractor);
void Y3D_ParticleSystemRemoveAttractor(Y3DPARTICLESYSTEM *system, Y3DATTRACTOR *attractor);
// Steps every emitter by dt seconds; the system box becomes the union of the emitter boxes
// (inverted, +1e38 .. -1e38, while no particle lives).
void Y3D_ParticleSystemUpdate(Y3DPARTICLESYSTEM *system, float dt);

// Emitters. Absent vectors are zero, an absent matrix the identity; the palette mode holds only
// with a palette and the transform only with a matrix. Null when memory runs out or when a
// palette in use has a range outside 0..255, an end below its start or a rate that is not a
// finite number.
Y3DEMITTER *Y3D_EmitterCreate(int enabled, int mode, int emitShape, const float *params, int maxParticles,
                              const float *position, const float *velocity, float variance, float dampening,
                              float life, float decay, float size, float growth, float rate, int shape, float r,
                              float g, float b, float a, int fade, int autoSize, int randomLife, int randomDecay,
                              int randomImage, int paletteMode, Y3DPALETTE *palette, int paletteStart,
                              int paletteEnd, float paletteRate, int alphaMode, int blendMode, int transform,
                              const float *matrix);
// Image cells of a panel emitter: flags (grid code and movie bit), start image, frame rate and
// texture. 1 when set; 0 and nothing changed for a grid code above 4, a start image outside the
// grid, or a frame rate that is negative or not a finite number.
int Y3D_EmitterSetImage(Y3DEMITTER *emitter, int cellFlags, int startImage, float frameRate, Y3DTEXTURE *texture);
// Every setting copied; no particles, counters and box cleared.
Y3DEMITTER *Y3D_EmitterCopy(const Y3DEMITTER *emitter);
// Live particles back to the pool; live count, elapsed time and accumulator 0. Settings stay.
void Y3D_EmitterKill(Y3DEMITTER *emitter);
void Y3D_EmitterFree(Y3DEMITTER *emitter);
// Steps the live particles (dropping the dead), then emits by mode while both enabled flags
// are set, and rebuilds the emitter box.
void Y3D_EmitterUpdate(Y3DEMITTER *emitter, const Y3DLIST *attractors, float dt, int systemEnabled);
// One particle from the pool, placed and initialised but not linked; null without a pool or
// memory.
Y3DPARTICLE *Y3D_EmitterSpawn(Y3DEMITTER *emitter);

// Attractors. Absent vectors keep (0, 0, 0) and direction (0, 0, 1); plane kinds normalise the
// direction and store the plane distance.
Y3DATTRACTOR *Y3D_AttractorCreate(int enabled, int kind, const float *params, const float *position,
                                  const float *direction, float strength, float range);
Y3DATTRACTOR *Y3D_AttractorCopy(const Y3DATTRACTOR *attractor);
void Y3D_AttractorFree(Y3DATTRACTOR *attractor);
// Pushes, bounces or kills the particle; nonzero when it kills.
int Y3D_AttractorApply(const Y3DATTRACTOR *attractor, Y3DPARTICLE *particle, float dt);

// One step of one particle: 1 while it lives, 0 when it died.
int Y3D_ParticleUpdate(Y3DPARTICLE *particle, const Y3DLIST *attractors, float dt);

// Cells of a grid code (1, 4, 16, 64, 256), 0 for a code without a grid.
int Y3D_ParticleCellCount(int cellFlags);

// For tests: the source of the random draws (0..32767); null restores the project generator.
void Y3D_ParticleSetRandom(int (*source)(void));
