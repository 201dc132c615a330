// Logo highlighting (see ylwlogo.h).
#include "building/leasing/ylwlogo.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "building/leasing/ylwmsg.h"
#include "client/shell/ydispatch.h"
#include "engine/y3dmodel.h"
#include "platform/kernel/plclock.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"

// Turns a location id into a scene name and a grid cell, searches the current scene's actor tree
// for solid actors that match both, and recolours their materials. Requests add to s_list, which
// owns one reference per entry, until ylwEndHighlightLogo scales the colours back and drops those
// references. A flag on each material, not the list, decides whether its colours still have to be
// scaled.
static std::vector<ygObject_t *> s_list;   // each held once

// One main-loop step, so that the change is drawn at once (none once the dispatcher quits).
static void s_Step(void)
{
    if (!ydDispatcherQuitting())
        ydDispatcherStep();
}

int ylwHighlightCount(void)
{
    return (int)s_list.size();
}

void ylwLogoSceneName(uint32_t l, char out[32])
{
    unsigned d[10];
    for (int g = 0; g < 5; g++) {
        // The top two bits give the first digit; the other thirty are taken six at a time from the
        // top, each group as two octal digits. For 0x4A000000 the first digit is 1 and the first
        // group is 10, which gives 1 and 2, so the name is ad11200000000.
        uint32_t group = (l >> (24 - 6 * g)) & 63;
        d[2 * g] = group >> 3;
        d[2 * g + 1] = group & 7;
    }
    snprintf(out, 32, "%s%u%u%u%u%u%u%u%u%u%u%u", "ad", l >> 30, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7],
             d[8], d[9]);
}

static int s_Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void ylwLogoCell(uint32_t location, int *cx, int *cy)
{
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(location, &qx, &qy);
    float origin[2] = {0, 0};
    // Without a current scene the origin stays 0; v is at least 524288 after the limits below, so
    // both cells then come out as 7.
    if (ymScene_t *s = ymSceneOf(ycSceneMgrCurrentScene()))
        origin[0] = s->gridExtent[0], origin[1] = s->gridExtent[1];
    int64_t w[2] = {(int64_t)qx * 4, (int64_t)qy * 4};
    int cell[2];
    for (int i = 0; i < 2; i++) {
        // Rounds down to a whole 2048-unit tract, then limits the result before the grid origin is
        // taken off. With qx 131584, w is 526336, already a multiple of 2048; an origin of 524288
        // leaves 2048, which is cell 1.
        int64_t v = w[i] / 2048 * 2048;
        v = v < 524288 ? 524288 : v > 1556480 ? 1556480 : v;
        cell[i] = s_Clamp((int)((v - (int64_t)origin[i]) / 2048), 0, 7);
    }
    *cx = cell[0];
    *cy = cell[1];
}

void ylwScaleColour(float *rgb, float k)
{
    // Red goes the opposite way to green and blue, so a second call with 1/k undoes the first up
    // to float rounding: k 100 turns (0.5, 0.5, 0.5) into (0.005, 50, 50), and k 0.01 brings it
    // back. Clamping the results here would make that impossible.
    rgb[0] = rgb[0] / k;
    rgb[1] = rgb[1] * k;
    rgb[2] = rgb[2] * k;
}

static const char *s_Str(const char *s)
{
    return s ? s : "";
}

static void s_Scale(ygObject_t *o, ygObject_t *model, Y3DMATERIAL *m, int on)
{
    // A material already in the wanted state is left alone. If two logos use the same model, the
    // first call scales the shared material and the second finds the flag set; without this test
    // it would be scaled twice.
    if (!m || ((m->flags & Y3D_MAT_HIGHLIGHTED) != 0) == (on != 0))
        return;
    const char *tag = ymActorGetTag(o);
    ylLogWrite(4,
               on ? "s_SetLogoHighLight -- Before Highlighting (%s) (%s)(%s)  diffuse   (%f, %f, %f) specular (%f, %f, %f)"
                  : "s_SetLogoHighLight -- Before UnHighlighted  (%s) (%s)(%s)   diffuse (%f, %f, %f) specular (%f, %f, %f)",
               s_Str(o->name), s_Str(model->name), s_Str(tag), m->diffuse[0], m->diffuse[1], m->diffuse[2],
               m->specular[0], m->specular[1], m->specular[2]);
    float k = on ? 100.0f : 0.01f;
    ylwScaleColour(m->diffuse, k);
    ylwScaleColour(m->specular, k);
    if (on)
        m->flags |= Y3D_MAT_HIGHLIGHTED;
    else
        m->flags &= ~(uint32_t)Y3D_MAT_HIGHLIGHTED;
    ylLogWrite(4,
               on ? "s_SetLogoHighLight -- After Highlighting  (%s) (%s)(%s)  diffuse   (%f, %f, %f) specular (%f, %f, %f)"
                  : "s_SetLogoHighLight -- After UnHighlighted  (%s) (%s)(%s)   diffuse (%f, %f, %f) specular (%f, %f, %f)",
               s_Str(o->name), s_Str(model->name), s_Str(tag), m->diffuse[0], m->diffuse[1], m->diffuse[2],
               m->specular[0], m->specular[1], m->specular[2]);
}

int s_SetLogoHighLight(ygObject_t *o, int on)
{
    if (!o) {
        ylLogWrite(1, "ylwSetLogoHighLight -- pLogoSolid is NULL.");
        return 0;
    }
    ymActor_t *a = ymActorOf(o);
    // The base counts as a model only for a solid actor; the cast of typeData further down relies
    // on the same check.
    ygObject_t *model = a && ymActorIsType(o, YM_ACTOR_SOLID) ? a->base : nullptr;
    ymGeom_t *g = model ? (ymGeom_t *)model->data : nullptr;
    if (!g || !g->model) {
        ylLogWrite(1, "ylwSetLogoHighLight -- Invalid object.");
        return 0;
    }
    for (Y3DLISTNODE *n = g->model->materials ? g->model->materials->first : nullptr; n; n = n->next)
        s_Scale(o, model, (Y3DMATERIAL *)n->data, on);
    // The actor's own copy of the "override" material is what draws its logo image.
    ymActorSolid_t *s = (ymActorSolid_t *)a->typeData;
    if (s && s->overrideMaterial)
        s_Scale(o, model, s->overrideMaterial, on);
    // 1 means that the actor was valid, even if no material needed a change, so s_HighlightWorker
    // also lists a logo whose shared materials were already scaled.
    return 1;
}

// The model's file name without folder and extension.
static bool s_ModelNamed(ygObject_t *o, const char *name)
{
    ymActor_t *a = ymActorOf(o);
    if (!a || !a->base || !a->base->name || !ymActorIsType(o, YM_ACTOR_SOLID))
        return false;
    const char *base = a->base->name;
    const char *slash = strrchr(base, '\\');
    base = slash ? slash + 1 : base;
    size_t n = strlen(name);
    // A result of 0 means that base has at least n characters, so base[n] can be read. It must end
    // the name or start an extension, or a longer name with the same beginning would match.
    return strncasecmp(base, name, n) == 0 && (base[n] == 0 || base[n] == '.');
}

static void s_Find(ygObject_t *o, const char *name, const float *cellMin, std::vector<ygObject_t *> *out)
{
    if (s_ModelNamed(o, name)) {
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], o);
        // The cell is half open on both axes, so a logo exactly on a border belongs to one cell
        // only.
        if (p[0] >= cellMin[0] && p[0] < cellMin[0] + 2048 && p[1] >= cellMin[1] && p[1] < cellMin[1] + 2048)
            out->push_back(o);
    }
    ymActor_t *a = ymActorOf(o);
    for (listCell_t *c = a ? a->children : nullptr; c; c = c->next)
        s_Find((ygObject_t *)c->item, name, cellMin, out);
}

static void s_HighlightWorker(uint32_t location)
{
    char name[32];
    ylwLogoSceneName(location, name);
    int cx = 0, cy = 0;
    ylwLogoCell(location, &cx, &cy);
    ymScene_t *s = ymSceneOf(ycSceneMgrCurrentScene());
    if (!s)
        return;
    const float cellMin[2] = {s->gridExtent[0] + cx * 2048.0f, s->gridExtent[1] + cy * 2048.0f};
    std::vector<ygObject_t *> found;
    for (listCell_t *c = s->actors; c; c = c->next)
        s_Find((ygObject_t *)c->item, name, cellMin, &found);
    for (ygObject_t *o : found) {
        bool listed = false;
        for (ygObject_t *l : s_list)
            listed = listed || l == o;
        // A logo already listed is skipped, so it is neither held nor released twice. The
        // reference is taken only once highlighting has succeeded, and ylwEndHighlightLogo gives
        // it back.
        if (!listed && s_SetLogoHighLight(o, 1)) {
            ygHoldObject(o);
            s_list.push_back(o);
        }
    }
}

void ylwHighlightLogo(uint32_t location)
{
    ylLogWrite(4, "Start ylwHighlightLogo.");
    s_HighlightWorker(location);
    s_Step();
    ylLogWrite(4, "Stop ylwHighlightLogo.");
}

void ylwEndHighlightLogo(void)
{
    ylLogWrite(4, "Start ylwEndHighlightLogo (%u).", plClockTickMs());
    std::vector<ygObject_t *> list;
    // Emptying s_list first means that a highlight request handled during the step below starts a
    // fresh list. Each logo is scaled back before its release, since the list's reference may be
    // the last one.
    list.swap(s_list);
    for (ygObject_t *o : list) {
        s_SetLogoHighLight(o, 0);
        ygReleaseObject(o);
    }
    s_Step();
    ylLogWrite(4, "Stop ylwEndHighlightLogo (%u).", plClockTickMs());
}

static int s_Handler(void *record, int recordLen)
{
    // Eight bytes cover the first word and the location, the only part of the record that is read.
    if (record && recordLen >= 8)
        ylwHighlightLogo(((const ylwMsgLogo_t *)record)->location);
    return 0;
}

int ylwHighlightLogoARespProc(int, int32_t, int, void *record, int recordLen)
{
    return s_Handler(record, recordLen);
}

int ylwHighlightLogoBRespProc(int, int32_t, int, void *record, int recordLen)
{
    return s_Handler(record, recordLen);
}
