// Actors: the record, its hierarchy and placement, and the per-type operation table.
#include "world/ymactor.h"

#include <cstdlib>
#include <cstring>

#include "runtime/ylog.h"
#include "world/ymactorevent.h"
#include "world/ymactorpsys.h"
#include "world/ymactorsnd.h"
#include "world/ymactorsolid.h"
#include "world/yminstance.h"
#include "world/ymmodel.h"

// Keeps the tree of actors and sends what differs by kind through one table of function pointers,
// filled here during static initialisation by the four type modules. An actor is made by
// ymActorNew, given its kind by ymActorSetType and hung into a tree by ymActorAddChild. The
// placement setters end in ymActorRefresh, which derives world matrix, inverse and box and then
// goes down to the children, whose parentMatrix points straight at the world matrix of the record
// above. Update, visibility and collision walk the same child lists, while drawing stays with the
// one actor.
ymActorTypeOps_t ymActorTypeOps = [] {
    ymActorTypeOps_t t = {};
    ymActorSndSetOps(&t);
    ymActorPSYSSetOps(&t);
    ymActorSolidSetOps(&t);
    ymActorEventSetOps(&t);
    return t;
}();

// The type code as a table index; codes outside the table choose nothing.
static int s_Row(const ymActor_t *a)
{
    return a->type >= 0 && a->type < YM_ACTOR_TYPES ? a->type : 0;
}

ymActor_t *ymActorOf(ygObject_t *o)
{
    return o && o->type == YG_OBJ_ACTOR ? (ymActor_t *)o->data : nullptr;
}

ymActor_t *ymActorNew(void)
{
    ymActor_t *a = (ymActor_t *)calloc(1, sizeof *a);
    if (!a) {
        ylLogWrite(1, "ymActorNew: unable to create actor");
        return nullptr;
    }
    memset(a->lightColor, 255, sizeof a->lightColor);
    for (float &d : a->lightDir)
        d = 1.0f;
    memcpy(a->world, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    memcpy(a->inverse, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    memcpy(a->local, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    return a;
}

void ymActorDelete(ymActor_t *a)
{
    if (!a)
        return;
    if (a->scene)
        ylLogWrite(1, "ymActorDelete: deleting actor that still belongs to scene!");
    for (listCell_t *c = a->children; c; c = c->next)
        ygReleaseObject((ygObject_t *)c->item);
    listFree(a->children, nullptr);
    int row = s_Row(a);
    // The type data was made from the base object, so it is freed while the actor still holds its
    // reference to that base.
    if (a->typeData && ymActorTypeOps.typeFree[row])
        ymActorTypeOps.typeFree[row](a->typeData);
    ygReleaseObject(a->base);
    free(a->tag);
    free(a);
}

static ymActorType_t s_TypeOfBase(ygObject_t *base)
{
    switch (base->type) {
    case YG_OBJ_GEOMETRY:
        return YM_ACTOR_SOLID;
    case YG_OBJ_PARTSYSFILE:
        return YM_ACTOR_PSYS;
    case YG_OBJ_SOUNDFILE:
        return YM_ACTOR_SOUND;
    default:
        return YM_ACTOR_NONE;
    }
}

// Meant for an actor that has neither base nor type data yet, since both fields are simply
// assigned. The type argument counts only when base is null.
void ymActorSetType(ygObject_t *o, ygObject_t *base, ymActorType_t type)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    if (base) {
        // Another object type has no actor type: the actor stays without base.
        type = s_TypeOfBase(base);
        if (type != YM_ACTOR_NONE)
            a->base = base;
        else
            ygReleaseObject(base);   // no actor shows it: the caller's reference is given back
    }
    if (type < 0 || type >= YM_ACTOR_TYPES)
        type = YM_ACTOR_NONE;
    a->type = type;
    if (ymActorTypeOps.typeNew[type])
        a->typeData = ymActorTypeOps.typeNew[type](a->base);
    // The instance blocks become child actors before the refresh below, so that one pass places
    // the actor and the new children together.
    if (a->base && a->base->type == YG_OBJ_GEOMETRY) {
        ymGeom_t *g = (ymGeom_t *)a->base->data;
        if (g && g->root)
            ymReadInstances(o, o, g->root);
    }
    ymActorRefresh(o);
}

ymActorType_t ymActorGetType(ygObject_t *o)
{
    if (!o)
        return 0;
    ymActor_t *a = ymActorOf(o);
    if (!a) {
        ylLogWrite(1, "ymActorGetType: invalid actor object");
        return 0;
    }
    return a->type;
}

int ymActorIsType(ygObject_t *o, ymActorType_t type)
{
    ymActor_t *a = ymActorOf(o);
    if (!a || a->type != type)
        return 0;
    switch (type) {
    case YM_ACTOR_NONE:
        return 1;
    case YM_ACTOR_SOUND:
    case YM_ACTOR_PSYS:
    case YM_ACTOR_SOLID:
        return a->typeData && a->base;
    case YM_ACTOR_EVENT:
        return a->typeData != nullptr;
    default:
        return 0;
    }
}

// A null caller keeps the check silent, which suits the per-frame paths, where an incomplete actor
// would otherwise write a log line every frame.
void *ymActorTypeData(ygObject_t *o, ymActorType_t type, const char *caller)
{
    if (ymActorIsType(o, type))
        return ymActorOf(o)->typeData;
    if (caller)
        ylLogWrite(1, "%s: invalid actor", caller);
    return nullptr;
}

int ymActorParamPlayMode(const char *value, int32_t *mode)
{
    // The place in this array is the mode number itself, so the order must stay: "LOOP" is found
    // at 1 and stored as 1.
    static const char *const names[] = {"STOP", "LOOP", "PLAY"};
    for (int i = 0; i < 3; i++)
        if (!strcmp(value, names[i])) {
            *mode = i;
            return 1;
        }
    return 0;
}

// ---- hierarchy and placement ----

void ymActorAddChild(ygObject_t *parent, ygObject_t *child)
{
    ymActor_t *p = ymActorOf(parent), *c = ymActorOf(child);
    if (!p || !c)
        return;
    c->parent = parent;
    // The child keeps a pointer to the parent's world matrix, not a copy. Later moves of the
    // parent therefore reach it through the refresh alone, and the parent record must stay where
    // it is while the child hangs on it.
    ymActorSetParentMatrix(child, p->world);
    p->children = listCons(child, p->children);
}

void ymActorSetParentMatrix(ygObject_t *o, const float *m)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    a->parentMatrix = m;
    ymActorRefresh(o);
}

void ymActorSetMatrix(ygObject_t *o, const float *m)
{
    if (!o || !m)
        return;
    ymActor_t *a = ymActorOf(o);
    if (!a) {
        ylLogWrite(1, "ymActorSetMatrix: invalid actor object");
        return;
    }
    memcpy(a->local, m, sizeof(Y3DMATRIX));
    ymActorRefresh(o);
}

void ymActorGetMatrix(float *out, ygObject_t *o)
{
    if (!o || !out)
        return;
    ymActor_t *a = ymActorOf(o);
    if (!a) {
        ylLogWrite(1, "ymActorGetMatrix: invalid actor object");
        return;
    }
    memcpy(out, a->local, sizeof(Y3DMATRIX));
}

void ymActorSetPos(ygObject_t *o, float x, float y, float z)
{
    if (!o)
        return;
    ymActor_t *a = ymActorOf(o);
    if (!a) {
        ylLogWrite(1, "ymActorSetPos: invalid actor object");
        return;
    }
    // Matrices are stored row by row with the translation at 3, 7 and 11. Under an unrotated
    // parent at x 10, asking for x 15 stores a local 5, and the refresh multiplies it back to a
    // world x of 15.
    const float *p = a->parentMatrix ? a->parentMatrix : Y3D_IdentityMatrix;
    a->local[3] = x - p[3];
    a->local[7] = y - p[7];
    a->local[11] = z - p[11];
    ymActorRefresh(o);
}

void ymActorGetPos(float *x, float *y, float *z, ygObject_t *o)
{
    if (!o || !x || !y || !z)
        return;
    ymActor_t *a = ymActorOf(o);
    if (!a) {
        ylLogWrite(1, "ymActorGetPos: invalid actor object");
        return;
    }
    *x = a->world[3];
    *y = a->world[7];
    *z = a->world[11];
}

// The order matters: the box and the type's own position step read the world matrix made first,
// and the children come last because they multiply by this actor's fresh world matrix. Rows
// without a function fall back to the plain matrix and a box shrunk to a point.
void ymActorRefresh(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    int row = s_Row(a);
    if (ymActorTypeOps.refreshWorld[row])
        ymActorTypeOps.refreshWorld[row](o);
    else
        ymActorRefreshPlainMatrix(o);
    if (ymActorTypeOps.refreshBounds[row])
        ymActorTypeOps.refreshBounds[row](o);
    else
        ymActorRefreshPointBounds(o);
    if (ymActorTypeOps.refreshPosition[row])
        ymActorTypeOps.refreshPosition[row](o);
    a->valid = 1;
    for (listCell_t *c = a->children; c; c = c->next)
        ymActorRefresh((ygObject_t *)c->item);
}

void ymActorRefreshPlainMatrix(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    if (a->parentMatrix)
        ygMatrixMultiply(a->parentMatrix, a->local, a->world);
    else
        memcpy(a->world, a->local, sizeof(Y3DMATRIX));
    ygMatrixInverse(a->world, a->inverse);
}

void ymActorRefreshPointBounds(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    const float p[3] = {a->world[3], a->world[7], a->world[11]};
    memcpy(a->boxMin, p, sizeof p);
    memcpy(a->boxMax, p, sizeof p);
}

void ymActorTranslate(ygObject_t *o, float dx, float dy, float dz)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    const float d[3] = {dx, dy, dz};
    for (int i = 0; i < 3; i++) {
        a->world[i * 4 + 3] += d[i];
        a->boxMin[i] += d[i];
        a->boxMax[i] += d[i];
    }
    // Moving the world by d means applying -d before the old inverse, so only the translation
    // column changes, by the rotated d. With an identity inverse and d = (5, 0, 0) entry 3 becomes
    // -5. This spares a full inversion; the local matrix stays as it was, so the next refresh
    // drops the shift.
    for (int r = 0; r < 3; r++) {
        const float *row = a->inverse + r * 4;
        a->inverse[r * 4 + 3] -= row[0] * dx + row[1] * dy + row[2] * dz;
    }
}

// Takes back the box only. World matrix and inverse keep the shift until they are refreshed or
// translated again.
void ymActorUntranslateBox(ygObject_t *o, float dx, float dy, float dz)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    const float d[3] = {dx, dy, dz};
    for (int i = 0; i < 3; i++) {
        a->boxMin[i] -= d[i];
        a->boxMax[i] -= d[i];
    }
}

// Climbs the parent links and returns the topmost object without adding a reference. An object
// without a parent is its own root; a link that is not an actor gives null.
ygObject_t *ymActorGetRoot(ygObject_t *o)
{
    while (o) {
        ymActor_t *a = ymActorOf(o);
        if (!a)
            return nullptr;
        if (!a->parent)
            return o;
        o = a->parent;
    }
    return nullptr;
}

void ymActorSetStageArea(ygObject_t *o, const float *box)
{
    if (!o || !box)
        return;
    ymActor_t *a = ymActorOf(o);
    if (!a) {
        ylLogWrite(1, "ymActorSetStageArea: invalid actor object");
        return;
    }
    memcpy(a->stageArea, box, sizeof a->stageArea);
}

// ---- frame and properties ----

void ymActorUpdate(ygObject_t *o, Y3DCAMERA *view, Y3DCAMERA *position, float dt)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    int row = s_Row(a);
    // The actor's own step comes before its children's, so a child sees what its parent became in
    // this frame.
    if (ymActorTypeOps.update[row])
        ymActorTypeOps.update[row](o, view, position, dt);
    for (listCell_t *c = a->children; c; c = c->next)
        ymActorUpdate((ygObject_t *)c->item, view, position, dt);
}

void ymActorDraw(ygObject_t *o, Y3DCAMERA *camera)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    int row = s_Row(a);
    if (ymActorTypeOps.draw[row])
        ymActorTypeOps.draw[row](o, camera);
}

void ymActorSetLightDir(ygObject_t *o, float x, float y, float z)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    a->lightDir[0] = x;
    a->lightDir[1] = y;
    a->lightDir[2] = z;
}

void ymActorSetPersistent(ygObject_t *o, int persistent)
{
    ymActor_t *a = ymActorOf(o);
    if (a)
        a->persistent = persistent ? 1 : 0;
}

void ymActorSetTag(ygObject_t *o, const char *tag)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    if (tag && strlen(tag) > YM_ACTOR_TAG_MAX) {
        ylLogWrite(1, "ymActorSetTag:  attempt to set a tag that was too long");
        return;
    }
    // The copy is made before the old tag is freed, so the actor's own tag may be passed in, and a
    // failed copy leaves the old one in place. A null tag clears it.
    char *copy = tag ? strdup(tag) : nullptr;
    if (tag && !copy)
        return;
    free(a->tag);
    a->tag = copy;
}

const char *ymActorGetTag(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    return a ? a->tag : nullptr;
}

void ymActorSetVisible(ygObject_t *o, int on)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    // Sounds and events have nothing to show or hide themselves, but the walk still goes through
    // them to their children.
    if (a->type == YM_ACTOR_PSYS)
        ymActorPSYSSetEnabled(o, on);
    else if (a->type == YM_ACTOR_SOLID)
        ymActorSolidSetVisible(o, on);
    for (listCell_t *c = a->children; c; c = c->next)
        ymActorSetVisible((ygObject_t *)c->item, on);
}

void ymActorSetCollide(ygObject_t *o, int on)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    if (a->type == YM_ACTOR_SOLID)
        ymActorSolidSetCollide(o, on);
    for (listCell_t *c = a->children; c; c = c->next)
        ymActorSetCollide((ygObject_t *)c->item, on);
}

void ymActorSetParam(ygObject_t *o, const char *keyword, const char *value)
{
    ymActor_t *a = ymActorOf(o);
    if (!a || !keyword || !value)
        return;
    int row = s_Row(a);
    if (ymActorTypeOps.setParam[row])
        ymActorTypeOps.setParam[row](o, keyword, value);
}
