// Particle simulation: systems of emitters and attractors, emission by mode and shape, the
// per-particle step and the boxes that drawing culls with.
#include "engine/content/y3dparticle.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/yrand.h"

// Runs the particle simulation on a system's two lists, emitters and attractors. Each system
// update steps its emitters. An emitter first steps its listed particles, returning the dead to
// the shared pool, and then spawns new ones by its mode and gives each a first step in the same
// update. Particles carry copies of their emitter's settings, so a particle step needs only the
// particle, the attractor list and the time step. Boxes are rebuilt on the way up, from particle
// to emitter to system. Random draws go through this one replaceable source, shared by all
// emitters.
static int (*s_random)(void) = yrRand;

void Y3D_ParticleSetRandom(int (*source)(void))
{
    s_random = source ? source : yrRand;
}

// A draw as a float 0..1, and as an angle 0..2 pi.
static float s_unit(void)
{
    // The scale is 1/32767, so both ends are reached: a draw of 0 gives 0 and 32767 gives about 1.
    // A source with a wider range would push offsets and lives past their settings.
    return (float)s_random() * 3.051851e-5f;
}
static float s_angle(void)
{
    return (float)s_random() * 0.00019175345f;
}

// Truncation toward zero that stays defined for values no int holds (NaN gives 0).
static int s_trunc(float f)
{
    // NaN is the one value that differs from itself. The two limits below matter because
    // converting a float outside the int range is undefined in C++; 2147483520 is the largest
    // float below 2^31.
    if (!(f == f))
        return 0;
    if (f >= 2147483520.0f)
        return INT_MAX;
    if (f <= -2147483648.0f)
        return INT_MIN;
    return (int)f;
}

// t brought into 0 .. n by whole turns; a cycle run backwards by a negative rate wraps too.
static float s_wrap(float t, float n)
{
    // A cycle length of 0 or less, or a time that has become infinite or NaN, restarts the cycle
    // at 0.
    if (!(n > 0.0f) || !std::isfinite(t))
        return 0.0f;
    // One subtraction covers the usual small step, and fmod is needed only after a long one. With
    // n = 4, 5.5 becomes 1.5 at once, while 9.5 is still 5.5 after the subtraction and fmod makes
    // it 1.5.
    if (t >= n) {
        t -= n;
        if (t >= n)
            t = std::fmod(t, n);
    }
    if (t < 0.0f) {
        t = std::fmod(t, n);
        if (t < 0.0f)
            t += n;
        // A tiny negative t plus n can round up to exactly n, which would be one entry past the
        // end, so it becomes 0. An ordinary case is t = -1 with n = 4, giving 3.
        if (t >= n)
            t = 0.0f;
    }
    return t;
}

int Y3D_ParticleCellCount(int cellFlags)
{
    // The grid code is the power of two of one side, so code 2 gives 1 << 4 = 16 cells. The count
    // is a power of two for every valid code, and the random image choice in Y3D_EmitterSpawn
    // relies on that for its mask.
    int grid = cellFlags & Y3D_CELLS_GRID;
    return grid <= Y3D_CELLS_MAX_GRID ? 1 << (2 * grid) : 0;
}

// Minimum above maximum marks an empty box: the first widening replaces both ends, and widening
// another box by an empty one changes nothing.
static void s_boxInvert(float *mn, float *mx)
{
    for (int i = 0; i < 3; i++) {
        mn[i] = 1e38f;
        mx[i] = -1e38f;
    }
}

static void s_boxWiden(float *mn, float *mx, const float *addMin, const float *addMax)
{
    for (int i = 0; i < 3; i++) {
        if (addMin[i] < mn[i])
            mn[i] = addMin[i];
        if (addMax[i] > mx[i])
            mx[i] = addMax[i];
    }
}

static void s_paletteColour(const Y3DPALETTE *palette, int index, float *out)
{
    if (!palette)
        return;
    // The index is clamped to the 256 entries. Without a palette the output keeps the colour it
    // already had.
    if (index < 0)
        index = 0;
    if (index > 255)
        index = 255;
    memcpy(out, palette->colour[index], 4 * sizeof(float));
}

/* ---- systems ---- */

Y3DPARTICLESYSTEM *Y3D_ParticleSystemCreate(void)
{
    if (!Y3D_ParticlePool())
        return nullptr;
    Y3DPARTICLESYSTEM *s = (Y3DPARTICLESYSTEM *)calloc(1, sizeof *s);
    if (!s)
        return nullptr;
    s->enabled = 1;
    s->emitters = Y3D_ListCreate();
    s->attractors = Y3D_ListCreate();
    // The record was zeroed, so whichever list failed is null and Y3D_ParticleSystemFree can clean
    // up the half-built system.
    if (!s->emitters || !s->attractors) {
        Y3D_ParticleSystemFree(s);
        return nullptr;
    }
    return s;
}

Y3DPARTICLESYSTEM *Y3D_ParticleSystemCopy(const Y3DPARTICLESYSTEM *system)
{
    if (!system)
        return nullptr;
    Y3DPARTICLESYSTEM *copy = Y3D_ParticleSystemCreate();
    if (!copy)
        return nullptr;
    copy->enabled = system->enabled;
    for (Y3DLISTNODE *n = system->emitters ? system->emitters->first : nullptr; n; n = n->next) {
        Y3DEMITTER *e = Y3D_EmitterCopy((const Y3DEMITTER *)n->data);
        // A copy that could not be appended belongs to no list yet, so it is freed here by itself;
        // freeing the system then takes care of those already appended. A null entry in the source
        // list also makes the whole copy fail.
        if (!e || !Y3D_ListAppend(copy->emitters, nullptr, 0, e)) {
            Y3D_EmitterFree(e);
            Y3D_ParticleSystemFree(copy);
            return nullptr;
        }
    }
    for (Y3DLISTNODE *n = system->attractors ? system->attractors->first : nullptr; n; n = n->next) {
        Y3DATTRACTOR *a = Y3D_AttractorCopy((const Y3DATTRACTOR *)n->data);
        if (!a || !Y3D_ListAppend(copy->attractors, nullptr, 0, a)) {
            Y3D_AttractorFree(a);
            Y3D_ParticleSystemFree(copy);
            return nullptr;
        }
    }
    return copy;
}

void Y3D_ParticleSystemFree(Y3DPARTICLESYSTEM *system)
{
    if (!system)
        return;
    if (system->emitters) {
        // The system owns what its lists point to, so the entries are freed before the list that
        // leads to them.
        for (Y3DLISTNODE *n = system->emitters->first; n; n = n->next)
            Y3D_EmitterFree((Y3DEMITTER *)n->data);
        Y3D_ListFree(system->emitters);
    }
    if (system->attractors) {
        for (Y3DLISTNODE *n = system->attractors->first; n; n = n->next)
            Y3D_AttractorFree((Y3DATTRACTOR *)n->data);
        Y3D_ListFree(system->attractors);
    }
    free(system);
}

// Ownership passes to the system. An emitter should be listed once and in one system only, because
// freeing a system frees every entry it finds.
void Y3D_ParticleSystemAddEmitter(Y3DPARTICLESYSTEM *system, Y3DEMITTER *emitter)
{
    if (system && emitter)
        Y3D_ListAppend(system->emitters, nullptr, 0, emitter);
}

void Y3D_ParticleSystemRemoveEmitter(Y3DPARTICLESYSTEM *system, Y3DEMITTER *emitter)
{
    if (system && emitter)
        Y3D_ListRemoveData(system->emitters, emitter);
}

void Y3D_ParticleSystemAddAttractor(Y3DPARTICLESYSTEM *system, Y3DATTRACTOR *attractor)
{
    if (system && attractor)
        Y3D_ListAppend(system->attractors, nullptr, 0, attractor);
}

void Y3D_ParticleSystemRemoveAttractor(Y3DPARTICLESYSTEM *system, Y3DATTRACTOR *attractor)
{
    if (system && attractor)
        Y3D_ListRemoveData(system->attractors, attractor);
}

void Y3D_ParticleSystemUpdate(Y3DPARTICLESYSTEM *system, float dt)
{
    if (!system)
        return;
    s_boxInvert(system->boxMin, system->boxMax);
    // The system's enabled flag is handed down instead of being tested here, so a disabled system
    // still moves and ages its particles. An emitter with no live particles brings an inverted
    // box, which leaves the union as it was.
    for (Y3DLISTNODE *n = system->emitters ? system->emitters->first : nullptr; n; n = n->next) {
        Y3DEMITTER *e = (Y3DEMITTER *)n->data;
        if (!e)
            continue;
        Y3D_EmitterUpdate(e, system->attractors, dt, system->enabled);
        s_boxWiden(system->boxMin, system->boxMax, e->boxMin, e->boxMax);
    }
}

/* ---- emitters ---- */

Y3DEMITTER *Y3D_EmitterCreate(int enabled, int mode, int emitShape, const float *params, int maxParticles,
                              const float *position, const float *velocity, float variance, float dampening,
                              float life, float decay, float size, float growth, float rate, int shape, float r,
                              float g, float b, float a, int fade, int autoSize, int randomLife, int randomDecay,
                              int randomImage, int paletteMode, Y3DPALETTE *palette, int paletteStart,
                              int paletteEnd, float paletteRate, int alphaMode, int blendMode, int transform,
                              const float *matrix)
{
    // The mode is switched off before the range check, so meaningless palette numbers are accepted
    // when there is no palette.
    if (!palette)
        paletteMode = Y3D_PALMODE_OFF;
    // A range that leaves the palette, or runs backwards, would index outside the 256 entries
    // or never leave the cycle's wrap; such settings are refused rather than guessed at.
    if (paletteMode != Y3D_PALMODE_OFF &&
        (paletteStart < 0 || paletteEnd > 255 || paletteEnd < paletteStart || !std::isfinite(paletteRate)))
        return nullptr;
    Y3DEMITTER *e = (Y3DEMITTER *)calloc(1, sizeof *e);
    if (!e)
        return nullptr;
    e->enabled = enabled;
    e->mode = mode;
    e->emitShape = emitShape;
    for (int i = 0; i < 3; i++) {
        e->params[i] = params ? params[i] : 0.0f;
        e->pos[i] = position ? position[i] : 0.0f;
        e->vel[i] = velocity ? velocity[i] : 0.0f;
    }
    e->maxParticles = maxParticles;
    e->variance = variance;
    // Kept for the random part of the spawn velocity. Code that changes vel later must refresh
    // speed too, or the spread keeps its old size.
    e->speed = ygVec3Length(e->vel);
    e->dampening = dampening;
    e->life = life;
    e->decay = decay;
    e->size = size;
    e->growth = growth;
    e->rate = rate;
    e->shape = shape;
    e->colour[0] = r;
    e->colour[1] = g;
    e->colour[2] = b;
    e->colour[3] = a;
    e->fade = fade;
    e->autoSize = autoSize;
    e->randomLife = randomLife;
    e->randomDecay = randomDecay;
    e->randomImage = randomImage;
    e->paletteMode = paletteMode;
    e->palette = palette;
    e->paletteStart = paletteStart;
    e->paletteEnd = paletteEnd;
    // The generating cycle hands out cursor + 1 and starts from 0: with a start above 0 the first
    // particles take the entries 1, 2, ... below the range until the end is first passed.
    e->paletteCursor = 0;
    // Both ends belong to the range, so 10..13 counts 4 entries. The generating cycle is left out
    // because it walks a cursor and needs no count.
    if (paletteMode == Y3D_PALMODE_GENRANDOM ||
        (paletteMode >= Y3D_PALMODE_CYCLE && paletteMode <= Y3D_PALMODE_INVLINEAR))
        e->paletteCount = paletteEnd - paletteStart + 1;
    e->paletteRate = paletteRate;
    e->alphaMode = alphaMode;
    e->blendMode = blendMode;
    e->transform = matrix ? transform : 0;
    memcpy(e->matrix, matrix ? matrix : Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    return e;
}

int Y3D_EmitterSetImage(Y3DEMITTER *emitter, int cellFlags, int startImage, float frameRate, Y3DTEXTURE *texture)
{
    if (!emitter)
        return 0;
    int cells = Y3D_ParticleCellCount(cellFlags);
    // Everything is checked before the first store, so a refused call leaves the emitter as it
    // was. A 2x2 grid, for example, takes start images 0..3.
    if (!cells || startImage < 0 || startImage >= cells || !std::isfinite(frameRate) || frameRate < 0.0f)
        return 0;
    emitter->cellFlags = cellFlags;
    emitter->startImage = startImage;
    emitter->startImageTime = (float)startImage;
    emitter->frameRate = frameRate;
    emitter->texture = texture;
    return 1;
}

Y3DEMITTER *Y3D_EmitterCopy(const Y3DEMITTER *emitter)
{
    if (!emitter)
        return nullptr;
    Y3DEMITTER *e = (Y3DEMITTER *)malloc(sizeof *e);
    if (!e)
        return nullptr;
    *e = *emitter;
    // The structure copy also took the list head, and two emitters holding the same particles
    // would both return them to the pool. Texture and palette remain shared pointers. The palette
    // cursor and the rate carry over, so the copy of a fired burst keeps its rate of -1.
    e->liveCount = 0;
    e->elapsed = 0.0f;
    e->rateAccum = 0.0f;
    e->particles = nullptr;
    memset(e->boxMin, 0, sizeof e->boxMin);
    memset(e->boxMax, 0, sizeof e->boxMax);
    return e;
}

void Y3D_EmitterKill(Y3DEMITTER *emitter)
{
    if (!emitter)
        return;
    Y3DPOOL *pool = Y3D_ParticlePool();
    for (Y3DPARTICLE *p = emitter->particles; p;) {
        // The link is read before the particle goes back, since the pool may reuse the element's
        // memory.
        Y3DPARTICLE *next = p->next;
        if (pool)
            Y3D_PoolFree(pool, p);
        p = next;
    }
    emitter->particles = nullptr;
    emitter->liveCount = 0;
    emitter->elapsed = 0.0f;
    emitter->rateAccum = 0.0f;
}

void Y3D_EmitterFree(Y3DEMITTER *emitter)
{
    if (!emitter)
        return;
    Y3D_EmitterKill(emitter);
    free(emitter);
}

Y3DPARTICLE *Y3D_EmitterSpawn(Y3DEMITTER *e)
{
    Y3DPOOL *pool = Y3D_ParticlePool();
    if (!e || !pool)
        return nullptr;
    // The particle is taken from the pool but put in no list, so the caller must link it, as
    // s_emit does, or return it to the pool.
    Y3DPARTICLE *p = (Y3DPARTICLE *)Y3D_PoolAlloc(pool);
    if (!p)
        return nullptr;
    // Pool elements come back with their last owner's values; start from a clean record.
    memset(p, 0, sizeof *p);

    const float a = e->params[0], b = e->params[1], c = e->params[2];
    float off[3] = {0.0f, 0.0f, 0.0f};
    switch (e->emitShape) {
    // One draw scales all three parameters, which keeps the point on the segment from the emitter
    // position to position + (a, b, c). With parameters (2, 0, 4) a draw of 0.5 gives (1, 0, 2).
    case Y3D_EMITSHAPE_LINE: {
        float u = s_unit();
        off[0] = u * a;
        off[1] = u * b;
        off[2] = u * c;
        break;
    }
    // Independent draws fill a box centred on the emitter with full side lengths a, b and c; a
    // side of 0 flattens it to a plane.
    case Y3D_EMITSHAPE_PLANE: {
        float u1 = s_unit(), u2 = s_unit(), u3 = s_unit();
        off[0] = (u1 - 0.5f) * a;
        off[1] = (u2 - 0.5f) * b;
        off[2] = (u3 - 0.5f) * c;
        break;
    }
    // Two full-circle angles place the point on the surface of an ellipsoid with half-axes a, b
    // and c. The spread is even in angle, not in area.
    case Y3D_EMITSHAPE_SPHERE: {
        float el = s_angle(), h = s_angle();
        off[0] = std::cos(h) * a * std::cos(el);
        off[1] = std::sin(h) * b * std::cos(el);
        off[2] = std::sin(el) * c;
        break;
    }
    // The radius lies between a and b and the height between 0 and c. With a = 1 and b = 3, a draw
    // of 0.5 gives radius 2.
    case Y3D_EMITSHAPE_TUBE: {
        float h = s_angle();
        float radius = a + (b - a) * s_unit();
        float height = s_unit();
        off[0] = std::cos(h) * radius;
        off[1] = std::sin(h) * radius;
        off[2] = height * c;
        break;
    }
    // No draw is made: c is turns per second and the angle follows the emitter's clock. With c =
    // 0.5 after 0.5 seconds the angle is a quarter turn, so the offset is (0, b, 0). Particles
    // spawned in the same update share one angle.
    case Y3D_EMITSHAPE_SPINNER: {
        float h = e->elapsed * c * 6.2831855f;
        off[0] = std::cos(h) * a;
        off[1] = std::sin(h) * b;
        break;
    }
    default:
        break;
    }
    for (int i = 0; i < 3; i++) {
        float o = off[i];
        // Each row reads the unturned offset, so the result goes to o and not back into off. The
        // matrix's fourth column is not used, and the starting velocity is not turned.
        if (e->transform)
            o = e->matrix[i * 4] * off[0] + e->matrix[i * 4 + 1] * off[1] + e->matrix[i * 4 + 2] * off[2];
        p->pos[i] = e->pos[i] + o;
        p->prevPos[i] = p->pos[i];
        p->boxMin[i] = p->boxMax[i] = p->pos[i];
    }

    // All five numbers are drawn whether or not the flags use them, so switching random life or
    // decay does not shift the later draws of a repeatable source.
    float u[5];
    for (float &x : u)
        x = s_unit();
    p->life = e->randomLife ? u[0] * e->life : e->life;
    p->invLife = p->life != 0.0f ? 1.0f / p->life : 0.0f;
    // Random decay runs from half the setting to the full setting, whereas random life above runs
    // from 0 to the full setting.
    p->decay = e->randomDecay ? (u[1] + 1.0f) * 0.5f * e->decay : e->decay;
    for (int i = 0; i < 3; i++)
        p->vel[i] = (1.0f - e->variance) * e->vel[i] + (u[i + 2] - 0.5f) * 2.0f * e->variance * e->speed;

    p->dampening = e->dampening;
    p->fade = e->fade;
    p->autoSize = e->autoSize;
    p->size = e->size;
    p->growth = e->growth;
    p->shape = e->shape;
    p->cellFlags = e->cellFlags;
    p->cell = e->startImage;
    p->cellTime = e->startImageTime;
    p->frameRate = e->frameRate;
    p->texture = e->texture;
    p->paletteMode = e->paletteMode;
    p->palette = e->palette;
    p->paletteStart = e->paletteStart;
    p->paletteEnd = e->paletteEnd;
    p->paletteCount = e->paletteCount;
    p->paletteRate = e->paletteRate;

    memcpy(p->colour, e->colour, sizeof p->colour);
    switch (e->palette ? e->paletteMode : Y3D_PALMODE_OFF) {
    // The remainder picks an entry inside the range: for 10..13 a draw of 7 gives 7 % 4 + 10 = 13.
    // In both generating modes the particle keeps this colour for life, as Y3D_ParticleUpdate
    // recolours only from the cycle mode upwards.
    case Y3D_PALMODE_GENRANDOM: {
        int r = s_random();
        if (e->paletteCount > 0)
            s_paletteColour(e->palette, r % e->paletteCount + e->paletteStart, p->colour);
        break;
    }
    case Y3D_PALMODE_GENCYCLE: {
        // The range lies inside 0..255 (checked at creation), so every entry handed out does too.
        int next = e->paletteCursor + 1;
        if (next > e->paletteEnd || next < 0)
            next = e->paletteStart;
        e->paletteCursor = next;
        s_paletteColour(e->palette, next, p->colour);
        break;
    }
    case Y3D_PALMODE_CYCLE:
    case Y3D_PALMODE_LINEAR:
        s_paletteColour(e->palette, e->paletteStart, p->colour);
        break;
    case Y3D_PALMODE_INVCYCLE:
    case Y3D_PALMODE_INVLINEAR:
        s_paletteColour(e->palette, e->paletteEnd, p->colour);
        break;
    default:
        break;
    }
    memcpy(p->prevColour, p->colour, sizeof p->colour);

    if (e->randomImage) {
        int r = s_random();
        int cells = Y3D_ParticleCellCount(e->cellFlags);
        if (cells) {
            // The higher bits of the draw choose the cell: 5000 >> 8 is 19, and 19 & 15 is cell 3
            // of a 4x4 grid. cellTime is set to match so that a movie plays on from the chosen
            // cell.
            p->cell = (r >> 8) & (cells - 1);
            p->cellTime = (float)p->cell;
        }
    }
    return p;
}

// Spawns, links and steps one particle; 0 when the pool has none to give.
static int s_emit(Y3DEMITTER *e, const Y3DLIST *attractors, float step)
{
    Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
    if (!p)
        return 0;
    p->next = e->particles;
    e->particles = p;
    // Counted before its first step, so a particle that dies at once still fills a place. That
    // lets the filling loops end even when the particles have no life.
    e->liveCount++;
    // A particle that dies in this first step stays listed until the next update, but adds
    // nothing to the box.
    if (Y3D_ParticleUpdate(p, attractors, step))
        s_boxWiden(e->boxMin, e->boxMax, p->boxMin, p->boxMax);
    return 1;
}

void Y3D_EmitterUpdate(Y3DEMITTER *e, const Y3DLIST *attractors, float dt, int systemEnabled)
{
    if (!e)
        return;
    s_boxInvert(e->boxMin, e->boxMax);
    Y3DPOOL *pool = Y3D_ParticlePool();
    // link points at the pointer that leads to the current particle, so unlinking the head and
    // unlinking a later one are the same store. Old particles are stepped before emission, which
    // keeps new ones from being stepped twice in an update.
    for (Y3DPARTICLE **link = &e->particles; *link;) {
        Y3DPARTICLE *p = *link;
        if (Y3D_ParticleUpdate(p, attractors, dt)) {
            s_boxWiden(e->boxMin, e->boxMax, p->boxMin, p->boxMax);
            link = &p->next;
        } else {
            *link = p->next;
            if (pool)
                Y3D_PoolFree(pool, p);
            e->liveCount--;
        }
    }
    e->elapsed += dt;
    if (!systemEnabled || !e->enabled)
        return;
    // Emission stops at the maximum; a maximum of 0 or below emits nothing.
    switch (e->mode) {
    case Y3D_EMIT_BURST:
    case Y3D_EMIT_CYCLE:
        e->rateAccum += dt;
        // The accumulator restarts from 0 and the excess is dropped: with a rate of 0.5 and steps
        // of 0.3 it fires every 0.6 seconds.
        if (e->rateAccum >= e->rate) {
            e->rateAccum = 0.0f;
            while (e->liveCount < e->maxParticles && s_emit(e, attractors, dt)) {
            }
            // After its first firing a burst refills on every update.
            if (e->mode == Y3D_EMIT_BURST)
                e->rate = -1.0f;
        }
        break;
    case Y3D_EMIT_CONSTANT:
        while (e->liveCount < e->maxParticles && s_emit(e, attractors, dt)) {
        }
        break;
    case Y3D_EMIT_STREAM:
        // Time gathered while full is spent as soon as particles die; each particle is stepped
        // by what is left after its due time.
        e->rateAccum += dt;
        // With a rate of 0.1 and 0.25 gathered, two particles are emitted, stepped by 0.15 and
        // 0.05, and 0.05 stays for the next update. At a rate of 0 only the maximum or an empty
        // pool ends the loop.
        while (e->liveCount < e->maxParticles && e->rateAccum >= e->rate) {
            e->rateAccum -= e->rate;
            if (!s_emit(e, attractors, e->rateAccum))
                break;
        }
        break;
    default:
        break;
    }
}

/* ---- attractors ---- */

Y3DATTRACTOR *Y3D_AttractorCreate(int enabled, int kind, const float *params, const float *position,
                                  const float *direction, float strength, float range)
{
    Y3DATTRACTOR *a = (Y3DATTRACTOR *)calloc(1, sizeof *a);
    if (!a)
        return nullptr;
    a->enabled = enabled;
    a->kind = kind;
    for (int i = 0; i < 3; i++) {
        a->params[i] = params ? params[i] : 0.0f;
        a->pos[i] = position ? position[i] : 0.0f;
        a->dir[i] = direction ? direction[i] : (i == 2 ? 1.0f : 0.0f);
    }
    a->strength = strength;
    a->range = range;
    // With a unit normal, a dot product minus planeDist is a true distance. Position (0, 0, 5) and
    // direction (0, 0, 2) give normal (0, 0, 1) and planeDist 5. Moving or turning the plane later
    // means recomputing these values. A force keeps its direction's length, which is its strength.
    if (kind == Y3D_ATTRACT_PLANE || kind == Y3D_ATTRACT_BOUNCER || kind == Y3D_ATTRACT_KILLER) {
        Y3D_Vec3Normalize(a->dir);
        float d = a->dir[0] * a->pos[0] + a->dir[1] * a->pos[1] + a->dir[2] * a->pos[2];
        a->planeOffset = -d;
        a->planeDist = d;
    }
    return a;
}

Y3DATTRACTOR *Y3D_AttractorCopy(const Y3DATTRACTOR *attractor)
{
    if (!attractor)
        return nullptr;
    Y3DATTRACTOR *a = (Y3DATTRACTOR *)malloc(sizeof *a);
    if (a)
        *a = *attractor;
    return a;
}

void Y3D_AttractorFree(Y3DATTRACTOR *attractor)
{
    free(attractor);
}

static float s_dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

int Y3D_AttractorApply(const Y3DATTRACTOR *a, Y3DPARTICLE *p, float dt)
{
    if (!a->enabled)
        return 0;
    const float *n = a->dir;
    switch (a->kind) {
    case Y3D_ATTRACT_FORCE:
        for (int i = 0; i < 3; i++)
            p->vel[i] += dt * n[i];
        return 0;
    case Y3D_ATTRACT_PLANE: {
        // A reach of 0 or less touches nothing (it would divide by zero).
        float s = s_dot(n, p->pos) - a->planeDist;
        if (!(a->range > 0.0f) || s > a->range)
            return 0;
        // The push falls linearly from full at the plane to none at the range: distance 2, range
        // 8, strength 4 and dt 0.5 give 0.75 * 4 * 0.5 = 1.5 against the normal. Behind the plane
        // the distance is negative, so the push exceeds strength * dt.
        float push = (1.0f - s / a->range) * a->strength * dt;
        for (int i = 0; i < 3; i++)
            p->vel[i] -= push * n[i];
        return 0;
    }
    case Y3D_ATTRACT_SPHERE: {
        float q[3] = {a->pos[0] - p->pos[0], a->pos[1] - p->pos[1], a->pos[2] - p->pos[2]};
        float len = ygVec3Length(q);
        if (!(a->range > 0.0f) || len > a->range)
            return 0;
        // q is not normalised, so the pull also grows with distance. It is zero at the centre and
        // at the range, and strongest halfway between.
        float pull = (1.0f - len / a->range) * a->strength * dt;
        for (int i = 0; i < 3; i++)
            p->vel[i] += pull * q[i];
        return 0;
    }
    case Y3D_ATTRACT_BOUNCER:
        if (s_dot(n, p->pos) < a->planeDist) {
            // Taken before the loop, which overwrites the velocity it depends on. With normal (0,
            // 0, 1) and velocity (0, 0, -3), nv is -6 and the velocity becomes (0, 0, 3); the
            // extra move then carries the particle back towards the plane.
            float nv = 2.0f * s_dot(n, p->vel);
            for (int i = 0; i < 3; i++) {
                p->vel[i] -= nv * n[i];
                p->pos[i] += dt * p->vel[i];
            }
        }
        return 0;
    case Y3D_ATTRACT_KILLER:
        return s_dot(n, p->pos) < a->planeDist;
    default:
        // An unknown kind kills the particle, unlike a disabled attractor, which leaves it alone.
        return 1;
    }
}

/* ---- particles ---- */

int Y3D_ParticleUpdate(Y3DPARTICLE *p, const Y3DLIST *attractors, float dt)
{
    p->age += dt;
    p->life -= dt * p->decay;
    if (p->life <= 0.0f)
        return 0;
    memcpy(p->prevPos, p->pos, sizeof p->pos);
    memcpy(p->prevColour, p->colour, sizeof p->colour);
    // The move uses the velocity from before dampening. The factor applies per call and not per
    // second, so 0.9 leaves about 35% of the speed after ten updates, whatever dt was.
    for (int i = 0; i < 3; i++) {
        p->pos[i] += dt * p->vel[i];
        p->vel[i] *= p->dampening;
    }
    p->size += dt * p->growth;

    if (p->palette && p->paletteMode >= Y3D_PALMODE_CYCLE && p->paletteMode <= Y3D_PALMODE_INVLINEAR) {
        float count = (float)p->paletteCount;
        int index;
        switch (p->paletteMode) {
        case Y3D_PALMODE_CYCLE:
            // For entries 10..13 at rate 2, a time of 3.5 and a step of 0.5 give 4.5, which wraps
            // to 0.5 and shows entry 10 again.
            p->paletteTime = s_wrap(p->paletteTime + dt * p->paletteRate, count);
            index = s_trunc(p->paletteTime) + p->paletteStart;
            if (index > p->paletteEnd)
                index = p->paletteStart;
            break;
        case Y3D_PALMODE_INVCYCLE:
            p->paletteTime = s_wrap(p->paletteTime + dt * p->paletteRate, count);
            index = p->paletteEnd - s_trunc(p->paletteTime);
            if (index < p->paletteStart)
                index = p->paletteEnd;
            break;
        case Y3D_PALMODE_LINEAR:
            // Walks from the start entry to the end entry as life runs out.
            index = p->paletteEnd - s_trunc(count * p->life * p->invLife);
            // At full life the formula lands one entry below the range, hence the clamp: for
            // 10..13, 13 - 4 = 9 becomes 10. Half the life gives 11 and the last moments give 13.
            if (index < p->paletteStart)
                index = p->paletteStart;
            break;
        default:
            index = s_trunc(count * p->life * p->invLife) + p->paletteStart;
            if (index > p->paletteEnd)
                index = p->paletteEnd;
            break;
        }
        s_paletteColour(p->palette, index, p->colour);
    }

    // Attractors see the position after the move, so bouncers and killers act on a crossing in the
    // step where it happens. Velocity changes from the other kinds show in the next step. The box
    // is built afterwards because a bouncer may still shift the position.
    for (const Y3DLISTNODE *n = attractors ? attractors->first : nullptr; n; n = n->next)
        if (n->data && Y3D_AttractorApply((const Y3DATTRACTOR *)n->data, p, dt))
            return 0;

    // A line is boxed around the path of this step and its size is ignored. Points and panels get
    // a cube of half-side size, and any other shape value keeps the box it was spawned with.
    if (p->shape == Y3D_PSHAPE_LINE) {
        for (int i = 0; i < 3; i++) {
            p->boxMin[i] = std::fmin(p->prevPos[i], p->pos[i]);
            p->boxMax[i] = std::fmax(p->prevPos[i], p->pos[i]);
        }
    } else if (p->shape == Y3D_PSHAPE_POINT || p->shape == Y3D_PSHAPE_PANEL) {
        for (int i = 0; i < 3; i++) {
            p->boxMin[i] = p->pos[i] - p->size;
            p->boxMax[i] = p->pos[i] + p->size;
        }
    }

    if (p->shape == Y3D_PSHAPE_PANEL && (p->cellFlags & Y3D_CELLS_MOVIE)) {
        int cells = Y3D_ParticleCellCount(p->cellFlags);
        if (cells) {
            // Wrapping at the cell count keeps the cell inside the grid: on 2x2, time 3.9 plus
            // 0.05 seconds at 10 cells per second gives 4.4, which wraps to 0.4 and cell 0.
            p->cellTime = s_wrap(p->cellTime + dt * p->frameRate, (float)cells);
            p->cell = s_trunc(p->cellTime);
        }
    }
    return 1;
}
