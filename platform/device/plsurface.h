// Surfaces of the software device: pixel memory with a pixel format, whole-surface locks with a
// pitch, blits with stretching and format conversion, flip chains, mip chains, loss and restore.
// Results follow the device's convention: PL_OK or the reason the call did nothing.
#pragma once
#include <cstdint>

typedef enum {
    PL_OK = 0,
    PL_ERR_GENERIC,
    PL_ERR_INVALIDPARAMS,
    PL_ERR_INVALIDOBJECT,
    PL_ERR_OUTOFMEMORY,
    PL_ERR_OUTOFVIDEOMEMORY,
    PL_ERR_SURFACELOST,
    PL_ERR_WASSTILLDRAWING,
    PL_ERR_SURFACEBUSY,        // already locked
    PL_ERR_NOTLOCKED,
    PL_ERR_NOTFOUND,           // no attached surface of that kind
    PL_ERR_INVALIDCAPS,
    PL_ERR_INVALIDPIXELFORMAT,
    PL_ERR_INVALIDMODE,        // display mode not offered
    PL_ERR_NOCOOPERATIVELEVEL,
    PL_ERR_NOEXCLUSIVEMODE,
    PL_ERR_PRIMARYEXISTS,
    PL_ERR_UNSUPPORTED,
    PL_ERR_NOLIBRARY,          // the device layer is switched off (test profile)
    PL_ERR_NOENTRYPOINT,
    PL_ERR_NOTINSCENE,
    PL_ERR_INSCENE,
    PL_ERR_COUNT
} plResult_t;

// The result's own name ("PL_ERR_SURFACELOST"), "UNKNOWN" for any other value.
const char *plResultName(int result);

// Pixel-format flags.
enum {
    PL_PF_ALPHAPIXELS = 0x1,
    PL_PF_RGB = 0x2,
    PL_PF_PALETTE1 = 0x4,
    PL_PF_PALETTE2 = 0x8,
    PL_PF_PALETTE4 = 0x10,
    PL_PF_PALETTE8 = 0x20,
    PL_PF_YUV = 0x40,
    PL_PF_BUMPDUDV = 0x80,
    PL_PF_BUMPLUMINANCE = 0x100,
    PL_PF_LUMINANCE = 0x200,
    PL_PF_FOURCC = 0x400,
    PL_PF_ZBUFFER = 0x800,
    PL_PF_STENCILBUFFER = 0x1000,
};

// 32 bytes. mask[] means red, green, blue, alpha for RGB formats; Y, U, V, alpha for YUV; du, dv,
// luminance for bump formats; luminance, -, -, alpha for luminance formats; depth mask and stencil
// mask for Z formats, whose bitCount is depth plus stencil.
typedef struct {
    uint32_t flags;
    uint32_t fourCC;
    uint32_t bitCount;
    uint32_t mask[4];
    uint32_t stencilBits;
} plPixelFormat_t;

// The formats the device knows by name.
typedef enum {
    PL_FMT_UNKNOWN = 0,
    PL_FMT_R5G6B5,
    PL_FMT_X1R5G5B5,
    PL_FMT_A1R5G5B5,
    PL_FMT_A4R4G4B4,
    PL_FMT_A8R3G3B2,
    PL_FMT_A8R8G8B8,
    PL_FMT_X8R8G8B8,
    PL_FMT_Z16,
    PL_FMT_Z24S8,
    PL_FMT_Z32,
} plFormatId_t;

plPixelFormat_t plPixelFormatOf(plFormatId_t id);
// Which named format a pixel format is (PL_FMT_UNKNOWN when none): masks and flags must match.
plFormatId_t plPixelFormatId(const plPixelFormat_t *pf);

// Surface capabilities.
enum {
    PL_SCAPS_PRIMARY = 0x1,
    PL_SCAPS_BACKBUFFER = 0x2,
    PL_SCAPS_FLIP = 0x4,
    PL_SCAPS_COMPLEX = 0x8,
    PL_SCAPS_3DDEVICE = 0x10,
    PL_SCAPS_OFFSCREENPLAIN = 0x20,
    PL_SCAPS_TEXTURE = 0x40,
    PL_SCAPS_MIPMAP = 0x80,
    PL_SCAPS_ZBUFFER = 0x100,
    PL_SCAPS_SYSTEMMEMORY = 0x200,
    PL_SCAPS_VIDEOMEMORY = 0x400,
    PL_SCAPS_ALLOCONLOAD = 0x800,
    PL_SCAPS_FRONTBUFFER = 0x1000,
};

// Which fields of a description are set.
enum {
    PL_SD_CAPS = 0x1,
    PL_SD_WIDTH = 0x2,
    PL_SD_HEIGHT = 0x4,
    PL_SD_PIXELFORMAT = 0x8,
    PL_SD_BACKBUFFERCOUNT = 0x10,
    PL_SD_MIPMAPCOUNT = 0x20,
    PL_SD_TEXTURESTAGE = 0x40,
    PL_SD_PITCH = 0x80,
};

typedef struct {
    uint32_t fields;
    uint32_t caps;
    uint32_t width, height;
    int32_t pitch;           // bytes per row, filled by locks and queries
    uint32_t backBufferCount;
    uint32_t mipMapCount;
    uint32_t textureStage;
    plPixelFormat_t format;
    void *pixels;            // filled by a lock
} plSurfaceDesc_t;

typedef struct plSurface_s plSurface_t;
typedef struct plPresenter_s plPresenter_t;

typedef struct {
    int32_t left, top, right, bottom;
} plRect_t;

// Reference counting. A surface of a complex chain (flip chain, mip chain) lives as long as any
// member of the chain has a reference; plSurfaceRelease returns the references left on the chain.
void plSurfaceAddRef(plSurface_t *s);
uint32_t plSurfaceRelease(plSurface_t *s);

// The description: caps, size, format, counts and the pitch.
plResult_t plSurfaceGetDesc(plSurface_t *s, plSurfaceDesc_t *out);
// The attached surface with all of the given caps (the back buffer of a flip chain, the next mip
// level, an attached Z surface), with a reference the caller releases.
plResult_t plSurfaceGetAttached(plSurface_t *s, uint32_t caps, plSurface_t **out);
// Level n of a mip chain (0 is the surface itself), borrowed: no reference is taken.
plSurface_t *plSurfaceGetLevel(plSurface_t *s, uint32_t level);
// Attaches a Z surface to a render target (the target keeps a reference), and takes it off again.
plResult_t plSurfaceAddAttached(plSurface_t *s, plSurface_t *z);
plResult_t plSurfaceDeleteAttached(plSurface_t *s, plSurface_t *z);

// Whole-surface lock: desc gets pixels and pitch. A surface is locked once at a time.
plResult_t plSurfaceLock(plSurface_t *s, plSurfaceDesc_t *desc);
plResult_t plSurfaceUnlock(plSurface_t *s);

// Copies src (whole when srcRect is null) into dst (whole when dstRect is null), stretching by
// nearest sample when the sizes differ and converting between pixel formats. A blit into a
// windowed primary surface takes screen coordinates and lands in the client area of the window
// its clipper names; a blit into a full-screen primary is shown at once.
plResult_t plSurfaceBlt(plSurface_t *dst, const plRect_t *dstRect, plSurface_t *src, const plRect_t *srcRect);
// PL_OK once the last blit is done (always, as blits are synchronous), or PL_ERR_SURFACELOST.
plResult_t plSurfaceGetBltStatus(plSurface_t *s);
// Shows the next back buffer of a flip chain; called on the front surface.
plResult_t plSurfaceFlip(plSurface_t *front);

// PL_ERR_SURFACELOST while the surface is lost, else PL_OK. Restore makes it usable again.
plResult_t plSurfaceIsLost(plSurface_t *s);
plResult_t plSurfaceRestore(plSurface_t *s);

// Clipper: names the presenter that a windowed primary surface shows into.
typedef struct plClipper_s plClipper_t;
plResult_t plClipperSetPresenter(plClipper_t *c, plPresenter_t *p);
plResult_t plSurfaceSetClipper(plSurface_t *s, plClipper_t *c);
void plClipperAddRef(plClipper_t *c);
uint32_t plClipperRelease(plClipper_t *c);

// Gamma ramp of a primary surface: 256 entries per channel, 0..65535. The presenter applies it.
typedef struct {
    uint16_t red[256], green[256], blue[256];
} plGammaRamp_t;
plResult_t plSurfaceSetGammaRamp(plSurface_t *primary, const plGammaRamp_t *ramp);
plResult_t plSurfaceGetGammaRamp(plSurface_t *primary, plGammaRamp_t *ramp);

// Test aid: the surface's chain reports itself lost until restored.
void plSurfaceInjectLoss(plSurface_t *s);

// Colour of one pixel as ARGB8888 (for tests and tools); 0 outside the surface.
uint32_t plSurfaceReadPixel(plSurface_t *s, uint32_t x, uint32_t y);
// Packs and unpacks ARGB8888 for a pixel format: each channel is cut to its bits, and widened
// again by repeating its top bits; a format without alpha unpacks alpha 255.
uint32_t plPixelPackArgb(const plPixelFormat_t *pf, uint32_t argb);
uint32_t plPixelUnpackArgb(const plPixelFormat_t *pf, uint32_t pixel);
