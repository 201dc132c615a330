// Particle-system actors: a running copy of the file's system, placed with the actor.
#include "world/ymactorpsys.h"

#include <cstdlib>
#include <cstring>

#include "engine/content/y3dparticledraw.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ymmodel.h"

// Runs a private copy of a particle system for each actor, so that actors sharing one file can
// stand in different places. The constructor copies the file's system, and a position refresh then
// recomputes the copy's emitters and attractors from the file's values and the actor's world
// matrix. Update and draw work on the copy alone. ymActorPSYSSetOps hooks these functions into the
// actor type table, and both text parameters and saved records switch emission through
// ymActorPSYSSetEnabled.
ymActorPSYS_t *ymActorPSYSNew(ygObject_t *base)
{
    ymActorPSYS_t *p = (ymActorPSYS_t *)calloc(1, sizeof *p);
    if (!p) {
        ylLogWrite(1, "ymActorPSYSNew: failed to create psys type");
        return nullptr;
    }
    p->enabled = 1;
    ymPartSys_t *file = base && base->type == YG_OBJ_PARTSYSFILE ? (ymPartSys_t *)base->data : nullptr;
    if (file && file->system)
        p->system = Y3D_ParticleSystemCopy(file->system);
    return p;
}

static void *s_New(ygObject_t *base)
{
    return ymActorPSYSNew(base);
}

static void s_Free(void *data)
{
    ymActorPSYS_t *p = (ymActorPSYS_t *)data;
    Y3D_ParticleSystemFree(p->system);
    free(p);
}

static ymActorPSYS_t *s_PSys(ygObject_t *o, const char *caller = nullptr)
{
    return (ymActorPSYS_t *)ymActorTypeData(o, YM_ACTOR_PSYS, caller);
}

// out = unit(W3 v) x |v|; a zero vector stays zero.
static void s_Turn(const float *w, const float *v, float *out)
{
    // The length is taken before the turn and put back afterwards, so scale in the matrix does not
    // change it. With a pure scale of 3, (0, 2, 0) becomes (0, 6, 0), then (0, 1, 0), then (0, 2,
    // 0) again. A zero vector has no direction to normalize and is handled apart.
    float len = ygVec3Length(v);
    ygMatrixRotateVector(w, v, out);
    if (len == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    Y3D_Vec3Normalize(out);
    for (int i = 0; i < 3; i++)
        out[i] *= len;
}

static void s_Place(const float *w, const float *p, float *out)
{
    // The transform gets a four-float buffer, and just x, y and z are copied, so the field after
    // the three-float target stays untouched.
    float r[4];
    ygMatrixTransformPoint(w, p, r);
    memcpy(out, r, 3 * sizeof(float));
}

static void s_RefreshPosition(ygObject_t *o)
{
    ymActorPSYS_t *p = s_PSys(o);
    ymActor_t *a = ymActorOf(o);
    ymPartSys_t *file = p ? (ymPartSys_t *)a->base->data : nullptr;
    if (!p || !p->system || !file || !file->system)
        return;
    const float *w = a->world;
    Y3DLISTNODE *from = file->system->emitters ? file->system->emitters->first : nullptr;
    Y3DLISTNODE *to = p->system->emitters ? p->system->emitters->first : nullptr;
    // The two lists are walked in step, so the nth emitter of the copy takes its values from the
    // nth of the file. Starting from the file's values each time keeps repeated refreshes from
    // adding up.
    for (; from && to; from = from->next, to = to->next) {
        const Y3DEMITTER *src = (const Y3DEMITTER *)from->data;
        Y3DEMITTER *dst = (Y3DEMITTER *)to->data;
        s_Place(w, src->pos, dst->pos);
        s_Turn(w, src->vel, dst->vel);
        s_Turn(w, src->params, dst->params);
    }
    from = file->system->attractors ? file->system->attractors->first : nullptr;
    to = p->system->attractors ? p->system->attractors->first : nullptr;
    for (; from && to; from = from->next, to = to->next) {
        const Y3DATTRACTOR *src = (const Y3DATTRACTOR *)from->data;
        Y3DATTRACTOR *dst = (Y3DATTRACTOR *)to->data;
        s_Place(w, src->pos, dst->pos);
        // The attractor's direction is rotated without restoring its length, unlike the emitter
        // vectors.
        ygMatrixRotateVector(w, src->dir, dst->dir);
    }
}

static void s_Update(ygObject_t *o, Y3DCAMERA *, Y3DCAMERA *, float dt)
{
    if (ymActorPSYS_t *p = s_PSys(o))
        Y3D_ParticleSystemUpdate(p->system, dt);
}

static void s_Draw(ygObject_t *o, Y3DCAMERA *camera)
{
    ymActorPSYS_t *p = s_PSys(o);
    if (p && p->system && camera)
        Y3D_ParticleSystemDraw(p->system, camera);
}

static void s_SetParam(ygObject_t *o, const char *keyword, const char *value)
{
    if (strcmp(keyword, "ENABLED"))
        return;
    if (!strcmp(value, "TRUE"))
        ymActorPSYSSetEnabled(o, 1);
    else if (!strcmp(value, "FALSE"))
        ymActorPSYSSetEnabled(o, 0);
}

static int s_Write(std::string *out, ygObject_t *o)
{
    ymActorPSYS_t *p = (ymActorPSYS_t *)ymActorOf(o)->typeData;
    if (!p)
        return 0;
    ybAppendU32(*out, YM_ACTOR_MAGIC1);
    ybAppendU32(*out, (uint32_t)p->enabled);
    return 1;
}

static int s_Read(ygObject_t *o, yfFile_t *f)
{
    uint32_t magic = 0, enabled = 0;
    if (!ygDataReadU32(f, &magic) || magic != YM_ACTOR_MAGIC1 || !ygDataReadU32(f, &enabled))
        return 0;
    // Going through the setter also switches the particle system, which storing the value in the
    // record alone would not do.
    ymActorPSYSSetEnabled(o, (int32_t)enabled);
    return 1;
}

void ymActorPSYSSetOps(ymActorTypeOps_t *t)
{
    t->typeNew[YM_ACTOR_PSYS] = s_New;
    t->typeFree[YM_ACTOR_PSYS] = s_Free;
    t->refreshWorld[YM_ACTOR_PSYS] = ymActorRefreshPlainMatrix;
    t->refreshBounds[YM_ACTOR_PSYS] = ymActorRefreshPointBounds;
    t->refreshPosition[YM_ACTOR_PSYS] = s_RefreshPosition;
    t->update[YM_ACTOR_PSYS] = s_Update;
    t->draw[YM_ACTOR_PSYS] = s_Draw;
    t->setParam[YM_ACTOR_PSYS] = s_SetParam;
    t->write[YM_ACTOR_PSYS] = s_Write;
    t->read[YM_ACTOR_PSYS] = s_Read;
}

void ymActorPSYSSetEnabled(ygObject_t *o, int32_t value)
{
    ymActorPSYS_t *p = s_PSys(o, "ymActorPSYSSetEnabled");
    if (!p)
        return;
    // The value is kept as given for saving, while the system gets 0 or 1: a value of 5 is written
    // to the file as 5 and switches emission on.
    p->enabled = value;
    if (p->system)
        p->system->enabled = value ? 1 : 0;
}
