// Palettes of 256 colours (device pixels of one format and float colours) and 8-bit PCX pictures.
#pragma once
#include <cstdint>

#include "engine/content/ydir.h"
#include "engine/y3dtexture.h"

typedef struct {
    Y3DCHANNELS channels;       // of the pixel format the device colours are packed for
    uint32_t device[256];
    float colour[256][4];       // red, green, blue, alpha, 0 to 1
} Y3DPALETTE;

Y3DPALETTE *Y3D_PaletteCreate(const Y3DCHANNELS *channels);
void Y3D_PaletteFree(Y3DPALETTE *p);
// Indices outside 0..255 and a null palette are ignored.
void Y3D_PaletteSetEntry(Y3DPALETTE *p, int index, int r, int g, int b, int a);
Y3DPALETTE *Y3D_PaletteCopy(const Y3DPALETTE *p);

// One palette index per pixel, height x pitch bytes (pitch = width rounded up to 4), freed with
// free(); palette (768 bytes, red, green, blue) when not null. Null when the file cannot be
// opened or does not hold together (header, sizes, short data).
uint8_t *Y3D_ReadPCX(YDIR *dir, const char *name, int *width, int *height, int *pitch, uint8_t *palette);
// The same on an open file, which stays open.
uint8_t *Y3D_ReadPCXFile(YDIRFILE *f, int *width, int *height, int *pitch, uint8_t *palette);
// Writes an 8-bit run-length PCX with a 256-entry palette (768 bytes, red, green, blue).
// 1, or 0 when the file cannot be written.
int Y3D_WritePCX(const char *path, const uint8_t *palette, const uint8_t *pixels, int width, int height, int pitch);
