// Textures and the device's texture pixel formats. A texture keeps its pixels in a system-memory
// surface that the program writes level by level; the device gets its own copy only when the
// texture is bound, loaded again whenever the pixels changed. Device copies live in a least
// recently used list, released oldest first when video memory runs out. Texture records outlive
// a context close and a re-creation: only their device copies are dropped.
#pragma once
#include <cstdint>

#include "engine/y3dbatch.h"
#include "platform/device/plsurface.h"
#include "runtime/y3dlist.h"

enum {
    Y3D_PF_YUV = 1,
    Y3D_PF_PALETTE1 = 2,
    Y3D_PF_PALETTE2 = 3,
    Y3D_PF_PALETTE4 = 4,
    Y3D_PF_PALETTE8 = 5,
    Y3D_PF_RGB = 6,
    Y3D_PF_BUMPDUDV = 7,
    Y3D_PF_LUMINANCE = 8,
    Y3D_PF_FOURCC = 9,
};

typedef struct {
    uint32_t bits, loss, shift, mask;
} Y3DCHANNEL;

// Red, green, blue, alpha (other meanings for YUV, bump and luminance formats).
typedef struct {
    Y3DCHANNEL c[4];
} Y3DCHANNELS;

typedef struct {
    uint32_t kind;            // 0: none that a search matches
    uint32_t bitsPerPixel;
    uint32_t bytesPerPixel;
    Y3DCHANNELS channels;
    plPixelFormat_t format;
} Y3DPIXELFORMAT;

typedef struct Y3DRESIDENT_s Y3DRESIDENT;

struct Y3DTEXTURE_s {
    uint32_t width, height;
    Y3DPIXELFORMAT pixelFormat;   // a copy: it outlives the context's format list
    plSurface_t *surface;         // system memory, with its mip levels
    plSurface_t *deviceCopy;      // null while not resident
    plSurfaceDesc_t deviceDesc;   // description a device copy is made from
    uint32_t levels;              // mip-level count of the system-memory surface
    Y3DRESIDENT *resident;
    int dirty;
    int lockCount;
    uint32_t stage;
};
typedef struct Y3DTEXTURE_s Y3DTEXTURE;

struct Y3DRESIDENT_s {
    plSurface_t *deviceCopy;
    Y3DTEXTURE *texture;
    Y3DLISTNODE *node;
};

// Pixel formats.
int Y3D_EnumTextureFormat(const plPixelFormat_t *pf, void *pixelFormatList);
void Y3D_ChannelFromMask(Y3DCHANNEL *c, uint32_t mask);
// Fills kind, sizes and channels from pf->format and writes the description (at least 64 bytes).
void Y3D_PixelFormatDescribe(Y3DPIXELFORMAT *pf, char *text, int textSize);
// The first format of the open context with exactly that kind and channel bits, or null. The
// record belongs to the context and goes with it.
Y3DPIXELFORMAT *Y3D_PixelFormatFind(uint32_t kind, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
uint32_t Y3D_PixelPack(const Y3DCHANNELS *ch, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
void Y3D_PixelUnpack(const Y3DCHANNELS *ch, uint32_t pixel, uint32_t *r, uint32_t *g, uint32_t *b, uint32_t *a);
void Y3D_PixelUnpackRaw(const Y3DCHANNELS *ch, uint32_t pixel, uint32_t *r, uint32_t *g, uint32_t *b, uint32_t *a);

// Textures.
Y3DTEXTURE *Y3D_TextureCreate(const Y3DPIXELFORMAT *pf, uint32_t stage);
int Y3D_TextureSetSize(Y3DTEXTURE *t, uint32_t width, uint32_t height, uint32_t levels);
int Y3D_TextureLockRead(Y3DTEXTURE *t, uint32_t level, void **pixels, int *pitch);
int Y3D_TextureLockWrite(Y3DTEXTURE *t, uint32_t level, void **pixels, int *pitch);
void Y3D_TextureUnlock(Y3DTEXTURE *t, uint32_t level);
// Whether the texel at (u, v) of mip level 0 has any colour (u and v from 0 to 1; coordinates
// outside the texture are held at its edges). False for a null or empty texture, or when its
// pixels cannot be read.
bool Y3D_TextureTexelLit(Y3DTEXTURE *t, float u, float v);
// 1 when the texture has one level, an alpha channel, and every texel of the rectangle [x0, x1) x
// [y0, y1) of its pixels holds the channel's full alpha, the rectangle's texels taken held at the
// edges and wrapped around them, in each direction (so any addressing samples only such texels);
// else 0. An answer is kept while Y3D_ContentStamp stays (every write of texture pixels bumps it),
// since reading the pixels takes a lock.
int Y3D_TextureOpaqueRect(Y3DTEXTURE *t, int x0, int y0, int x1, int y1);
int Y3D_TextureUpload(Y3DTEXTURE *t);
void Y3D_TextureReleaseDeviceCopy(Y3DTEXTURE *t);
void Y3D_TextureReleaseSurface(Y3DTEXTURE *t);
void Y3D_TextureDropSurface(Y3DTEXTURE *t);
void Y3D_TextureFree(Y3DTEXTURE *t);
void Y3D_TextureEvictAll(void);
// Frees every texture record with its pixels, the texture and resident lists and the format list.
void Y3D_TextureShutdown(void);
// Makes the lists that do not exist yet and enumerates the open device's texture formats.
void Y3D_TextureInit(void);
int Y3D_TextureBuildMipmaps(Y3DTEXTURE *t);
void Y3D_DrawTexturedFan(Y3DTEXTURE *t, const Y3DTLVERTEX *vertices, int n);
