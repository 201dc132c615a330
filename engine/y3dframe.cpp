// Frames of the engine: recovery from lost surfaces, clears, presentation by flip or by a copy into
// the window's client area, repaint, window moves and resizes, the gamma ramp and the counters.
#include "engine/y3dframe.h"

#include <cmath>

#include "engine/y3dbatch.h"
#include "engine/y3dcontext.h"
#include "engine/y3dtexture.h"
#include "runtime/ylog.h"

Y3DFRAMESTATS Y3D_FrameStats = {};

// Busy and lost answers are asked again at most this often; the device never stays busy, but a
// presentation must not hang the main loop on an answer that never changes.
#define PRESENT_TRIES 64

void Y3D_SetClearColor(float r, float g, float b)
{
    auto ch = [](float v) {
        float x = v * 255.0f;
        return x >= 255.0f ? 255u : x > 0.0f ? (uint32_t)x : 0u;
    };
    Y3D_Context.clearColour = 0xFF000000u | ch(r) << 16 | ch(g) << 8 | ch(b);
}

void Y3D_UpdateClientRect(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device || !c.windowed || !c.window)
        return;
    plRect_t r = {};
    plPresenterGetClientRect(c.window, &r);
    c.clientX = r.left;
    c.clientY = r.top;
    c.width = r.right - r.left;
    c.height = r.bottom - r.top;
}

// Builds the whole context again on the stored device, window, depth and Z-buffer format.
static void s_recreateFromPending(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    plPresenter_t *window = c.recreateWindow;
    int index = c.recreateDeviceIndex, depth = c.recreateDepth, z = c.recreateZIndex;
    plRect_t r = {};
    plPresenterGetClientRect(window, &r);
    Y3DRESULT res = Y3D_CreateContext(window, index, r.right - r.left, r.bottom - r.top, depth, 0, z, 0);
    if (res != Y3D_OK) {
        ylLogWrite(YL_ERROR, "Y3D_BeginFrame: re-creating the context failed: %s\n", Y3D_ResultText(res));
        c.recreatePending = 1;
        c.recreateWindow = window;
        c.recreateDeviceIndex = index;
        c.recreateDepth = depth;
        c.recreateZIndex = z;
        return;
    }
    c.recreatePending = 0;
}

static void s_recreate(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    Y3D_UpdateClientRect();
    Y3D_TextureEvictAll();
    c.stageTexture[0] = c.stageTexture[1] = nullptr;
    plDeviceSetTexture(c.device, 0, nullptr);
    plDeviceSetTexture(c.device, 1, nullptr);
    Y3D_BatchDiscard();
    plDrawFlipToDesktop(c.ddraw);
    _Y3D_ReleaseContext();
    plPresenter_t *window = c.window;
    int index = c.deviceIndex, depth = c.depth, z = c.zIndex;
    Y3DRESULT res = _Y3D_CreateContext(window, c.width, c.height, depth, 0, z, 0);
    Y3D_BatchDiscard();
    if (res != Y3D_OK) {
        // Logged and tried again at the next frame instead of drawing nothing for good.
        ylLogWrite(YL_ERROR, "Y3D_ResizeContext: re-creating the context failed: %s\n", Y3D_ResultText(res));
        c.recreatePending = 1;
        c.recreateWindow = window;
        c.recreateDeviceIndex = index;
        c.recreateDepth = depth;
        c.recreateZIndex = z;
        return;
    }
    Y3D_TextureInit();
}

void Y3D_ResizeContext(void)
{
    if (!Y3D_Context.device || !Y3D_Context.windowed)
        return;
    s_recreate();
}

void Y3D_BeginFrame(int clearColour, int clearDepth)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device && c.recreatePending && c.recreateWindow)
        s_recreateFromPending();
    if (!c.device)
        return;
    if (plSurfaceIsLost(c.primary) == PL_ERR_SURFACELOST) {
        plSurfaceRestore(c.primary);
        if (c.zBuffer)
            plSurfaceRestore(c.zBuffer);
        if (c.residentList) {
            for (Y3DLISTNODE *n = c.residentList->first; n; n = n->next) {
                Y3DRESIDENT *r = (Y3DRESIDENT *)n->data;
                Y3DTEXTURE *t = r ? r->texture : nullptr;
                if (!t || !r->deviceCopy || r->deviceCopy == t->surface)
                    continue;
                if (plSurfaceRestore(r->deviceCopy) == PL_OK) {
                    plDeviceLoad(c.device, r->deviceCopy, t->surface);
                    t->dirty = 0;
                }
            }
        }
    }
    if (c.windowed && plSurfaceIsLost(c.backBuffer) == PL_ERR_SURFACELOST) {
        s_recreate();
        if (!c.device)
            return;
    }
    if (clearColour || clearDepth) {
        uint32_t flags = 0;
        if (clearColour)
            flags |= PL_CLEAR_TARGET;
        if (clearDepth && c.zBuffer)
            flags |= PL_CLEAR_ZBUFFER;
        if (flags) {
            plRect_t r = {0, 0, c.width, c.height};
            plDeviceClear(c.device, 1, &r, flags, c.clearColour, 1.0f, 0);
        }
    }
    plDeviceBeginScene(c.device);
    Y3D_FrameStats = Y3DFRAMESTATS{};
}

void Y3D_EndFrame(int present)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device)
        return;
    Y3D_BatchFlush();
    plDeviceEndScene(c.device);
    if (!present)
        return;
    if (!c.windowed) {
        for (int i = 0; i < PRESENT_TRIES; i++) {
            plResult_t r = plSurfaceFlip(c.primary);
            if (r == PL_OK)
                return;
            if (r == PL_ERR_SURFACELOST) {
                if (plSurfaceRestore(c.primary) != PL_OK)
                    return;
            } else if (r != PL_ERR_WASSTILLDRAWING) {
                return;
            }
        }
        return;
    }
    plRect_t dst = {c.clientX, c.clientY, c.clientX + c.width, c.clientY + c.height};
    for (int i = 0; i < PRESENT_TRIES; i++) {
        plResult_t r = plSurfaceGetBltStatus(c.primary);
        if (r == PL_OK)
            break;
        if (r == PL_ERR_SURFACELOST && plSurfaceRestore(c.primary) != PL_OK)
            return;
    }
    for (int i = 0; i < PRESENT_TRIES; i++) {
        plResult_t r = plSurfaceBlt(c.primary, &dst, c.backBuffer, nullptr);
        if (r == PL_OK)
            return;
        if (r == PL_ERR_SURFACELOST) {
            if (plSurfaceRestore(c.primary) != PL_OK)
                return;
            plSurfaceBlt(c.primary, &dst, c.backBuffer, nullptr);
            return;
        }
        if (r != PL_ERR_WASSTILLDRAWING)
            return;
    }
}

void Y3D_PresentRect(int x, int y, int w, int h)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device || w < 1 || h < 1)
        return;
    plRect_t dst = {c.clientX + x, c.clientY + y, c.clientX + x + w, c.clientY + y + h};
    plSurfaceBlt(c.primary, &dst, c.backBuffer, nullptr);
}

int Y3D_SetGamma(float g)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device || !c.primary)
        return 0;
    double e = g > 0.0f ? 1.0 / (double)g : 1.0;
    plGammaRamp_t ramp;
    for (int i = 0; i < 256; i++) {
        double v = std::pow(i / 255.0, e) * 65535.0 + 0.5;
        uint32_t u = v >= 65535.0 ? 65535u : (uint32_t)v;
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (uint16_t)u;
    }
    return (int)plSurfaceSetGammaRamp(c.primary, &ramp);
}
