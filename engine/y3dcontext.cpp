// The rendering context: opening the chosen device in a window or full screen, its surfaces, the
// 3D device with its viewport and defaults, the per-card workarounds, and closing it again.
#include "engine/y3dcontext.h"

#include <cstdio>
#include <cstring>

#include "engine/y3dbatch.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "engine/y3dtexture.h"
#include "platform/kernel/plpath.h"

// The single context record shared by the functions below. Y3D_CreateContext picks the device and
// makes ddraw, _Y3D_CreateContext builds the surfaces and the 3D device on top of it, and closing
// undoes this from the device back to ddraw. A null pointer means that the part does not exist, so
// a null device turns the transform and viewport setters into no-ops.
Y3DCONTEXT Y3D_Context = {};

// Records why the Z-buffer could not be made; the file is made anew each time.
static void s_writeErrorFile(plResult_t r)
{
    std::string path = plPathResolve("y3derr.txt");
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return;
    fprintf(f, "_Y3D_CreateContext: IDirectDraw7_CreateSurface returned %s...\n", plResultName(r));
    fclose(f);
}

// Runs only at the end of a successful _Y3D_CreateContext, so settings made earlier do not carry
// over into a new context.
static void s_clearSettings(void)
{
    Y3D_Context.stageTexture[0] = Y3D_Context.stageTexture[1] = nullptr;
    Y3D_Context.wireframe = 0;
    Y3D_Context.colorTint = 0;
    Y3D_Context.polygonExpand = 0;
    Y3D_Context.tintR = Y3D_Context.tintG = Y3D_Context.tintB = 1.0f;
    Y3D_Context.expandAmount = 0.5f;
}

// Releases the users before what they use: device, surfaces, then Direct3D. Each pointer is tested
// and nulled, so a half-built context can be released too. ddraw stays alive because the last step
// still calls it; both callers release it afterwards.
void _Y3D_ReleaseContext(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    Y3D_ContentStamp++;
    if (c.device) {
        plDeviceRelease(c.device);
        c.device = nullptr;
    }
    if (c.zBuffer) {
        plSurfaceRelease(c.zBuffer);
        c.zBuffer = nullptr;
    }
    if (c.backBuffer) {
        plSurfaceRelease(c.backBuffer);
        c.backBuffer = nullptr;
    }
    if (c.primary) {
        plSurfaceRelease(c.primary);
        c.primary = nullptr;
    }
    // d3d is fetched only after the cooperative level was set, so its presence means there is a
    // level to put back. This runs for windowed contexts as well.
    if (c.d3d) {
        plD3DRelease(c.d3d);
        c.d3d = nullptr;
        plDrawRestoreDisplayMode(c.ddraw);
        plDrawSetCooperativeLevel(c.ddraw, nullptr, PL_COOP_NORMAL);
    }
    // These point into the memory of surfaces now gone. Left set, they would also make s_lock
    // refuse every later lock.
    c.lockedPrimary = c.lockedBackBuffer = nullptr;
}

// Every failure of _Y3D_CreateContext ends here. Texture records stay; their device copies go.
static Y3DRESULT s_fail(Y3DRESULT code)
{
    Y3DCONTEXT &c = Y3D_Context;
    // The device copies go while the device still exists, hence before _Y3D_ReleaseContext.
    Y3D_TextureEvictAll();
    if (c.pixelFormatList) {
        Y3D_ListFreeWithData(c.pixelFormatList);
        c.pixelFormatList = nullptr;
    }
    Y3D_BatchDiscard();
    _Y3D_ReleaseContext();
    if (c.ddraw) {
        plDrawRelease(c.ddraw);
        c.ddraw = nullptr;
    }
    c.window = nullptr;
    c.currentDevice = nullptr;
    c.deviceIndex = -1;
    c.width = c.height = c.depth = 0;
    return code;
}

// Needs ddraw and currentDevice already set by the caller. A negative zIndex means no Z-buffer;
// depth changes the display mode only in full screen. Any failure goes through s_fail, which tears
// down everything including ddraw, so the caller needs no clean-up of its own.
Y3DRESULT _Y3D_CreateContext(plPresenter_t *window, int width, int height, int depth, int fullScreen, int zIndex,
                             int tripleBuffer)
{
    Y3DCONTEXT &c = Y3D_Context;
    plResult_t r;
    Y3D_ContentStamp++;
    if (fullScreen) {
        c.windowed = 0;
        if (plDrawSetCooperativeLevel(c.ddraw, window,
                                      PL_COOP_FULLSCREEN | PL_COOP_ALLOWREBOOT | PL_COOP_NOWINDOWCHANGES |
                                          PL_COOP_EXCLUSIVE | PL_COOP_FPUSETUP) != PL_OK)
            return s_fail(Y3DERR_EXCLUSIVEMODE);
        if (plDrawGetDirect3D(c.ddraw, &c.d3d) != PL_OK)
            return s_fail(Y3DERR_NODX7);
        if (plDrawSetDisplayMode(c.ddraw, (uint32_t)width, (uint32_t)height, (uint32_t)depth) != PL_OK)
            return s_fail(Y3DERR_INVALIDMODE);
        plSurfaceDesc_t sd = {};
        sd.fields = PL_SD_CAPS | PL_SD_BACKBUFFERCOUNT;
        sd.caps = PL_SCAPS_PRIMARY | PL_SCAPS_FLIP | PL_SCAPS_COMPLEX | PL_SCAPS_3DDEVICE | PL_SCAPS_VIDEOMEMORY;
        // Starting from an error makes the single back buffer attempt below serve two cases:
        // triple buffering not asked for, and triple buffering asked for but refused. The fallback
        // is not reported to the caller.
        r = PL_ERR_GENERIC;
        if (tripleBuffer) {
            sd.backBufferCount = 2;
            r = plDrawCreateSurface(c.ddraw, &sd, &c.primary);
        }
        if (r != PL_OK) {
            sd.backBufferCount = 1;
            r = plDrawCreateSurface(c.ddraw, &sd, &c.primary);
        }
        if (r != PL_OK)
            return s_fail(Y3DERR_CREATESURFACE);
        // The back buffer is part of the flip chain created with the primary, so it is fetched
        // here instead of being created.
        if (plSurfaceGetAttached(c.primary, PL_SCAPS_BACKBUFFER, &c.backBuffer) != PL_OK)
            return s_fail(Y3DERR_NOBACKBUFFER);
        c.clientX = c.clientY = 0;
    } else {
        c.windowed = 1;
        // In a window the requested size is ignored in favour of the client area: a rectangle from
        // (100, 50) to (740, 530) gives the origin 100, 50 and a 640 x 480 back buffer.
        plRect_t client = {};
        plPresenterGetClientRect(window, &client);
        c.clientX = client.left;
        c.clientY = client.top;
        width = client.right - client.left;
        height = client.bottom - client.top;
        if (plDrawSetCooperativeLevel(c.ddraw, window, PL_COOP_NORMAL | PL_COOP_FPUSETUP) != PL_OK)
            return s_fail(Y3DERR_EXCLUSIVEMODE);
        if (plDrawGetDirect3D(c.ddraw, &c.d3d) != PL_OK)
            return s_fail(Y3DERR_NODX6);
        plSurfaceDesc_t sd = {};
        sd.fields = PL_SD_CAPS;
        sd.caps = PL_SCAPS_PRIMARY;
        if (plDrawCreateSurface(c.ddraw, &sd, &c.primary) != PL_OK)
            return s_fail(Y3DERR_CREATESURFACE);
        plClipper_t *clipper = nullptr;
        if (plDrawCreateClipper(c.ddraw, &clipper) != PL_OK)
            return s_fail(Y3DERR_CREATECLIPPER);
        plClipperSetPresenter(clipper, window);
        plSurfaceSetClipper(c.primary, clipper);
        // Drops only the local reference; in DirectDraw the surface holds its own on an attached
        // clipper.
        plClipperRelease(clipper);
        plSurfaceDesc_t bd = {};
        bd.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT;
        bd.caps = PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE;
        // A negative size must not reach the unsigned field, where -1 would become 4294967295.
        bd.width = width > 0 ? (uint32_t)width : 0;
        bd.height = height > 0 ? (uint32_t)height : 0;
        if (plDrawCreateSurface(c.ddraw, &bd, &c.backBuffer) != PL_OK)
            return s_fail(Y3DERR_NOBACKBUFFER);
    }

    Y3DDEVICE *dev = c.currentDevice;
    // zIndex counts within the current device's own list of depth formats, so an index chosen for
    // one device may name another format, or none, on a different one.
    if (zIndex >= 0) {
        if (!dev->zFormats || zIndex >= dev->zFormats->count)
            return s_fail(Y3DERR_NOZBUFFER);
        void *data = nullptr;
        Y3D_ListNth(dev->zFormats, nullptr, &data, zIndex);
        Y3DZFORMAT *zf = (Y3DZFORMAT *)data;
        plSurfaceDesc_t zd = {};
        zd.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
        zd.caps = PL_SCAPS_ZBUFFER | (dev->hardware ? PL_SCAPS_VIDEOMEMORY : PL_SCAPS_SYSTEMMEMORY);
        zd.width = (uint32_t)width;
        zd.height = (uint32_t)height;
        zd.format = zf->format;
        r = plDrawCreateSurface(c.ddraw, &zd, &c.zBuffer);
        if (r != PL_OK) {
            s_writeErrorFile(r);
            return s_fail(Y3DERR_CREATEZBUFFER);
        }
        // The depth buffer has to hang on the render target before the device is created on that
        // target, so this cannot move below plD3DCreateDevice.
        if (plSurfaceAddAttached(c.backBuffer, c.zBuffer) != PL_OK)
            return s_fail(Y3DERR_ADDZBUFFER);
    }
    if (plD3DCreateDevice(c.d3d, &dev->deviceGuid, c.backBuffer, &c.device) != PL_OK)
        return s_fail(Y3DERR_CREATEDEVICE);
    plViewport_t vp = {0, 0, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
    if (plDeviceSetViewport(c.device, &vp) != PL_OK)
        return s_fail(Y3DERR_SETVIEWPORT);
    c.width = width;
    c.height = height;
    plDeviceBeginScene(c.device);
    Y3D_ResetRenderStates();
    plDeviceEndScene(c.device);

    c.window = window;
    c.depth = depth;
    c.zIndex = zIndex;
    s_clearSettings();
    return Y3D_OK;
}

// The list and index checks come before anything is closed, so a bad index leaves the running
// context untouched. Past them the old context is gone, and a failure leaves none open.
Y3DRESULT Y3D_CreateContext(plPresenter_t *window, int deviceIndex, int width, int height, int depth,
                            int fullScreen, int zIndex, int tripleBuffer)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.deviceList)
        return Y3DERR_NOTINITIALIZED;
    if (deviceIndex < 0 || deviceIndex >= c.deviceList->count)
        return Y3DERR_INVALIDDEVICE;
    if (c.currentDevice || c.ddraw)
        Y3D_CloseContext();
    c.currentDevice = Y3D_GetDevice(deviceIndex);
    c.deviceIndex = deviceIndex;
    // A null window is reported with the same code and skips plDrawCreate. The close then clears
    // the currentDevice and deviceIndex set just above.
    if (!window || plDrawCreate(c.currentDevice->driverGuid, &c.ddraw) != PL_OK) {
        Y3D_CloseContext();
        return Y3DERR_DDCREATEFAILED;
    }
    c.clearColour = 0;
    Y3DRESULT res = _Y3D_CreateContext(window, width, height, depth, fullScreen, zIndex, tripleBuffer);
    if (res != Y3D_OK)
        return res;
    Y3D_TextureInit();
    Y3D_BatchDiscard();
    c.recreatePending = 0;

    // Reset on each creation so that one card's workarounds do not stay on for the next. They also
    // remain at these values when the device ids cannot be read.
    c.alphaModulateWorkaround = 0;
    c.pixelCentreOffset = 0.5f;
    c.texelOffset = 0.0f;
    uint32_t vendor = 0, device = 0;
    if (Y3D_GetDeviceId(&vendor, &device, nullptr, nullptr)) {
        if ((vendor == 0x8086 && device == 0x7125) || (vendor == 0x5333 && device == 0x8A22) ||
            (vendor == 0x1091 && device == 0x0780))
            c.alphaModulateWorkaround = 1;
        // The two tests overlap on purpose of effect: 0x12D2/0x0018 gets pixelCentreOffset 0 and
        // texelOffset 0.5, while 0x104C/0x3D07 gets only the first.
        if ((vendor == 0x104C && device == 0x3D07) || (vendor == 0x12D2 && device == 0x0018))
            c.pixelCentreOffset = 0.0f;
        if (vendor == 0x12D2 && device == 0x0018)
            c.texelOffset = 0.5f;
    }
    return Y3D_OK;
}

// Also serves as the first step of re-creation and as clean-up when plDrawCreate fails, so it has
// to cope with a partly filled context. deviceList is kept, which lets Y3D_CreateContext be called
// again.
void Y3D_CloseContext(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    // Texture records belong to their owners (fonts, terrain, models, stages): only the device
    // copies and the device's format list go with the context.
    Y3D_TextureEvictAll();
    if (c.pixelFormatList) {
        Y3D_ListFreeWithData(c.pixelFormatList);
        c.pixelFormatList = nullptr;
    }
    Y3D_BatchDiscard();
    if (c.currentDevice && c.ddraw) {
        plDrawFlipToDesktop(c.ddraw);
        _Y3D_ReleaseContext();
    }
    if (c.ddraw) {
        plDrawRelease(c.ddraw);
        c.ddraw = nullptr;
    }
    c.window = nullptr;
    c.currentDevice = nullptr;
    c.deviceIndex = -1;
    c.width = c.height = c.depth = 0;
    c.recreatePending = 0;
}

// Reports 0 x 0 while there is no device. Either pointer may be null.
void Y3D_GetContextSize(int *width, int *height)
{
    int w = Y3D_Context.device ? Y3D_Context.width : 0;
    int h = Y3D_Context.device ? Y3D_Context.height : 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// in and out must be different arrays, since in place an element would be overwritten before it is
// read. The x translation, for example, moves from in[3] to out[12].
static void s_transpose(const float *in, float *out)
{
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++)
            out[col * 4 + r] = in[r * 4 + col];
}

// Our matrices keep the translation in the last column; the device takes row vectors.
static void s_SetTransposed(uint32_t kind, const float *matrix)
{
    if (!Y3D_Context.device || !matrix)
        return;
    float t[16];
    s_transpose(matrix, t);
    // Adding the kind keeps the same matrix set as world and as view distinct in the digest. The
    // digest takes the transposed values, exactly what the device receives.
    Y3D_DigestWord(0x400u + kind);
    Y3D_DigestBytes(t, sizeof t);
    plDeviceSetTransform(Y3D_Context.device, kind, t);
}

void Y3D_SetWorldTransform(const float *matrix)
{
    s_SetTransposed(PL_TS_WORLD, matrix);
}

void Y3D_SetViewTransform(const float *matrix)
{
    s_SetTransposed(PL_TS_VIEW, matrix);
}

// Reads only m[0], m[5], m[10] and m[11] and assumes a perspective matrix with w = -z; other terms
// are dropped. Besides transposing, it remaps depth from -w..w to the device's 0..w. With near 1
// and far 3, m[10] = -2 and m[11] = -3 give -1.5 for both depth terms: z = -1 yields 0 / 1 = 0 and
// z = -3 yields 3 / 3 = 1.
void Y3D_SetProjectionTransform(const float *m)
{
    if (!Y3D_Context.device || !m)
        return;
    const float p[16] = {m[0], 0, 0, 0, 0, m[5], 0, 0, 0, 0, 0.5f * m[10] - 0.5f, -1, 0, 0, 0.5f * m[11], 0};
    Y3D_DigestWord(0x400u + PL_TS_PROJECTION);
    Y3D_DigestBytes(p, sizeof p);
    plDeviceSetTransform(Y3D_Context.device, PL_TS_PROJECTION, p);
}

// A negative origin or empty size is ignored and the previous viewport stays. The far edges are
// not compared with the context size, so keeping the rectangle inside the target is up to the
// caller.
void Y3D_SetViewport(int x, int y, int width, int height)
{
    if (!Y3D_Context.device || x < 0 || y < 0 || width < 1 || height < 1)
        return;
    plViewport_t vp = {(uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
    Y3D_DigestWord(0x500);
    Y3D_DigestBytes(&vp, sizeof vp);
    plDeviceSetViewport(Y3D_Context.device, &vp);
}

void Y3D_FlipToGDI(void)
{
    if (Y3D_Context.device && Y3D_Context.ddraw)
        plDrawFlipToDesktop(Y3D_Context.ddraw);
}

// Allows one outstanding lock per surface: a filled slot refuses a second one. The slot and pitch
// are written only on success, so after a null return the caller's pitch is unchanged.
static void *s_lock(plSurface_t *s, void **slot, int *pitch)
{
    if (!s || *slot)
        return nullptr;
    plSurfaceDesc_t d = {};
    // The lock waits while the surface is busy with a blit; blits here are synchronous.
    if (plSurfaceLock(s, &d) != PL_OK)
        return nullptr;
    if (pitch)
        *pitch = d.pitch;
    *slot = d.pixels;
    return d.pixels;
}

void *Y3D_LockPrimary(int *pitch)
{
    return s_lock(Y3D_Context.primary, &Y3D_Context.lockedPrimary, pitch);
}

void *Y3D_LockBackBuffer(int *pitch)
{
    return s_lock(Y3D_Context.backBuffer, &Y3D_Context.lockedBackBuffer, pitch);
}

// The slot tells whether a lock is held, so an unlock after a failed lock does nothing.
void Y3D_UnlockPrimary(void)
{
    if (Y3D_Context.lockedPrimary) {
        plSurfaceUnlock(Y3D_Context.primary);
        Y3D_Context.lockedPrimary = nullptr;
    }
}

void Y3D_UnlockBackBuffer(void)
{
    if (Y3D_Context.lockedBackBuffer) {
        Y3D_ContentStamp++;   // what was written there is no frame the digests know
        plSurfaceUnlock(Y3D_Context.backBuffer);
        Y3D_Context.lockedBackBuffer = nullptr;
    }
}
