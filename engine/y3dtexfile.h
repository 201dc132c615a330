// Texture files: PPM, TGA, PCX and MIP loaders reading through the member directories, a colour
// key for each, the texture writer and the screenshot writer.
#pragma once
#include "engine/content/ydir.h"
#include "engine/y3dresult.h"
#include "engine/y3dtexture.h"

// 0, 17 no texture, 18 not found, 19 unknown extension, 20 the loader failed.
Y3DRESULT Y3D_TextureLoad(Y3DTEXTURE *t, YDIR *dir, const char *name);
Y3DRESULT Y3D_TextureLoadKeyed(Y3DTEXTURE *t, YDIR *dir, const char *name, int keyR, int keyG, int keyB);

// 1 on success, 0 on failure (short or lying file, bad magic, surface failure).
int Y3D_LoadPPM(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int keyR, int keyG, int keyB);
int Y3D_LoadTGA(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int keyR, int keyG, int keyB);
int Y3D_LoadPCX(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int keyR, int keyG, int keyB);
int Y3D_LoadMIP(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int keyR, int keyG, int keyB);

// Level 0 as a 24-bit TGA (".tga") or as raw rows. 0, 17, or 23 when the file cannot be written.
Y3DRESULT Y3D_TextureSave(Y3DTEXTURE *t, const char *path);
// The visible picture as a bottom-up 24-bit TGA with the gamma applied. 0, -1 without a context,
// -2 when the file cannot be written, -3 when the picture cannot be locked.
int Y3D_SaveScreenshot(const char *path, float gamma);
