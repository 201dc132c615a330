// Sound actors (type 1): a sound-file object played on a mixer channel of the rendering context's
// session, placed at the actor's position (world units x 0.25), aimed along the actor's x axis,
// with a cone and a distance mapping. The play mode decides: 0 STOP frees the channel, 1 LOOP loops,
// 2 PLAY plays once and turns to STOP when the wave has ended. Without a session nothing is played.
#pragma once
#include <cstdint>

#include "world/ymactor.h"

enum {
    YM_SND_ATTENUATE = 1,   // kept and saved; nothing reads it
    YM_SND_POSITIONAL = 2,
};

// The features a positional channel is switched to.
#define YM_SND_FEATURES 0x109
// Mixer units per world unit.
#define YM_SND_SCALE 0.25f

typedef struct {
    float direction[3];   // the actor's x axis in world space
    float cone[3];        // handed unchanged to the mixer
    float distMap[3];     // handed to the mixer; set through ymActorSetSndDistMap scaled
    int32_t channel;      // held channel, -1 for none
    uint8_t soundType;    // YM_SND_*
    int32_t playMode;     // ymPlayMode_t: STOP, LOOP or PLAY
} ymActorSnd_t;

// Fills row 1 of the table.
void ymActorSndSetOps(ymActorTypeOps_t *ops);
ymActorSnd_t *ymActorSndNew(ygObject_t *base);

void ymActorSetSndType(ygObject_t *actor, uint8_t type);
uint8_t ymActorGetSndType(ygObject_t *actor);
void ymActorSetSndPlayMode(ygObject_t *actor, int32_t mode);
void ymActorSetSndCone(ygObject_t *actor, float c1, float c2, float c3);
// Stores d1 and d2 x 0.25 and d3 as given.
void ymActorSetSndDistMap(ygObject_t *actor, float d1, float d2, float d3);
