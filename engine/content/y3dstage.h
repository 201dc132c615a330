// Stages: the named textures, procedural textures, materials, animations, palettes, script
// objects and particle systems that a scene script fills, with the three pixel formats its
// textures are made in. A stage owns what its lists hold; names compare exactly.
#pragma once

#include "engine/content/y3dmaterial.h"
#include "engine/y3dtexture.h"
#include "runtime/y3dlist.h"

typedef struct Y3DPROCTEX_s Y3DPROCTEX;
typedef struct Y3DANIMATE_s Y3DANIMATE;
typedef struct Y3DOBJECT_s Y3DOBJECT;
typedef struct Y3DPARTICLESYSTEM_s Y3DPARTICLESYSTEM;
typedef struct Y3DWORLD_s Y3DWORLD;

typedef struct {
    Y3DLIST *textures;          // Y3DTEXTURE by name
    Y3DLIST *procTextures;      // Y3DPROCTEX by name
    Y3DLIST *materials;         // Y3DMATERIAL by name
    Y3DLIST *animations;        // unnamed Y3DANIMATE
    Y3DLIST *palettes;          // palettes by name
    Y3DLIST *objects;           // Y3DOBJECT by name
    Y3DLIST *particleSystems;   // Y3DPARTICLESYSTEM by name
    Y3DPIXELFORMAT *rgb;        // the rendering context's formats, not owned
    Y3DPIXELFORMAT *rgba;
    Y3DPIXELFORMAT *alphaTest;
} Y3DSTAGE;

Y3DSTAGE *Y3D_StageCreate(Y3DPIXELFORMAT *rgb, Y3DPIXELFORMAT *rgba, Y3DPIXELFORMAT *alphaTest);
// Frees particle systems, script objects, palettes, animations, materials, procedural textures
// and textures, in that order, then the lists and the stage.
void Y3D_StageFree(Y3DSTAGE *stage);

// Add appends under the name and does nothing unless stage, item and name are all given;
// remove drops every entry of that item without freeing it.
void Y3D_StageAddTexture(Y3DSTAGE *stage, Y3DTEXTURE *texture, const char *name);
void Y3D_StageRemoveTexture(Y3DSTAGE *stage, Y3DTEXTURE *texture);
void Y3D_StageAddMaterial(Y3DSTAGE *stage, Y3DMATERIAL *material, const char *name);
void Y3D_StageRemoveMaterial(Y3DSTAGE *stage, Y3DMATERIAL *material);
void Y3D_StageAddPalette(Y3DSTAGE *stage, void *palette, const char *name);
void Y3D_StageRemovePalette(Y3DSTAGE *stage, void *palette);
void Y3D_StageAddObject(Y3DSTAGE *stage, Y3DOBJECT *object, const char *name);
void Y3D_StageRemoveObject(Y3DSTAGE *stage, Y3DOBJECT *object);
void Y3D_StageAddParticleSystem(Y3DSTAGE *stage, Y3DPARTICLESYSTEM *system, const char *name);
void Y3D_StageRemoveParticleSystem(Y3DSTAGE *stage, Y3DPARTICLESYSTEM *system);

// Lookups: null for a null stage or no match.
void *Y3D_StageFindPalette(Y3DSTAGE *stage, const char *name);
Y3DMATERIAL *Y3D_StageFindMaterial(Y3DSTAGE *stage, const char *name);
Y3DOBJECT *Y3D_StageFindObject(Y3DSTAGE *stage, const char *name);
Y3DPARTICLESYSTEM *Y3D_StageFindParticleSystem(Y3DSTAGE *stage, const char *name);
// Plain textures first, then the procedural textures, which give their own texture.
Y3DTEXTURE *Y3D_StageFindTexture(Y3DSTAGE *stage, const char *name);

// Per-frame step: animations, procedural textures, materials, script objects (only with a
// world scene), particle systems.
void Y3D_StageUpdate(Y3DSTAGE *stage, Y3DWORLD *world, float seconds);
