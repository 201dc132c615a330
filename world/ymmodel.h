// Model object types read by name from plain content files: compiled models with their scene
// scripts ("geometry", type 14), key-frame animations (17), terrain folders (18), particle-system
// scripts (19) and WAV sounds (20). Each reader reads its files whole through the file manager
// (updates folder, then packs), gathers them into an in-memory YDIR that never falls through to the
// disk, hands them to the engine readers and keeps the engine records. Every failure logs one
// level-1 line and gives null.
//
// A model "x.y3c" comes with "x.Y3M" (its scene script, required), "x.Y3T" (texture-map names, one
// a line, optional) and "x.Y3I" (instance text, optional). An animation's play-mode ranges come
// from its track file, the name with its last character replaced by 'r': lines "MODE first last".
// A terrain folder holds "elevdata.raw" (2048 x 2048 16-bit samples), texture sets "*.raw", and
// optionally "texsets.dat", "ruledata.pcx" (512 x 512), "tmult.mip" and "water.tga".
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/content/y3dparticle.h"
#include "engine/content/y3dstage.h"
#include "engine/content/ygterrainrules.h"
#include "engine/y3dmodel.h"
#include "engine/y3dscreen.h"
#include "platform/sound/plsound.h"
#include "runtime/yfile.h"
#include "runtime/ylist.h"
#include "world/ygobject.h"

enum {
    YM_GEOM_TRANSLUCENT = 1,   // a material of the stage has the alpha or glass flag
    YM_GEOM_KEYS = 2,          // nodes named "geomkey<n>" exist
};

typedef struct {
    Y3DGEOM *model;
    Y3DMESH *mesh;   // collision mesh: the "convexhull" node's, else the root's
    Y3DGEOMNODE *root;
    Y3DSTAGE *stage;           // the model's materials
    listCell_t *textureMaps;   // ygObject_t of type 3 named by the texture list, each held
    float boxMin[3], boxMax[3];
    float centre[3];
    float radius;
    char *instanceText;     // the whole ".Y3I" file, or null
    uint8_t stageUpdated;   // set by the solid actors
    uint32_t flags;         // YM_GEOM_*
    int keyCount;           // highest "geomkey" number + 1
    int lodCount;           // 1 + the run of nodes "lod1", "lod2", ...
} ymGeom_t;

// Play modes (ymPlayMode_t): the codes 4..24 carry frame ranges in animations.
enum {
    YM_PLAY_STOP = 0,
    YM_PLAY_LOOP = 1,
    YM_PLAY_PLAY = 2,
    YM_PLAY_REVERSE = 3,
    YM_PLAY_FIRST_RANGE = 4,
    YM_PLAY_LAST_RANGE = 24,
};
typedef int ymPlayMode_t;
#define YM_PLAY_RANGES (YM_PLAY_LAST_RANGE - YM_PLAY_FIRST_RANGE + 1)

typedef struct {
    Y3DKEYFRAMES *frames;
    int16_t ranges[YM_PLAY_RANGES][2];   // first and last frame of modes 4..24, -1 until set
} ymAnimation_t;

#define YM_ELEVATION_SIDE 2048
#define YM_ELEVATION_BYTES (YM_ELEVATION_SIDE * YM_ELEVATION_SIDE * 2)
#define YM_RULEMAP_SIDE 512
#define YM_TERRAIN_MEMBERS 256   // texture sets a terrain keeps; more are logged and left

typedef struct {
    Y3DTEXTURE *multiplier;    // "tmult.mip", or null
    Y3DTEXTURE *water;         // "water.tga", or null
    // "elevdata.raw" (YM_ELEVATION_BYTES), or null: the file's mapped view while elevationFile is
    // open (a pack member's view lasts until the file manager is destroyed), else a copy of its own.
    const uint8_t *elevation;
    yfFile_t *elevationFile;   // the open file elevation lies in, or null
    ygTerrainRules_t *rules;   // from "texsets.dat", or null
    uint8_t *ruleMap;          // YM_RULEMAP_SIDE x YM_RULEMAP_SIDE bytes of "ruledata.pcx", or null
} ymTerrain_t;

typedef struct {
    Y3DPARTICLESYSTEM *system;   // the first particle system of the stage (the stage owns it)
    Y3DSTAGE *stage;
    listCell_t *textureMaps;   // ygObject_t of type 3 named by "TEXTURE" lines, each held
    float boxMin[3], boxMax[3];
} ymPartSys_t;

typedef struct {
    uint8_t format[16];     // the "fmt " chunk's PCM format
    plSoundWave_t handle;   // on ygEngine.sound
    uint8_t *bytes;         // the whole file, kept while the wave lives
    size_t size;
} ymSound_t;

ymGeom_t *ymGeomRead(const char *name);
// The material's frame list becomes the animated map's frames (first frame shown, clock zeroed,
// frame time the map's delay); a still map changes nothing.
void ymMaterialBindFrames(Y3DMATERIAL *material, const ygTextureMap_t *map);
ymGeom_t *ymGeomNew(void);
void ymGeomFree(ymGeom_t *geom);

ymAnimation_t *ymAnimationRead(const char *name);
ymAnimation_t *ymAnimationNew(void);   // every range -1
void ymAnimationFree(ymAnimation_t *animation);
// Compared without case; any other name, or none, gives 0 (STOP).
ymPlayMode_t ymPlayModeFromName(const char *name);
// 1 and the two frames when mode is 4..24 and both frames are 0 or more; else 0.
int ymAnimationGetModeRange(int *first, int *last, ygObject_t *animation, ymPlayMode_t mode);
// Key-frame rate, -1 without an animation; frame count, 0 without one.
int ymAnimationGetRate(ygObject_t *animation);
int ymAnimationGetFrameCount(ygObject_t *animation);

ymTerrain_t *ymTerrainRead(const char *folder);
ymTerrain_t *ymTerrainNew(void);
void ymTerrainFree(ymTerrain_t *terrain);
// Rule-map byte at world position x, y: column trunc(x / 2048) - 256, row trunc(y / 2048) - 256;
// 0 without a rule map or outside it.
int ymTerrainRuleAt(ygObject_t *terrain, float x, float y);

ymPartSys_t *ymPartSysRead(const char *name);
ymPartSys_t *ymPartSysNew(void);
void ymPartSysFree(ymPartSys_t *partSys);

ymSound_t *ymSoundRead(const char *name);
ymSound_t *ymSoundNew(void);
void ymSoundFree(ymSound_t *sound);
