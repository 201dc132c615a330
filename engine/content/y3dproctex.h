// Procedural textures computed on the processor and written into an engine texture at every
// step: fire (a blurred 8-bit heat field fed by a circling hot spot, shown through a palette) and
// water (a 16-bit ripple field with a drop every 32 steps, shown as slope shading through a
// palette or as a refraction of another texture).
#pragma once
#include <cstdint>

#include "engine/y3dpalette.h"
#include "engine/y3dtexture.h"

enum {
    Y3D_PTEX_FIRE = 0,
    Y3D_PTEX_WATER = 1,
};

// One simulation step for one fixed width and height; every neighbour wraps around both edges.
// Fire: dst = the four-neighbour average of src. Water: src holds the current heights, dst the
// previous ones, which become the next heights.
typedef void (*Y3DPTEXFIRESTEP)(const uint8_t *src, uint8_t *dst);
typedef void (*Y3DPTEXWATERSTEP)(const int16_t *src, int16_t *dst);

// The step families: entry s(height) x 7 + s(width), s(n) = log2(n) - 2 for the sides 4 to 256.
extern const Y3DPTEXFIRESTEP Y3D_PTexFireStep[49];
extern const Y3DPTEXWATERSTEP Y3D_PTexWaterStep[49];

struct Y3DPROCTEX_s {
    int32_t kind;            // Y3D_PTEX_FIRE or Y3D_PTEX_WATER
    Y3DTEXTURE *texture;     // owned, one mip level, written at every step
    Y3DPALETTE *palette;     // not owned; its device colours are in the texture's pixel format
    int32_t width, height;   // each one of 4, 8, 16, 32, 64, 128, 256
    int32_t bufferSize;      // bytes of one buffer: w x h (fire), 2 x w x h (water)
    int32_t is16;            // the texture has 2 bytes per pixel (else 4)
    union {
        Y3DPTEXFIRESTEP fire;
        Y3DPTEXWATERSTEP water;
    } step;
    void *bufA, *bufB;       // bytes (fire) or signed 16-bit heights (water), row by row
    // Fire.
    int32_t rising;          // the field scrolls up one row per step
    int32_t riseWrap;        // the row leaving the top comes back at the bottom
    int32_t spotAngle;       // tenths of a degree
    // Water.
    Y3DTEXTURE *source;      // refracted texture (same size, 2 bytes per pixel), not owned, or null
    int32_t dropCounter;
};
typedef struct Y3DPROCTEX_s Y3DPROCTEX;

// Null without palette or pixel format, for a side that is not one of the seven sizes, when the
// texture cannot be made, or for a pixel size the kind does not write (fire: 2 or 4 bytes,
// water: 2 bytes).
Y3DPROCTEX *Y3D_PTexFireCreate(const Y3DPIXELFORMAT *pf, Y3DPALETTE *palette, int width, int height);
Y3DPROCTEX *Y3D_PTexWaterCreate(const Y3DPIXELFORMAT *pf, Y3DPALETTE *palette, int width, int height);
// Free the buffers, the texture and the record; each ignores null and the other kind.
void Y3D_PTexFireFree(Y3DPROCTEX *p);
void Y3D_PTexWaterFree(Y3DPROCTEX *p);
void Y3D_ProcTexFree(Y3DPROCTEX *p);
// One step each; null and other kinds are ignored.
void Y3D_PTexFireUpdate(Y3DPROCTEX *p);
void Y3D_PTexWaterUpdate(Y3DPROCTEX *p);
void Y3D_ProcTexUpdate(Y3DPROCTEX *p);

// Palette expansion: each index byte in order becomes its colour table entry (the 16-bit forms
// keep the low 16 bits). The pitch forms write width pixels a row, then skip gap bytes.
void Y3D_PTexExpand16(const uint8_t *indices, void *pixels, const uint32_t *colours, int count);
void Y3D_PTexExpand16Pitch(const uint8_t *indices, void *pixels, const uint32_t *colours, int width, int height, int gap);
void Y3D_PTexExpand32(const uint8_t *indices, void *pixels, const uint32_t *colours, int count);
void Y3D_PTexExpand32Pitch(const uint8_t *indices, void *pixels, const uint32_t *colours, int width, int height, int gap);
