// Records shared by the modules of the software device; nothing outside platform/device uses them.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/device/plsurface.h"

struct plChain_t;

struct plSurface_s {
    plChain_t *chain;
    plDraw_t *draw;
    uint32_t caps;
    uint32_t width, height;
    plPixelFormat_t format;
    plFormatId_t formatId;
    uint32_t bytesPerPixel;
    int32_t pitch;
    std::vector<uint8_t> pixels;   // empty for a windowed primary (it stands for the desktop)
    uint32_t backBufferCount;
    uint32_t mipMapCount;
    uint32_t textureStage;
    plSurface_t *next;             // next back buffer of a flip chain, next level of a mip chain
    plSurface_t *attachedZ;        // with a reference
    plClipper_t *clipper;          // with a reference
    bool locked;
    uint32_t version;              // moves whenever the pixels may have changed
    uint64_t stamp;                // unique over all surfaces and their changes (plSurfaceTouched)
    // ARGB8888 copy used for sampling, made again when version moves.
    std::vector<uint32_t> argb;
    uint32_t argbVersion;
    bool hasGamma;
    plGammaRamp_t gamma;
    // What a present needs to copy only what changed since the last one: the stamp of the last write
    // that may have touched any pixel, and per square of PL_SURFACE_TILE pixels (rows of tiles
    // across the surface) the stamp of the queue's last write there. serial names the surface to a
    // presenter (0 until one has shown it): a new surface at a freed one's address is another.
    uint64_t wholeWritten;
    std::vector<uint64_t> tileWritten;
    uint64_t serial;
};

struct plChain_t {
    uint32_t refs;
    bool lost;
    uint32_t budgetBytes;
    plDraw_t *draw;
    std::vector<plSurface_t *> members;
};

struct plClipper_s {
    uint32_t refs;
    plPresenter_t *presenter;
};

struct plDraw_s {
    uint32_t refs;
    plProfileDriver_t driver;
    plDisplayMode_t desktop;
    plDisplayMode_t mode;          // in force
    uint32_t coopFlags;
    plPresenter_t *presenter;      // full screen
    uint32_t textureBudget;
    uint32_t textureUsed;
    bool hasPrimary;
};

struct plD3D_s {
    uint32_t refs;
    plDraw_t *draw;
};

// The pixel format of a display depth (16: R5G6B5, 32: X8R8G8B8); flags 0 for any other depth.
plPixelFormat_t plDrawModeFormat(uint32_t bpp);
// The profile entry of a device guid in a driver, or null.
const plProfileDevice_t *plDrawFindDevice(const plDraw_t *d, const plGuid_t *guid);

// One rectangle of a present: source pixel (sx, sy) of the rows given onwards to frame pixel (dx, dy).
struct plPresentCopy_t {
    int32_t sx, sy, dx, dy;
    uint32_t w, h;
};

// A present's copy, kept by its presenter while a window's writer runs it.
struct plPresentPass_t {
    const uint8_t *src;
    size_t srcPitch;   // bytes
    std::vector<plPresentCopy_t> copies;
    bool gammaOn;
    plGammaRamp_t gamma;
};

struct plPresenter_s {
    bool headless;
    plRect_t client;
    std::vector<uint32_t> frame;   // client size, ARGB8888; a window presenter's is the window's image
    uint32_t frameW, frameH;
    uint32_t frames;
    plWindow_t window;             // window presenters; 0 for a headless one
    // What the frame holds since the last present, so that the next one from the same place copies
    // only what changed there: the source surface and its serial, a stamp taken once it was shown,
    // where its rows lay and went, the ramp, and the frame's stamp right after it (a window
    // image's moves with every write and resize by anyone; a headless frame's when it is made again).
    const plSurface_t *src;
    uint64_t srcSerial, shownAt;
    const void *rows;
    size_t pitch;
    int32_t x, y;
    uint32_t w, h;
    bool gammaOn;
    plGammaRamp_t gamma;
    uint64_t frameStamp, shownStamp;
    plPresentPass_t pass;
};

// Surfaces.
uint32_t plSurfaceArgbVersionSync(plSurface_t *s);   // brings s->argb up to date; returns its size
uint32_t plPixelGet(const plSurface_t *s, uint32_t x, uint32_t y);   // raw pixel
void plPixelSet(plSurface_t *s, uint32_t x, uint32_t y, uint32_t raw);
// The pixels of s may have changed: moves its version and stamp. The device's own queued
// triangles move the target's version only (plSurfaceQueued); every other writer calls this.
void plSurfaceTouched(plSurface_t *s);
void plSurfaceQueued(plSurface_t *s);
// For the present: the queue drew these tiles (numbered in rows of tilesX tiles of tileSize
// pixels) of s, or something wrote pixels of s anywhere (lines, points).
#define PL_SURFACE_TILE 64
void plSurfaceTilesWritten(const plSurface_t *s, int tileSize, int tilesX, const uint32_t *tiles, size_t count);
void plSurfaceWrittenWhole(plSurface_t *s);
// The rectangles of s written since the stamp, changed tiles merged along their row and clipped to
// the surface; false (rects empty) when any pixel may have been written outside them.
bool plSurfaceChangedSince(const plSurface_t *s, uint64_t since, std::vector<plRect_t> *rects);
// A stamp no surface had before: surfaces take one when made and at every change.
uint64_t plSurfaceNewStamp(void);

// Presenters: show w x h pixels of 32-bit rows pitchBytes apart (ARGB8888 or X8R8G8B8: the top byte
// becomes 255) at (x, y) of the client area, clipped, through the gamma ramp (null: identity), in
// one pass, straight into a window presenter's window image.
// With resize set a headless frame takes the source's size first (full-screen flips).
// src, when given, is the surface the rows belong to, their first pixel at (srcX, srcY) of it: a
// present from the same place as the last one copies only what changed there since.
void plPresenterShow(plPresenter_t *p, int32_t x, int32_t y, const void *rows, uint32_t w, uint32_t h,
                     uint32_t pitchBytes, const plGammaRamp_t *gamma, bool resize, const plSurface_t *src = nullptr,
                     int32_t srcX = 0, int32_t srcY = 0);
// A window presenter's copy may still run on the window's writer after plPresenterShow returned,
// reading its source: whoever writes or frees the pixels of s (null: of any surface) waits first.
void plPresentSettle(const plSurface_t *s);

// The 3D device.
#define PL_RS_SLOTS 138   // 0..95 and LIGHTING at 137
struct plDevice_s {
    uint32_t refs;
    plDraw_t *draw;
    plSurface_t *target;
    plSurface_t *z;
    plDeviceDesc_t desc;
    uint32_t rs[PL_RS_SLOTS];
    uint32_t tss[2][PL_TSS_COUNT];
    plSurface_t *textures[2];
    float world[16], view[16], projection[16];
    float wvp[16];
    bool wvpDirty;
    plViewport_t viewport;
    bool inScene;
};

struct plVertexBuffer_s {
    uint32_t refs;
    uint32_t fvf;
    uint32_t stride;
    uint32_t count;
    bool locked;
    std::vector<uint8_t> data;
};

// One vertex as the rasterizer takes it: screen position, depth, 1/w, colours as floats 0..255
// (a, r, g, b), and both texture coordinate pairs.
struct plRasterVertex_t {
    float x, y, z, rhw;
    float diffuse[4];
    float specular[4];
    float uv[4];
};

// Rasterizer entry points (plraster.cpp). The device has checked its arguments.
void plRasterBeginDraw(plDevice_t *dev);
void plRasterTriangle(plDevice_t *dev, const plRasterVertex_t *a, const plRasterVertex_t *b, const plRasterVertex_t *c);
void plRasterLine(plDevice_t *dev, const plRasterVertex_t *a, const plRasterVertex_t *b);
void plRasterPoint(plDevice_t *dev, const plRasterVertex_t *a);
uint32_t plRasterDepthQuantize(const plSurface_t *z, float depth);
// Triangles wait in screen tiles until something outside the rasterizer reads or writes pixels,
// frees a surface or ends the scene: each such place calls plRasterFlush first, the end of the
// scene plRasterFlushScene.
void plRasterFlush(void);
// At the end of a scene the tiles whose work equals the last scene's on the same target (the
// same clear, triangles and states, textures unchanged) keep the pixels they hold instead of
// being drawn again, when nothing else wrote the target or its depth buffer in between.
void plRasterFlushScene(void);
// Pixels of s were written outside the queue (or s goes away): kept tiles on it are not known.
void plRasterForget(const plSurface_t *s);
// A clear of the whole target (flags as plDeviceClear, raw pixel values) waits in the queue, to
// be applied tile by tile before the tile's triangles.
void plRasterClear(plDevice_t *dev, uint32_t flags, uint32_t colorRaw, uint32_t depthRaw);
// Tests: off sends every draw through the general pixel path instead of the span loops
// specialised by render state.
void plRasterSetSpecialised(bool on);
// Tests: off keeps the specialised loops on four pixels at a time where the processor could take
// more; says whether they now take more.
bool plRasterSetWide(bool on);
// Tests and benchmarks: the specialised loops take 4, 8 or 16 pixels at a time, at most the
// widest the processor has (16 with AVX-512, 8 with AVX2); gives the count now in force.
uint32_t plRasterSetLanes(uint32_t lanes);
