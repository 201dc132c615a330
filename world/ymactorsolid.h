// Solid actors (type 3): a geometry object (compiled model, stage, key and LOD nodes) placed in the
// world. Play modes drive the key nodes or an animation; LOD nodes switch by distance; a sprite
// turns about z to face the view camera; a highlight draws the box edges; a texture override
// replaces the model's material named "override" only while this actor is drawn, since one geometry
// serves every solid that shows it.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "world/ymactor.h"
#include "world/ymmodel.h"

enum {
    YM_SOLID_SPRITE = 1,
    YM_SOLID_HIGHLIGHT = 2,
    YM_SOLID_VISIBLE = 4,
    YM_SOLID_COLLIDE = 8,
    YM_SOLID_WIREFRAME = 16,
    YM_SOLID_REFLECT = 32,
    YM_LOD_DISTANCE = 64,
    YM_LOD_COARSEST = 128,
    YM_LOD_FIXED = 256,
    YM_LOD_MODES = YM_LOD_DISTANCE | YM_LOD_COARSEST | YM_LOD_FIXED,
    YM_SOLID_DEFAULT = YM_SOLID_VISIBLE | YM_SOLID_COLLIDE | YM_LOD_FIXED,
};

// Play modes beyond the first four (ymmodel.h): ranges of animations.
enum {
    YM_PLAY_WALK = 4,
    YM_PLAY_IDLE = 5,
    YM_PLAY_RUN = 6,
    YM_PLAY_TURN = 7,
    YM_PLAY_SLIDER = 8,
    YM_PLAY_SLIDEL = 9,
    YM_PLAY_FLY = 10,
    YM_PLAY_BACKWARDS = 11,
    YM_PLAY_WAVE = 12,
    YM_PLAY_EMOTE10 = 21,
    YM_PLAY_FLYLOOP = 22,
    YM_PLAY_IDLE2 = 23,
    YM_PLAY_IDLE3 = 24,
};

typedef struct {
    uint8_t highlight[3];
    uint32_t flags;             // YM_SOLID_* and one YM_LOD_* mode
    ygObject_t *textureOverride;   // texture map, held, or null
    Y3DMATERIAL *overrideMaterial; // own copy of the model's "override" material, or null
    int32_t materialSet;
    ygObject_t *animation;      // held, or null
    float frame;
    int32_t playMode;
    float playSpeed;
    uint8_t lod;
} ymActorSolid_t;

// Fills row 3 of the table.
void ymActorSolidSetOps(ymActorTypeOps_t *ops);
ymActorSolid_t *ymActorSolidNew(ygObject_t *base);

// Accessors: setters change nothing and getters give 0 for an actor that is not a solid.
void ymActorSolidSetSprite(ygObject_t *actor, int on);
int ymActorSolidGetSprite(ygObject_t *actor);
void ymActorSolidSetHighlight(ygObject_t *actor, int on);
int ymActorSolidGetHighlight(ygObject_t *actor);
void ymActorSolidSetVisible(ygObject_t *actor, int on);
int ymActorSolidGetVisible(ygObject_t *actor);
void ymActorSolidSetCollide(ygObject_t *actor, int on);
int ymActorSolidGetCollide(ygObject_t *actor);
void ymActorSolidSetWireframe(ygObject_t *actor, int on);
int ymActorSolidGetWireframe(ygObject_t *actor);
int ymActorSolidGetReflect(ygObject_t *actor);
// A value without an LOD bit clears the mode.
void ymActorSolidSetLODMode(ygObject_t *actor, uint32_t mode);
uint32_t ymActorSolidGetLODMode(ygObject_t *actor);
void ymActorSolidSetLOD(ygObject_t *actor, uint8_t level);
void ymActorSolidSetHighlightColor(ygObject_t *actor, uint8_t r, uint8_t g, uint8_t b);
// Takes over the caller's reference; the one held before is released.
void ymActorSolidSetAnimation(ygObject_t *actor, ygObject_t *animation);
ygObject_t *ymActorSolidGetAnimation(ygObject_t *actor);
void ymActorSolidSetPlayMode(ygObject_t *actor, int32_t mode);
int32_t ymActorSolidGetPlayMode(ygObject_t *actor);
void ymActorSolidSetPlaySpeed(ygObject_t *actor, float speed);
void ymActorSolidSetMaterialSet(ygObject_t *actor, int32_t set);
// Takes over the caller's reference to the texture map (null changes nothing); an override held
// before is released.
void ymActorSolidSetTextureOverride(ygObject_t *actor, ygObject_t *textureMap);
ygObject_t *ymActorSolidGetTextureOverride(ygObject_t *actor);

// Geometry helpers.
void ymGeomUpdateStage(ygObject_t *geometry, Y3DCAMERA *camera, float dt);
void ymGeomDraw(ygObject_t *geometry, Y3DCAMERA *camera, int reflect, int wireframe);
int ymGeomIsTranslucent(ygObject_t *geometry);
int ymGeomHasKeys(ygObject_t *geometry);
int ymGeomGetKeyCount(ygObject_t *geometry);   // -1 without geometry
int ymGeomGetLODCount(ygObject_t *geometry);   // -1 without geometry
// Shows only the node "geomkey<key>".
void ymGeomSetKey(ygObject_t *geometry, int key);
// Shows only the branch "lod<level>" when the model has it.
void ymGeomSetLOD(ygObject_t *geometry, uint8_t level);
