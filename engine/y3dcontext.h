// The rendering context: the one open drawing target of the engine. It holds the display object of
// the chosen device, the primary surface with its back buffer, the optional Z-buffer, the 3D
// device with its viewport, the capability-derived settings that the drawing modules read, the
// texture lists and a few per-card workarounds. A window is shown through its presenter.
#pragma once
#include <cstdint>

#include "engine/y3ddevice.h"
#include "engine/y3dresult.h"
#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "runtime/y3dlist.h"

typedef struct Y3DTEXTURE_s Y3DTEXTURE;

typedef struct {
    // Device layer (Y3D_Init).
    int libraryLoaded;
    int hardwareOnly;
    int sineTableHeld;
    Y3DLIST *deviceList;

    plPresenter_t *window;
    plDraw_t *ddraw;
    plD3D_t *d3d;
    plDevice_t *device;         // null: no drawing happens
    plSurface_t *primary;
    plSurface_t *backBuffer;
    plSurface_t *zBuffer;
    int clientX, clientY;
    int width, height;
    int depth;
    int windowed;
    int wireframe;
    int zIndex;
    uint32_t clearColour;

    // Capability-derived settings and switches.
    int pointSupport;
    int lineSwitch;
    int polygonExpand;
    float expandAmount;
    int colorTint;
    float tintR, tintG, tintB;
    int translucencyMode;       // 0 none, 1 alpha blending, 2 stippled alpha
    uint32_t translucentSrc, translucentDest;
    int translucentActive;
    int fogFlag;
    int fogMethod;              // 0 none, 2 vertex fog computed by the engine
    float fogStartDepth;        // Zs
    float fogGuardDepth;        // Zs - 0.0001
    float fogEndDepth;          // Ze
    float fogDepthScale;        // 255 / (Ze - Zs)
    int filter[2];

    Y3DTEXTURE *stageTexture[2];

    Y3DLIST *textureList;       // every texture record; outlives the context
    Y3DLIST *residentList;      // residency records, least recently used first
    Y3DLIST *pixelFormatList;   // the open device's texture formats

    Y3DDEVICE *currentDevice;   // set exactly while a context is open
    int deviceIndex;

    int alphaModulateWorkaround;
    float pixelCentreOffset;
    float texelOffset;
    plAdapterId_t adapterId;

    void *lockedPrimary;
    void *lockedBackBuffer;

    // A windowed re-creation that failed is tried again at the next frame with these.
    int recreatePending;
    plPresenter_t *recreateWindow;
    int recreateDeviceIndex;
    int recreateDepth;
    int recreateZIndex;
} Y3DCONTEXT;

extern Y3DCONTEXT Y3D_Context;

// Opens the context for a window (its presenter) on the device at that index of the device list.
// Full screen sets the display mode and makes a flip chain; in a window the back buffer takes the
// window's client size, whatever width and height say. A negative Z index asks for no Z-buffer.
Y3DRESULT Y3D_CreateContext(plPresenter_t *window, int deviceIndex, int width, int height, int depth,
                            int fullScreen, int zIndex, int tripleBuffer);
// Closes the open context. Texture records and their pixels stay (only device copies go).
void Y3D_CloseContext(void);
// Builds the surfaces and the device for the current device and display object.
Y3DRESULT _Y3D_CreateContext(plPresenter_t *window, int width, int height, int depth, int fullScreen, int zIndex,
                             int tripleBuffer);
// Releases device, Z-buffer, back buffer, primary and 3D interface; the display object stays.
void _Y3D_ReleaseContext(void);

// Width and height in pixels of the open context's back buffer (0, 0 while none is open).
void Y3D_GetContextSize(int *width, int *height);

// Transforms: the client's matrices map column vectors, the device's row vectors.
void Y3D_SetWorldTransform(const float *matrix);
void Y3D_SetViewTransform(const float *matrix);
// Camera projection (column-vector convention) remapped from clip depth -1..1 to 0..1.
void Y3D_SetProjectionTransform(const float *m);
void Y3D_SetViewport(int x, int y, int width, int height);
void Y3D_FlipToGDI(void);

// Whole-surface locks; the address of the pixels, 0 on failure.
void *Y3D_LockPrimary(int *pitch);
void *Y3D_LockBackBuffer(int *pitch);
void Y3D_UnlockPrimary(void);
void Y3D_UnlockBackBuffer(void);
