// Sound actors: a channel of the rendering context's mixer session per playing actor.
#include "world/ymactorsnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/y3dengine.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ymmodel.h"

// Plays sound actors on mixer channels, driven by the play mode in each actor's record. The
// setters, text parameters and saved records just change that record; the per-frame update acts on
// it, taking a channel when playing begins and giving it up on STOP. While a channel is held,
// position refreshes send the actor's place and direction to the mixer. A channel of -1 means none
// is held, and the code that talks to the mixer depends on that mark and on the session being
// present.
static ymActorSnd_t *s_Snd(ygObject_t *o, const char *caller)
{
    return (ymActorSnd_t *)ymActorTypeData(o, YM_ACTOR_SOUND, caller);
}

ymActorSnd_t *ymActorSndNew(ygObject_t *)
{
    ymActorSnd_t *s = (ymActorSnd_t *)calloc(1, sizeof *s);
    if (!s) {
        ylLogWrite(1, "ymActorSndNew: failed to create sound type");
        return nullptr;
    }
    // The distances are in mixer units because they bypass ymActorSetSndDistMap: 250 here
    // corresponds to 1000 world units.
    s->direction[0] = 1.0f;
    s->cone[0] = 360.0f;
    s->distMap[0] = 100.0f;
    s->distMap[1] = 250.0f;
    s->distMap[2] = 1.0f;
    // calloc leaves 0, which would look like a held channel, so the mark for none has to be set.
    s->channel = -1;
    return s;
}

static void *s_New(ygObject_t *base)
{
    return ymActorSndNew(base);
}

static void s_Free(void *data)
{
    ymActorSnd_t *s = (ymActorSnd_t *)data;
    // A channel left playing would have no record to stop it any more, so it is flushed before the
    // memory goes. Without a session there is nothing to flush.
    if (s->channel != -1 && ygEngine.sound)
        plSoundFlushChannel(ygEngine.sound, s->channel, 0);
    free(s);
}

static void s_SetCone(ymActorSnd_t *s)
{
    plSoundSetSourceCone2(ygEngine.sound, s->channel, 0, s->direction[0], s->direction[1], s->direction[2],
                          s->cone[0], s->cone[1], s->cone[2]);
}

static void s_SetPosition(ymActorSnd_t *s, const ymActor_t *a)
{
    // The translation sits in elements 3, 7 and 11 of the matrix. A world x of 40 is sent as 10.
    plSoundSetSourcePosition(ygEngine.sound, s->channel, 0, a->world[3] * YM_SND_SCALE, a->world[7] * YM_SND_SCALE,
                             a->world[11] * YM_SND_SCALE);
}

static void s_RefreshPosition(ygObject_t *o)
{
    ymActorSnd_t *s = s_Snd(o, nullptr);
    if (!s || s->channel == -1 || !ygEngine.sound)
        return;
    ymActor_t *a = ymActorOf(o);
    s_SetPosition(s, a);
    // The first column of the world matrix is the actor's x axis. The early return above leaves
    // the stored direction alone while no channel is held.
    s->direction[0] = a->world[0];
    s->direction[1] = a->world[4];
    s->direction[2] = a->world[8];
    s_SetCone(s);
}

static void s_ActorTypeUpdate(ygObject_t *o, Y3DCAMERA *, Y3DCAMERA *, float)
{
    ymActorSnd_t *s = s_Snd(o, nullptr);
    if (!s)
        return;
    plSoundSession_t *session = ygEngine.sound;
    // Also reached one update after a PLAY sound has ended, since the end only turns the mode to
    // STOP and the channel is released here.
    if (s->playMode == YM_PLAY_STOP) {
        if (s->channel != -1) {
            if (session)
                plSoundFlushChannel(session, s->channel, 0);
            s->channel = -1;
        }
        return;
    }
    // The mode field can hold values meant for other actor types; those neither start nor stop
    // anything.
    if (s->playMode != YM_PLAY_LOOP && s->playMode != YM_PLAY_PLAY)
        return;
    if (!session)
        return;
    // With a channel held, the sound has already been started, so this only watches for the end.
    // LOOP is left running, and returning here keeps the sound from being restarted on each
    // update.
    if (s->channel != -1) {
        plSoundChannelParams_t params = {};
        params.size = sizeof params;
        plSoundGetChannelParams(session, s->channel, &params);
        if (!params.playing && s->playMode == YM_PLAY_PLAY)
            s->playMode = YM_PLAY_STOP;
        return;
    }
    s->channel = plSoundFindChannel(session, 0, 0);
    // The mode is unchanged, so the next update tries again for a free channel.
    if (s->channel == -1) {
        ylLogWrite(1, "s_ActorTypeUpdate: could not open a channel");
        return;
    }
    ymActor_t *a = ymActorOf(o);
    s_SetPosition(s, a);
    s_SetCone(s);
    plSoundDistanceMap_t map = {sizeof(plSoundDistanceMap_t), s->distMap[0], s->distMap[1], s->distMap[2]};
    plSoundSetDistanceMapping(session, s->channel, 0, &map);
    plSoundEnableChannel(session, s->channel, 0, (s->soundType & YM_SND_POSITIONAL) ? YM_SND_FEATURES : 0);
    ymSound_t *sound = (ymSound_t *)a->base->data;
    // The loop argument is -1 for LOOP and 0 for PLAY. Position, cone, distances and features are
    // set before this call, so the sound starts with them in place.
    if (plSoundPlayEx(session, s->channel, 1, sound ? sound->handle : 0, s->playMode == YM_PLAY_LOOP ? -1 : 0, 0) !=
        0)
        ylLogWrite(1, "s_ActorTypeUpdate: failed to play sound");
}

// A cyan star around the position and a red line along the direction.
static void s_Draw(ygObject_t *o, Y3DCAMERA *camera)
{
    ymActorSnd_t *s = s_Snd(o, nullptr);
    if (!s || !camera)
        return;
    // Bounds of this type come from ymActorRefreshPointBounds, so boxMin serves as the position.
    const float *p = ymActorOf(o)->boxMin;
    static const float ends[7][6] = {
        {-1, 0, 0, 1, 0, 0},  {-1, 0, 1, 1, 0, -1},  {-1, 0, -1, 1, 0, 1}, {0, -1, 0, 0, 1, 0},
        {0, -1, 1, 0, 1, -1}, {0, -1, -1, 0, 1, 1},  {0, 0, -1, 0, 0, 1},
    };
    Y3D_SetTexture(0, nullptr);
    for (const auto &e : ends)
        Y3D_DrawLine3D(camera, p[0] + e[0], p[1] + e[1], p[2] + e[2], 0, 1, 1, 1, p[0] + e[3], p[1] + e[4],
                       p[2] + e[5], 0, 1, 1, 1);
    Y3D_DrawLine3D(camera, p[0], p[1], p[2], 1, 0, 0, 1, p[0] + 6 * s->direction[0], p[1] + 6 * s->direction[1],
                   p[2] + 6 * s->direction[2], 1, 0, 0, 1);
}

static void s_SetParam(ygObject_t *o, const char *keyword, const char *value)
{
    ymActorSnd_t *s = s_Snd(o, nullptr);
    if (!s)
        return;
    float v[3];
    if (!strcmp(keyword, "MODE")) {
        ymActorParamPlayMode(value, &s->playMode);
    } else if (!strcmp(keyword, "CONE")) {
        // Fewer than three numbers leave the cone as it was.
        if (sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]) == 3)
            ymActorSetSndCone(o, v[0], v[1], v[2]);
    } else if (!strcmp(keyword, "DISTMAP")) {
        if (sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]) == 3)
            ymActorSetSndDistMap(o, v[0], v[1], v[2]);
    } else if (!strcmp(keyword, "ATTENUATE")) {
        // The two flag keywords ignore their value and can only switch a flag on.
        s->soundType |= YM_SND_ATTENUATE;
    } else if (!strcmp(keyword, "POSITIONAL")) {
        s->soundType |= YM_SND_POSITIONAL;
    }
}

// Writes 48 bytes: the magic, nine floats, the sound type and the play mode. The channel is left
// out because it has meaning only in the running session.
static int s_Write(std::string *out, ygObject_t *o)
{
    ymActorSnd_t *s = (ymActorSnd_t *)ymActorOf(o)->typeData;
    if (!s)
        return 0;
    ybAppendU32(*out, YM_ACTOR_MAGIC1);
    ygDataAppendF32s(*out, s->direction, 3);
    ygDataAppendF32s(*out, s->cone, 3);
    ygDataAppendF32s(*out, s->distMap, 3);
    ybAppendU32(*out, s->soundType);
    ybAppendU32(*out, (uint32_t)s->playMode);
    return 1;
}

static int s_Read(ygObject_t *o, yfFile_t *f)
{
    ymActorSnd_t *s = (ymActorSnd_t *)ymActorOf(o)->typeData;
    uint32_t magic = 0, type = 0, mode = 0;
    float v[9];
    // The fields go into locals first, so a block that ends early leaves the record unchanged.
    if (!s || !ygDataReadU32(f, &magic) || magic != YM_ACTOR_MAGIC1 || !ygDataReadF32s(f, v, 9) ||
        !ygDataReadU32(f, &type) || !ygDataReadU32(f, &mode))
        return 0;
    memcpy(s->direction, v, sizeof s->direction);
    memcpy(s->cone, v + 3, sizeof s->cone);
    // The saved distances are already in mixer units. Passing them through ymActorSetSndDistMap
    // would scale them by 0.25 again on each load.
    memcpy(s->distMap, v + 6, sizeof s->distMap);
    s->soundType = (uint8_t)type;
    s->playMode = (int32_t)mode;
    return 1;
}

void ymActorSndSetOps(ymActorTypeOps_t *t)
{
    t->typeNew[YM_ACTOR_SOUND] = s_New;
    t->typeFree[YM_ACTOR_SOUND] = s_Free;
    t->refreshWorld[YM_ACTOR_SOUND] = ymActorRefreshPlainMatrix;
    t->refreshBounds[YM_ACTOR_SOUND] = ymActorRefreshPointBounds;
    t->refreshPosition[YM_ACTOR_SOUND] = s_RefreshPosition;
    t->update[YM_ACTOR_SOUND] = s_ActorTypeUpdate;
    t->draw[YM_ACTOR_SOUND] = s_Draw;
    t->setParam[YM_ACTOR_SOUND] = s_SetParam;
    t->write[YM_ACTOR_SOUND] = s_Write;
    t->read[YM_ACTOR_SOUND] = s_Read;
}

void ymActorSetSndType(ygObject_t *o, uint8_t type)
{
    if (ymActorSnd_t *s = s_Snd(o, "ymActorSetSndType"))
        s->soundType = type;
}

uint8_t ymActorGetSndType(ygObject_t *o)
{
    ymActorSnd_t *s = s_Snd(o, "ymActorGetSndType");
    return s ? s->soundType : 0;
}

void ymActorSetSndPlayMode(ygObject_t *o, int32_t mode)
{
    // Only the wish is stored; the channel is taken or released by the next update.
    if (ymActorSnd_t *s = s_Snd(o, "ymActorSetSndPlayMode"))
        s->playMode = mode;
}

void ymActorSetSndCone(ygObject_t *o, float c1, float c2, float c3)
{
    // A sound that is playing gets the new cone at its next position refresh, since the mixer is
    // not called here.
    if (ymActorSnd_t *s = s_Snd(o, "ymActorSetSndCone")) {
        s->cone[0] = c1;
        s->cone[1] = c2;
        s->cone[2] = c3;
    }
}

void ymActorSetSndDistMap(ygObject_t *o, float d1, float d2, float d3)
{
    if (ymActorSnd_t *s = s_Snd(o, "ymActorSetSndDistMap")) {
        // World distances become mixer units, so 400 is stored as 100. The third value is not a
        // scaled distance and stays as given.
        s->distMap[0] = d1 * YM_SND_SCALE;
        s->distMap[1] = d2 * YM_SND_SCALE;
        s->distMap[2] = d3;
    }
}
