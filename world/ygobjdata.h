// Type data of sound sources (type 12), particle systems (10), palettes (9), lights (4) and paths
// (5): the record each becomes in memory and its read, write, create and free operations, which the
// object-file tables call (ygObjectTypeOps). All file fields are little-endian; f32 is an IEEE
// single. A reader takes the object's name (for messages) and the open file and closes it; a
// writer takes the data and the open output file and closes it; 1 written, 0 failed.
//
// Sound source in a file: i16 name length and the wave file's name, i16 target length (0 = none)
// and target name, i16 owner length and owner name, u8 kind, then four vectors of three f32. Names
// are at most 255 bytes; a negative length or a longer name refuses the object.
//
// Particle system in a file: u16 emitter count and the emitter records, u16 attractor count and the
// attractor records (14 fields of 4 bytes each). An emitter record is the emitter's settings in a
// fixed order (see ygReadEmitter), with the palette's name after the palette settings when the
// palette mode is not 0 and the panel flags and texture map's name after the shape when the shape
// is 3 (panel); each name is a u32 length (0 = none) and its bytes.
//
// Palette in a file: 256 records of five u8 (index, red, green, blue, alpha), in any order.
// Light in a file: a u32 and twelve f32 (52 bytes), kept as read.
// Path in a file: u8 control byte, u8 closed flag, 2 x f32 parameters, u16 point count and the
// points (P_X, P_Y, P_Z, P_T as f32). A path whose last point repeats the first within 1e-5 is
// closed.
#pragma once
#include <cstdint>

#include "engine/content/y3dparticle.h"
#include "engine/content/y3dspline.h"
#include "engine/y3dpalette.h"
#include "platform/sound/plsound.h"
#include "runtime/yfile.h"
#include "runtime/ylist.h"
#include "world/ygobject.h"

// Longest name a type-data record may carry.
#define YG_DATA_NAME_MAX 255

// ---- sound sources (type 12) ----

typedef struct {
    char *wave;     // the wave file's name, read through the file manager
    char *target;   // or null
    char *owner;    // "" when the file gives none
    uint8_t kind;
    float vectors[4][3];    // kept and stored as given
    plSoundWave_t handle;   // the mixer's wave on ygEngine.sound, 0 when none
    uint8_t state;
} ygSoundSource_t;

// The defaults: everything 0 but the third vector (100000, 100000, 1) and 360 in the fourth.
ygSoundSource_t *ygNewSoundSource(void);
// Reads the record and opens its wave in the mixer from memory; null when the wave cannot be had.
ygSoundSource_t *ygReadSound(const char *name, yfFile_t *file);
int ygWriteSound(ygSoundSource_t *sound, yfFile_t *file);
// Frees the names and gives the wave back to the mixer.
void ygFreeSound(ygSoundSource_t *sound);

// ---- particle systems (type 10) ----

typedef struct {
    Y3DEMITTER *emitter;      // owned by the engine system it was added to
    ygObject_t *palette;      // type 9, one reference, or null
    ygObject_t *textureMap;   // type 3, one reference, or null
    int32_t paletteMode;      // as stored; the engine emitter has mode 0 without a palette
} ygEmitter_t;

typedef struct {
    listCell_t *emitters;        // ygEmitter_t, newest first
    listCell_t *attractors;      // Y3DATTRACTOR (owned by the engine system), newest first
    Y3DPARTICLESYSTEM *system;   // emitters and attractors in file order
    float values[3];             // travel with copies, not stored in files
} ygParticleSystem_t;

// An enabled engine system with empty lists; null without a particle pool.
ygParticleSystem_t *ygCreateParticleSystem(void);
// An enabled emitter, emit mode constant, alpha modulate, all else zero.
ygEmitter_t *ygCreateEmitter(void);
// An enabled attractor, all else zero.
Y3DATTRACTOR *ygCreateAttractor(void);
ygParticleSystem_t *ygReadParticleSystem(const char *name, yfFile_t *file);
// Emitters and attractors are written in list order, newest first.
int ygWriteParticleSystem(ygParticleSystem_t *system, yfFile_t *file);
// One emitter record; null (after a log line) when it is damaged or its palette or texture map
// cannot be had, or when the engine refuses its settings.
ygEmitter_t *ygReadEmitter(yfFile_t *file);
int ygWriteEmitter(ygEmitter_t *emitter, yfFile_t *file);
Y3DATTRACTOR *ygReadAttractor(yfFile_t *file);
int ygWriteAttractor(Y3DATTRACTOR *attractor, yfFile_t *file);
// A new system with the source's values, copies of its emitters (without live particles, palette
// and texture map got again by name) and of its attractors; its lists run opposite to the source's.
ygParticleSystem_t *ygCopyParticleSystem(ygParticleSystem_t *system);
// The copy into a system made by ygCreateParticleSystem (for ygCopyObject): 1 done, 0 failed.
int ygCopyParticleSystemInto(ygParticleSystem_t *from, ygParticleSystem_t *to);
void ygFreeParticleSystem(ygParticleSystem_t *system);

// ---- palettes (type 9) ----

// In the rendering context's 32-bit texture format, or 8 bits per channel without a context.
Y3DPALETTE *ygNewPalette(void);
Y3DPALETTE *ygReadPalette(const char *name, yfFile_t *file);
int ygWritePalette(Y3DPALETTE *palette, yfFile_t *file);
void ygFreePalette(Y3DPALETTE *palette);

// ---- lights (type 4) ----

typedef struct {
    uint32_t kind;
    float values[12];
} ygLight_t;

ygLight_t *ygNewLight(void);
ygLight_t *ygReadLight(const char *name, yfFile_t *file);
int ygWriteLight(ygLight_t *light, yfFile_t *file);
void ygFreeLight(ygLight_t *light);

// ---- paths (type 5): the engine's ygPath_t ----

ygPath_t *ygNewPath(void);
ygPath_t *ygReadPath(const char *name, yfFile_t *file);
int ygWritePath(ygPath_t *path, yfFile_t *file);
// Frees the work array and the list cells when there is a work array, else every point.
void ygFreePath(ygPath_t *path);
