// Surface descriptions: colours, transparency, shine, switches, two texture frame sequences and a
// sliding texture offset that drawing adds to every texture coordinate.
#pragma once
#include <cstdint>

#include "engine/y3dtexture.h"
#include "runtime/y3dlist.h"

// Switch bits.
enum {
    Y3D_MAT_TWOSIDED = 1,
    Y3D_MAT_ALPHA = 2,
    Y3D_MAT_ALPHATEST = 4,
    Y3D_MAT_GLASS = 8,
    Y3D_MAT_WIRE = 16,
    Y3D_MAT_ENVMAP = 32,
    Y3D_MAT_NONBLOCK = 64,
    Y3D_MAT_GLOSS = 128,
    Y3D_MAT_HIGHLIGHTED = 0x100000,   // the colours are scaled for a logo highlight
};

typedef struct {
    Y3DTEXTURE *texture;    // current frame
    Y3DTEXTURE *texture2;   // current second texture
    float diffuse[3];
    float specular[3];
    float selfIllum[3];
    // 0 (clear) to 1 (opaque) everywhere in the engine; material objects stored with 0..255
    // convert when they are read or written.
    float alpha;
    float shine;
    float shineScale;
    uint32_t flags;        // Y3D_MAT_ bits
    Y3DLIST *frames;       // textures, not owned
    Y3DLIST *frames2;      // textures, not owned
    float frameTime;       // seconds per frame; 0 or less: one frame per update
    float frameTime2;
    int32_t frameIndex;
    int32_t slide;
    float offset[2];       // u, v, kept in [0, 1)
    float slideSpeed[2];   // per second
    void *owner;           // the world-model object that owns the material
    float elapsed;         // seconds into the current frame run
} Y3DMATERIAL;

// A material with the defaults; a texture given becomes the current texture and the first frame.
Y3DMATERIAL *Y3D_MaterialCreate(Y3DTEXTURE *texture);
// Frees the frame lists and the record, not the textures.
void Y3D_MaterialFree(Y3DMATERIAL *m);
void Y3D_MaterialSetOwner(Y3DMATERIAL *m, void *owner);
void *Y3D_MaterialGetOwner(Y3DMATERIAL *m);
// Appends a frame; the first frame of an empty list also becomes the current texture.
void Y3D_MaterialAddTexture(Y3DMATERIAL *m, Y3DTEXTURE *texture);
// Slides the offset and steps the first frame sequence by the elapsed seconds.
void Y3D_MaterialUpdate(Y3DMATERIAL *m, float seconds);
