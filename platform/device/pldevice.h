// The 3D device of the software device: render states, two texture stages, transforms and
// viewport, scenes and clears, indexed triangle lists, line and point lists of transformed
// vertices, untransformed vertices that the device transforms, clips and culls, vertex buffers,
// and the texture load that makes a device copy of a texture.
#pragma once
#include <cstdint>

#include "platform/device/pldraw.h"
#include "platform/device/plsurface.h"

typedef struct plDevice_s plDevice_t;

// Render states. Ids 0..95 and PL_RS_LIGHTING are known; any other id is refused.
enum {
    PL_RS_TEXTUREHANDLE = 1,
    PL_RS_ANTIALIAS = 2,
    PL_RS_TEXTUREADDRESS = 3,
    PL_RS_TEXTUREPERSPECTIVE = 4,
    PL_RS_WRAPU = 5,
    PL_RS_WRAPV = 6,
    PL_RS_ZENABLE = 7,
    PL_RS_FILLMODE = 8,
    PL_RS_SHADEMODE = 9,
    PL_RS_LINEPATTERN = 10,
    PL_RS_MONOENABLE = 11,
    PL_RS_ROP2 = 12,
    PL_RS_PLANEMASK = 13,
    PL_RS_ZWRITEENABLE = 14,
    PL_RS_ALPHATESTENABLE = 15,
    PL_RS_LASTPIXEL = 16,
    PL_RS_TEXTUREMAG = 17,
    PL_RS_TEXTUREMIN = 18,
    PL_RS_SRCBLEND = 19,
    PL_RS_DESTBLEND = 20,
    PL_RS_TEXTUREMAPBLEND = 21,
    PL_RS_CULLMODE = 22,
    PL_RS_ZFUNC = 23,
    PL_RS_ALPHAREF = 24,
    PL_RS_ALPHAFUNC = 25,
    PL_RS_DITHERENABLE = 26,
    PL_RS_ALPHABLENDENABLE = 27,
    PL_RS_FOGENABLE = 28,
    PL_RS_SPECULARENABLE = 29,
    PL_RS_ZVISIBLE = 30,
    PL_RS_SUBPIXEL = 31,
    PL_RS_SUBPIXELX = 32,
    PL_RS_STIPPLEDALPHA = 33,
    PL_RS_FOGCOLOR = 34,
    PL_RS_FOGTABLEMODE = 35,
    PL_RS_FOGSTART = 36,
    PL_RS_FOGEND = 37,
    PL_RS_FOGDENSITY = 38,
    PL_RS_STIPPLEENABLE = 39,
    PL_RS_MIPMAPLODBIAS = 40,
    PL_RS_TEXTUREFACTOR = 41,
    PL_RS_STIPPLEPATTERN00 = 64,  // .. 95
    PL_RS_COUNT = 96,
    PL_RS_LIGHTING = 137,
};

// Comparison functions (ZFUNC, ALPHAFUNC).
enum {
    PL_CMP_NEVER = 1,
    PL_CMP_LESS = 2,
    PL_CMP_EQUAL = 3,
    PL_CMP_LESSEQUAL = 4,
    PL_CMP_GREATER = 5,
    PL_CMP_NOTEQUAL = 6,
    PL_CMP_GREATEREQUAL = 7,
    PL_CMP_ALWAYS = 8,
};
// Blend factors (SRCBLEND, DESTBLEND).
enum {
    PL_BLEND_ZERO = 1,
    PL_BLEND_ONE = 2,
    PL_BLEND_SRCCOLOR = 3,
    PL_BLEND_INVSRCCOLOR = 4,
    PL_BLEND_SRCALPHA = 5,
    PL_BLEND_INVSRCALPHA = 6,
    PL_BLEND_DESTALPHA = 7,
    PL_BLEND_INVDESTALPHA = 8,
    PL_BLEND_DESTCOLOR = 9,
    PL_BLEND_INVDESTCOLOR = 10,
    PL_BLEND_SRCALPHASAT = 11,
    PL_BLEND_BOTHSRCALPHA = 12,
    PL_BLEND_BOTHINVSRCALPHA = 13,
};
enum { PL_CULL_NONE = 1, PL_CULL_CW = 2, PL_CULL_CCW = 3 };
enum { PL_FILL_POINT = 1, PL_FILL_WIREFRAME = 2, PL_FILL_SOLID = 3 };
enum { PL_SHADE_FLAT = 1, PL_SHADE_GOURAUD = 2 };
enum { PL_FOG_NONE = 0, PL_FOG_EXP = 1, PL_FOG_EXP2 = 2, PL_FOG_LINEAR = 3 };
enum { PL_ANTIALIAS_NONE = 0, PL_ANTIALIAS_SORTINDEPENDENT = 2 };

// Texture-stage states.
enum {
    PL_TSS_COLOROP = 1,
    PL_TSS_COLORARG1 = 2,
    PL_TSS_COLORARG2 = 3,
    PL_TSS_ALPHAOP = 4,
    PL_TSS_ALPHAARG1 = 5,
    PL_TSS_ALPHAARG2 = 6,
    PL_TSS_TEXCOORDINDEX = 7,
    PL_TSS_ADDRESS = 8,      // sets both U and V
    PL_TSS_ADDRESSU = 9,
    PL_TSS_ADDRESSV = 10,
    PL_TSS_MAGFILTER = 11,
    PL_TSS_MINFILTER = 12,
    PL_TSS_MIPFILTER = 13,
    PL_TSS_MIPMAPLODBIAS = 14,
    PL_TSS_MAXMIPLEVEL = 15,
    PL_TSS_COUNT = 16,
};
// Texture-stage operations.
enum {
    PL_TOP_DISABLE = 1,
    PL_TOP_SELECTARG1 = 2,
    PL_TOP_SELECTARG2 = 3,
    PL_TOP_MODULATE = 4,
    PL_TOP_ADD = 5,
    PL_TOP_DOTPRODUCT3 = 6,
};
// Texture-stage arguments.
enum {
    PL_TA_DIFFUSE = 0,
    PL_TA_CURRENT = 1,
    PL_TA_TEXTURE = 2,
    PL_TA_TFACTOR = 3,
    PL_TA_SPECULAR = 4,
};
enum { PL_TADDRESS_WRAP = 1, PL_TADDRESS_CLAMP = 3 };
enum { PL_TFG_POINT = 1, PL_TFG_LINEAR = 2 };   // magnification
enum { PL_TFN_POINT = 1, PL_TFN_LINEAR = 2 };   // minification
enum { PL_TFP_NONE = 1, PL_TFP_POINT = 2, PL_TFP_LINEAR = 3 };  // between mip levels

// Vertex layouts. Colours are ARGB with blue in the lowest byte; the specular colour's alpha is
// the fog factor (255 no fog, 0 all fog).
typedef struct {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float tu, tv;
} plTLVertex_t;   // 32 bytes, screen pixels, depth 0..1
typedef struct {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float tu, tv, tu2, tv2;
} plTLVertex2_t;  // 40 bytes
typedef struct {
    float x, y, z;
    uint32_t diffuse, specular;
    float tu, tv;
} plVertex_t;     // 28 bytes, world units
typedef struct {
    float x, y, z;
    uint32_t diffuse, specular;
    float tu, tv, tu2, tv2;
} plVertex2_t;    // 36 bytes

// Vertex format codes.
enum {
    PL_FVF_XYZ = 0x2,
    PL_FVF_XYZRHW = 0x4,
    PL_FVF_DIFFUSE = 0x40,
    PL_FVF_SPECULAR = 0x80,
    PL_FVF_TEX1 = 0x100,
    PL_FVF_TEX2 = 0x200,
    PL_FVF_TLVERTEX = PL_FVF_XYZRHW | PL_FVF_DIFFUSE | PL_FVF_SPECULAR | PL_FVF_TEX1,
    PL_FVF_TLVERTEX2 = PL_FVF_XYZRHW | PL_FVF_DIFFUSE | PL_FVF_SPECULAR | PL_FVF_TEX2,
    PL_FVF_VERTEX = PL_FVF_XYZ | PL_FVF_DIFFUSE | PL_FVF_SPECULAR | PL_FVF_TEX1,
    PL_FVF_VERTEX2 = PL_FVF_XYZ | PL_FVF_DIFFUSE | PL_FVF_SPECULAR | PL_FVF_TEX2,
};
enum {
    PL_PT_POINTLIST = 1,
    PL_PT_LINELIST = 2,
    PL_PT_TRIANGLELIST = 4,
    PL_PT_TRIANGLEFAN = 6,
};
// Draw flags; the device always clips to its render target, whatever they say.
enum {
    PL_DP_DONOTUPDATEEXTENTS = 0x4,
    PL_DP_DONOTCLIP = 0x8,
    PL_DP_DONOTLIGHT = 0x10,
};
enum { PL_CLEAR_TARGET = 0x1, PL_CLEAR_ZBUFFER = 0x2 };
enum { PL_TS_WORLD = 1, PL_TS_VIEW = 2, PL_TS_PROJECTION = 3 };

typedef struct {
    uint32_t x, y, width, height;
    float minZ, maxZ;
} plViewport_t;

// Creates the device on a render target (a surface with PL_SCAPS_3DDEVICE); the Z surface attached
// to the target at this time is the device's depth buffer.
plResult_t plD3DCreateDevice(plD3D_t *d3d, const plGuid_t *deviceGuid, plSurface_t *target, plDevice_t **out);
void plDeviceAddRef(plDevice_t *dev);
uint32_t plDeviceRelease(plDevice_t *dev);
plResult_t plDeviceGetDesc(plDevice_t *dev, plDeviceDesc_t *out);
plResult_t plDeviceEnumTextureFormats(plDevice_t *dev, plFormatCallback_t cb, void *arg);

plResult_t plDeviceSetRenderState(plDevice_t *dev, uint32_t state, uint32_t value);
plResult_t plDeviceGetRenderState(plDevice_t *dev, uint32_t state, uint32_t *value);
plResult_t plDeviceSetTextureStageState(plDevice_t *dev, uint32_t stage, uint32_t type, uint32_t value);
plResult_t plDeviceGetTextureStageState(plDevice_t *dev, uint32_t stage, uint32_t type, uint32_t *value);
// Binds a texture surface (or none) to stage 0 or 1; the device keeps a reference.
plResult_t plDeviceSetTexture(plDevice_t *dev, uint32_t stage, plSurface_t *texture);
plResult_t plDeviceSetTransform(plDevice_t *dev, uint32_t which, const float m[16]);
plResult_t plDeviceGetTransform(plDevice_t *dev, uint32_t which, float m[16]);
plResult_t plDeviceSetViewport(plDevice_t *dev, const plViewport_t *vp);
plResult_t plDeviceGetViewport(plDevice_t *dev, plViewport_t *vp);

// Threads that rasterize, the caller included (1 to 64; 0: one per core). Triangles are drawn in
// 64 x 64 screen tiles, each tile applying its triangles in submission order, so every count gives
// the same pixels. One thread, the default, starts no worker; the engine calls the device from one
// thread whatever the count.
void plDeviceSetThreads(uint32_t count);

plResult_t plDeviceBeginScene(plDevice_t *dev);
plResult_t plDeviceEndScene(plDevice_t *dev);
// Clears the rectangles (all of the target when rects is null) to the colour and/or the depth.
plResult_t plDeviceClear(plDevice_t *dev, uint32_t rectCount, const plRect_t *rects, uint32_t flags,
                         uint32_t argb, float z, uint32_t stencil);

// Draws vertices in the layout of the format code: triangle lists (indexed or not), triangle fans,
// line lists and point lists.
plResult_t plDeviceDrawPrimitive(plDevice_t *dev, uint32_t primType, uint32_t fvf, const void *vertices,
                                 uint32_t vertexCount, uint32_t flags);
plResult_t plDeviceDrawIndexedPrimitive(plDevice_t *dev, uint32_t primType, uint32_t fvf, const void *vertices,
                                        uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
                                        uint32_t flags);

// Loads a device copy from a system-memory texture (all levels the two have in common), converting
// the pixels to the device's sampling form at once.
plResult_t plDeviceLoad(plDevice_t *dev, plSurface_t *dst, plSurface_t *src);

// Vertex buffers.
typedef struct plVertexBuffer_s plVertexBuffer_t;
enum { PL_VBCAPS_SYSTEMMEMORY = 0x800, PL_VBCAPS_WRITEONLY = 0x10000 };
enum { PL_LOCK_WAIT = 0x1, PL_LOCK_WRITEONLY = 0x20, PL_LOCK_NOSYSLOCK = 0x800, PL_LOCK_DISCARDCONTENTS = 0x2000 };
plResult_t plD3DCreateVertexBuffer(plD3D_t *d3d, uint32_t caps, uint32_t fvf, uint32_t vertexCount,
                                   plVertexBuffer_t **out);
plResult_t plVertexBufferLock(plVertexBuffer_t *vb, uint32_t flags, void **data, uint32_t *size);
plResult_t plVertexBufferUnlock(plVertexBuffer_t *vb);
uint32_t plVertexBufferRelease(plVertexBuffer_t *vb);
plResult_t plDeviceDrawIndexedPrimitiveVB(plDevice_t *dev, uint32_t primType, plVertexBuffer_t *vb, uint32_t startVertex,
                                          uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
                                          uint32_t flags);
