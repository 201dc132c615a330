// Stages: named lists of what a scene script made, freed together and advanced every frame.
#include "engine/content/y3dstage.h"

#include "engine/content/y3danimate.h"
#include "engine/content/y3dobject.h"
#include "engine/content/y3dparticle.h"
#include "engine/content/y3dproctex.h"
#include "engine/y3dpalette.h"

#include <cstdlib>
#include <cstring>

// Builds the container that holds everything a scene script makes, looks items up by name, steps
// them each frame and frees them together. Seven parallel lists hold plain item pointers, and the
// typed add, remove and find functions are thin casts over three helpers that receive the list as
// a pointer to member. Adding hands the item to the stage and removing hands it back, so an item
// still listed when the stage is freed goes with it.
Y3DSTAGE *Y3D_StageCreate(Y3DPIXELFORMAT *rgb, Y3DPIXELFORMAT *rgba, Y3DPIXELFORMAT *alphaTest)
{
    // Zeroed memory matters here: if a list below fails, the ones not yet created are still null
    // when Y3D_StageFree walks them.
    Y3DSTAGE *s = (Y3DSTAGE *)calloc(1, sizeof *s);
    if (!s)
        return nullptr;
    Y3DLIST **lists[] = {&s->textures, &s->procTextures, &s->materials, &s->animations,
                         &s->palettes, &s->objects, &s->particleSystems};
    for (Y3DLIST **l : lists) {
        *l = Y3D_ListCreate();
        if (!*l) {
            Y3D_StageFree(s);
            return nullptr;
        }
    }
    s->rgb = rgb;
    s->rgba = rgba;
    s->alphaTest = alphaTest;
    return s;
}

// Items of one list, gathered first so that a free function may touch the list.
template <typename F> static void s_each(Y3DLIST *list, F fn)
{
    if (!list)
        return;
    // The callback runs once per entry, so an item under two names is visited twice. The next
    // pointer is read after the callback returns, so the callback must leave the current node in
    // place.
    for (Y3DLISTNODE *n = list->first; n; n = n->next)
        if (n->data)
            fn(n->data);
}

// The same item may sit under several names: free it once.
template <typename F> static void s_freeItems(Y3DLIST *list, F freeFn)
{
    if (!list)
        return;
    for (Y3DLISTNODE *n = list->first; n; n = n->next) {
        void *item = n->data;
        if (!item)
            continue;
        // Later entries for the same pointer are cleared before the item is freed. With one
        // texture listed as "a" and "b", the "a" entry frees it and the loop then finds "b" null
        // and skips it.
        for (Y3DLISTNODE *m = n->next; m; m = m->next)
            if (m->data == item)
                m->data = nullptr;
        freeFn(item);
        n->data = nullptr;
    }
}

void Y3D_StageFree(Y3DSTAGE *stage)
{
    if (!stage)
        return;
    // Repeats are cleared only within one list, so a pointer must not be owned through two
    // different lists.
    s_freeItems(stage->particleSystems,
                [](void *p) { Y3D_ParticleSystemFree((Y3DPARTICLESYSTEM *)p); });
    s_freeItems(stage->objects, [](void *p) { Y3D_ObjectFree((Y3DOBJECT *)p); });
    s_freeItems(stage->palettes, [](void *p) { Y3D_PaletteFree((Y3DPALETTE *)p); });
    s_freeItems(stage->animations, [](void *p) { Y3D_AnimateFree((Y3DANIMATE *)p); });
    s_freeItems(stage->materials, [](void *p) { Y3D_MaterialFree((Y3DMATERIAL *)p); });
    s_freeItems(stage->procTextures, [](void *p) { Y3D_ProcTexFree((Y3DPROCTEX *)p); });
    s_freeItems(stage->textures, [](void *p) { Y3D_TextureFree((Y3DTEXTURE *)p); });
    // By now the entries hold only null data, so freeing the lists releases no items.
    Y3DLIST *lists[] = {stage->particleSystems, stage->objects, stage->palettes, stage->animations,
                        stage->materials, stage->procTextures, stage->textures};
    for (Y3DLIST *l : lists)
        if (l)
            Y3D_ListFree(l);
    free(stage);
}

// A rejected add is silent and leaves the item outside the stage, so the caller still has to free
// it. Names are not checked for repeats.
static void s_add(Y3DSTAGE *stage, Y3DLIST *Y3DSTAGE::*list, void *item, const char *name)
{
    if (!stage || !item || !name || !(stage->*list))
        return;
    Y3D_ListAppend(stage->*list, name, 0, item);
}

// Matches by pointer, not by name. Afterwards Y3D_StageFree no longer sees the item.
static void s_remove(Y3DSTAGE *stage, Y3DLIST *Y3DSTAGE::*list, void *item)
{
    if (!stage || !item || !(stage->*list))
        return;
    Y3D_ListRemoveData(stage->*list, item);
}

static void *s_find(Y3DSTAGE *stage, Y3DLIST *Y3DSTAGE::*list, const char *name)
{
    if (!stage || !name || !(stage->*list))
        return nullptr;
    // The first match in list order wins, so with two entries of one name the one added earlier is
    // returned. Entries without a name are passed over.
    for (Y3DLISTNODE *n = (stage->*list)->first; n; n = n->next)
        if (n->name && strcmp(n->name, name) == 0)
            return n->data;
    return nullptr;
}

void Y3D_StageAddTexture(Y3DSTAGE *stage, Y3DTEXTURE *texture, const char *name)
{
    s_add(stage, &Y3DSTAGE::textures, texture, name);
}
void Y3D_StageRemoveTexture(Y3DSTAGE *stage, Y3DTEXTURE *texture)
{
    s_remove(stage, &Y3DSTAGE::textures, texture);
}
void Y3D_StageAddMaterial(Y3DSTAGE *stage, Y3DMATERIAL *material, const char *name)
{
    s_add(stage, &Y3DSTAGE::materials, material, name);
}
void Y3D_StageRemoveMaterial(Y3DSTAGE *stage, Y3DMATERIAL *material)
{
    s_remove(stage, &Y3DSTAGE::materials, material);
}
void Y3D_StageAddPalette(Y3DSTAGE *stage, void *palette, const char *name)
{
    s_add(stage, &Y3DSTAGE::palettes, palette, name);
}
void Y3D_StageRemovePalette(Y3DSTAGE *stage, void *palette)
{
    s_remove(stage, &Y3DSTAGE::palettes, palette);
}
void Y3D_StageAddObject(Y3DSTAGE *stage, Y3DOBJECT *object, const char *name)
{
    s_add(stage, &Y3DSTAGE::objects, object, name);
}
void Y3D_StageRemoveObject(Y3DSTAGE *stage, Y3DOBJECT *object)
{
    s_remove(stage, &Y3DSTAGE::objects, object);
}
void Y3D_StageAddParticleSystem(Y3DSTAGE *stage, Y3DPARTICLESYSTEM *system, const char *name)
{
    s_add(stage, &Y3DSTAGE::particleSystems, system, name);
}
void Y3D_StageRemoveParticleSystem(Y3DSTAGE *stage, Y3DPARTICLESYSTEM *system)
{
    s_remove(stage, &Y3DSTAGE::particleSystems, system);
}

void *Y3D_StageFindPalette(Y3DSTAGE *stage, const char *name)
{
    return s_find(stage, &Y3DSTAGE::palettes, name);
}
Y3DMATERIAL *Y3D_StageFindMaterial(Y3DSTAGE *stage, const char *name)
{
    return (Y3DMATERIAL *)s_find(stage, &Y3DSTAGE::materials, name);
}
Y3DOBJECT *Y3D_StageFindObject(Y3DSTAGE *stage, const char *name)
{
    return (Y3DOBJECT *)s_find(stage, &Y3DSTAGE::objects, name);
}
Y3DPARTICLESYSTEM *Y3D_StageFindParticleSystem(Y3DSTAGE *stage, const char *name)
{
    return (Y3DPARTICLESYSTEM *)s_find(stage, &Y3DSTAGE::particleSystems, name);
}

Y3DTEXTURE *Y3D_StageFindTexture(Y3DSTAGE *stage, const char *name)
{
    Y3DTEXTURE *t = (Y3DTEXTURE *)s_find(stage, &Y3DSTAGE::textures, name);
    if (t)
        return t;
    // A plain texture hides a procedural one of the same name. The result belongs to the
    // procedural texture and is null if that has no texture.
    Y3DPROCTEX *p = (Y3DPROCTEX *)s_find(stage, &Y3DSTAGE::procTextures, name);
    return p ? p->texture : nullptr;
}

void Y3D_StageUpdate(Y3DSTAGE *stage, Y3DWORLD *world, float seconds)
{
    if (!stage)
        return;
    // Animations first, so that what they drive takes effect in this frame; particle systems last.
    s_each(stage->animations, [seconds](void *p) { Y3D_AnimateUpdate((Y3DANIMATE *)p, seconds); });
    // Procedural textures get no time step, unlike the animations before them and the materials
    // after.
    s_each(stage->procTextures, [](void *p) { Y3D_ProcTexUpdate((Y3DPROCTEX *)p); });
    s_each(stage->materials, [seconds](void *p) { Y3D_MaterialUpdate((Y3DMATERIAL *)p, seconds); });
    // Script objects move only the instances of a world scene.
    if (world)
        s_each(stage->objects, [world](void *p) { Y3D_ObjectUpdate((Y3DOBJECT *)p, world); });
    s_each(stage->particleSystems,
           [seconds](void *p) { Y3D_ParticleSystemUpdate((Y3DPARTICLESYSTEM *)p, seconds); });
}
