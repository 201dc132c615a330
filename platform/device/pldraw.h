// The display object of the software device: the machine's display drivers and what they offer
// (capabilities, display modes, Z formats, the 3D devices, adapter ids), cooperative levels,
// display modes and surface creation. What the "machine" offers comes from a profile that tests
// replace; the default profile is one primary driver with one hardware-class 3D device.
#pragma once
#include <cstdint>

#include "platform/device/plsurface.h"

typedef struct {
    uint8_t bytes[16];
} plGuid_t;

// Driver capability words.
enum {
    PL_DDCAPS_BLT = 0x40,
    PL_DDCAPS_BLTSTRETCH = 0x200,
    PL_DDCAPS2_CANRENDERWINDOWED = 0x80000,
};
typedef struct {
    uint32_t caps;
    uint32_t caps2;
    uint32_t videoMemoryTotal;
    uint32_t videoMemoryFree;
} plDrawCaps_t;

// 3D device capabilities.
enum {
    PL_DEVCAPS_HWRASTERIZATION = 0x80000,
    PL_DEVCAPS_DRAWPRIMTLVERTEX = 0x400,
};
enum {  // raster caps
    PL_PRASTERCAPS_DITHER = 0x1,
    PL_PRASTERCAPS_SUBPIXEL = 0x20,
    PL_PRASTERCAPS_SUBPIXELX = 0x40,
    PL_PRASTERCAPS_FOGVERTEX = 0x80,
    PL_PRASTERCAPS_FOGTABLE = 0x100,
    PL_PRASTERCAPS_MIPMAPLODBIAS = 0x2000,
};
enum {  // shade caps
    PL_PSHADECAPS_COLORGOURAUDRGB = 0x8,
    PL_PSHADECAPS_SPECULARGOURAUDRGB = 0x200,
    PL_PSHADECAPS_ALPHAGOURAUDBLEND = 0x4000,
    PL_PSHADECAPS_ALPHAGOURAUDSTIPPLED = 0x8000,
    PL_PSHADECAPS_FOGGOURAUD = 0x80000,
};
enum {  // texture filter caps
    PL_PTFILTERCAPS_NEAREST = 0x1,
    PL_PTFILTERCAPS_LINEAR = 0x2,
    PL_PTFILTERCAPS_MIPNEAREST = 0x4,
    PL_PTFILTERCAPS_MIPLINEAR = 0x8,
    PL_PTFILTERCAPS_LINEARMIPNEAREST = 0x10,
    PL_PTFILTERCAPS_LINEARMIPLINEAR = 0x20,
};
// Blend-factor caps: bit (factor - 1) for each PL_BLEND_ value; compare caps: bit (func - 1).
#define PL_BLENDCAP(factor) (1u << ((factor) - 1))
#define PL_CMPCAP(func) (1u << ((func) - 1))

typedef struct {
    uint32_t rasterCaps;
    uint32_t zCmpCaps;
    uint32_t srcBlendCaps;
    uint32_t destBlendCaps;
    uint32_t alphaCmpCaps;
    uint32_t shadeCaps;
    uint32_t textureCaps;
    uint32_t textureFilterCaps;
    uint32_t textureAddressCaps;
} plPrimCaps_t;

// Render bit-depth mask bits.
enum { PL_DEPTH_8 = 0x800, PL_DEPTH_16 = 0x400, PL_DEPTH_24 = 0x200, PL_DEPTH_32 = 0x100 };

typedef struct {
    uint32_t devCaps;
    plPrimCaps_t lineCaps;
    plPrimCaps_t triCaps;
    uint32_t renderBitDepth;
    uint32_t zBufferBitDepth;
    uint32_t minTextureWidth, minTextureHeight;
    uint32_t maxTextureWidth, maxTextureHeight;
    uint32_t maxSimultaneousTextures;
    uint32_t maxTextureBlendStages;
    uint32_t textureOpCaps;
    plGuid_t deviceGuid;
} plDeviceDesc_t;

typedef struct {
    uint32_t vendorId, deviceId, subSysId, revision;
    char description[64];
} plAdapterId_t;

typedef struct {
    uint32_t width, height, bpp;
} plDisplayMode_t;

// The machine as the device layer sees it. Everything a test may want to change is here.
#define PL_PROFILE_MAX 16
typedef struct {
    char name[64];
    plDeviceDesc_t desc;
} plProfileDevice_t;
typedef struct {
    int hasGuid;              // 0 for the primary display driver
    plGuid_t guid;
    char description[64];
    char name[64];
    plDrawCaps_t caps;
    int createFails;          // the driver cannot be opened
    int noDirect3D;           // the driver offers no 3D interface
    uint32_t deviceCount;
    plProfileDevice_t devices[4];
    uint32_t modeCount;
    plDisplayMode_t modes[PL_PROFILE_MAX];
    uint32_t zFormatCount;
    plPixelFormat_t zFormats[PL_PROFILE_MAX];
    uint32_t textureFormatCount;
    plPixelFormat_t textureFormats[PL_PROFILE_MAX];
    plAdapterId_t adapter;
    int adapterFails;         // the adapter identifier cannot be read
} plProfileDriver_t;
typedef struct {
    int libraryMissing;       // the device layer cannot be loaded at all
    int entryPointsMissing;
    uint32_t driverCount;
    plProfileDriver_t drivers[4];
    plDisplayMode_t desktop;  // the desktop's size and depth
    uint32_t textureMemoryBytes;  // budget for video-memory textures, 0 for no limit
} plDrawProfile_t;

// The default machine: one primary driver, one hardware-class device, windowed rendering,
// desktop 1280 x 1024 at 32 bits. The software profile: the same with a software-class device.
void plDrawProfileDefault(plDrawProfile_t *out);
void plDrawProfileSoftware(plDrawProfile_t *out);
// Sets the desktop's size and depth and offers that size at 16 and 32 bits when it is not yet offered.
void plDrawProfileSetDesktop(plDrawProfile_t *p, uint32_t width, uint32_t height, uint32_t bpp);
// Puts a profile in force (null: the default one). Objects made before keep theirs.
void plDrawSetProfile(const plDrawProfile_t *p);
const plDrawProfile_t *plDrawGetProfile(void);

// Stands for loading the layer: PL_OK, PL_ERR_NOLIBRARY or PL_ERR_NOENTRYPOINT.
plResult_t plDrawLoad(void);

// Driver enumeration: cb(guid or null for the primary driver, description, name, arg) returns
// nonzero to go on.
typedef int (*plDriverCallback_t)(const plGuid_t *guid, const char *description, const char *name, void *arg);
plResult_t plDrawEnumerate(plDriverCallback_t cb, void *arg);

typedef struct plDraw_s plDraw_t;
typedef struct plD3D_s plD3D_t;

// Opens a driver (null guid: the primary one).
plResult_t plDrawCreate(const plGuid_t *guid, plDraw_t **out);
void plDrawAddRef(plDraw_t *d);
uint32_t plDrawRelease(plDraw_t *d);
plResult_t plDrawGetCaps(plDraw_t *d, plDrawCaps_t *hw, plDrawCaps_t *emulated);
plResult_t plDrawGetAdapterId(plDraw_t *d, plAdapterId_t *out);
// Display modes: cb(mode, arg), nonzero to go on.
typedef int (*plModeCallback_t)(const plDisplayMode_t *mode, void *arg);
plResult_t plDrawEnumDisplayModes(plDraw_t *d, plModeCallback_t cb, void *arg);
// The mode in force: the desktop's, or the one set in exclusive mode.
plResult_t plDrawGetDisplayMode(plDraw_t *d, plDisplayMode_t *out);

// Cooperative levels. Full screen asks for exclusive mode and a presenter to show the flip chain
// in; normal needs no presenter.
enum {
    PL_COOP_NORMAL = 0x8,
    PL_COOP_FULLSCREEN = 0x1,
    PL_COOP_EXCLUSIVE = 0x10,
    PL_COOP_ALLOWREBOOT = 0x2,
    PL_COOP_NOWINDOWCHANGES = 0x4,
    PL_COOP_FPUSETUP = 0x800,
};
plResult_t plDrawSetCooperativeLevel(plDraw_t *d, plPresenter_t *presenter, uint32_t flags);
plResult_t plDrawSetDisplayMode(plDraw_t *d, uint32_t width, uint32_t height, uint32_t bpp);
plResult_t plDrawRestoreDisplayMode(plDraw_t *d);
// Makes the front of a flip chain the surface shown (nothing more to do here).
plResult_t plDrawFlipToDesktop(plDraw_t *d);

// Creates a surface, a flip chain (primary | flip | complex with a back-buffer count) or a mip
// chain (texture | mipmap | complex with a mip count). Texture surfaces in video memory count
// against the profile's texture memory budget: PL_ERR_OUTOFVIDEOMEMORY when it is spent.
plResult_t plDrawCreateSurface(plDraw_t *d, const plSurfaceDesc_t *desc, plSurface_t **out);
plResult_t plDrawCreateClipper(plDraw_t *d, plClipper_t **out);
// Bytes of the texture budget in use.
uint32_t plDrawTextureMemoryUsed(plDraw_t *d);

// The 3D interface of a display object.
plResult_t plDrawGetDirect3D(plDraw_t *d, plD3D_t **out);
void plD3DAddRef(plD3D_t *d3d);
uint32_t plD3DRelease(plD3D_t *d3d);
typedef int (*plDeviceCallback_t)(const char *description, const char *name, const plDeviceDesc_t *desc, void *arg);
plResult_t plD3DEnumDevices(plD3D_t *d3d, plDeviceCallback_t cb, void *arg);
typedef int (*plFormatCallback_t)(const plPixelFormat_t *pf, void *arg);
plResult_t plD3DEnumZFormats(plD3D_t *d3d, const plGuid_t *deviceGuid, plFormatCallback_t cb, void *arg);

// The device GUIDs of the default and software profiles.
extern const plGuid_t PL_GUID_HARDWARE_DEVICE;
extern const plGuid_t PL_GUID_SOFTWARE_DEVICE;
