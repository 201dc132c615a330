// Frames of the engine: recovery from lost surfaces, clears, presentation by flip or by a copy into
// the window's client area, repaint, window moves and resizes, the gamma ramp and the counters.
#include "engine/y3dframe.h"

#include <cmath>
#include <cstring>

#include "engine/y3dbatch.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddraw.h"
#include "engine/y3dstate.h"
#include "engine/y3dtexture.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/pldigest.h"
#include "runtime/ylog.h"

Y3DFRAMESTATS Y3D_FrameStats = {};
std::atomic<uint64_t> Y3D_ContentStamp{1};

// The digest of the frame being made and of the frames shown.
typedef struct {
    uint64_t digest;
    int open;           // between Y3D_BeginFrame and Y3D_EndFrame
    int dry;            // the frame draws nothing
    int dryEqual;       // the last dry frame equalled the last frame shown
    int shownValid;     // the back buffer holds the last frame shown, whose digest is `shown`
    uint64_t shown;
    int repeated;       // the last frame shown equalled the one before it
    uint32_t shownCount, repeatCount;
} Y3DFRAMEDIGEST;

static Y3DFRAMEDIGEST s_fd = {};

// The rectangles the frame's last layer covers (Y3D_SetCoveredRects).
static int s_covered[Y3D_COVERED_MOST][4];
static int s_coveredCount = 0;

void Y3D_DigestWord(uint64_t word)
{
    if (s_fd.open)
        s_fd.digest = plDigestMix(s_fd.digest, word);
}

void Y3D_DigestBytes(const void *bytes, size_t n)
{
    if (!s_fd.open)
        return;
    const uint8_t *p = (const uint8_t *)bytes;
    uint64_t h = plDigestMix(s_fd.digest, n);
    if (!p)
        n = 0;
    s_fd.digest = plDigestBytes(h, p, n);
}

int Y3D_FrameIsDry(void)
{
    return s_fd.dry;
}

void Y3D_DryFrameBegin(void)
{
    s_fd.dry = 1;
    s_fd.dryEqual = 0;
}

int Y3D_DryFrameEnd(void)
{
    int equal = s_fd.dry && s_fd.dryEqual;
    s_fd.dry = 0;
    s_fd.dryEqual = 0;
    if (equal)
        s_fd.repeatCount++;
    return equal;
}

int Y3D_FrameRepeated(void)
{
    return s_fd.shownValid && s_fd.repeated;
}

void Y3D_FrameCounts(uint32_t *shown, uint32_t *repeats)
{
    if (shown)
        *shown = s_fd.shownCount;
    if (repeats)
        *repeats = s_fd.repeatCount;
}

// Every frame begins with the device's own transforms (identity), not with those the frame before
// left: a frame sets the transforms it draws with, so one that repeats the frame before is found
// equal to it at once, whatever the frame before that drew with.
static void s_resetTransforms(void)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    plDevice_t *dev = Y3D_Context.device;
    float m[16];
    for (uint32_t which = PL_TS_WORLD; which <= PL_TS_PROJECTION; which++)
        if (plDeviceGetTransform(dev, which, m) == PL_OK && memcmp(m, kIdentity, sizeof m) != 0)
            plDeviceSetTransform(dev, which, kIdentity);
}

// The device's whole state as the frame begins: what calls of the frame do not set stays as it
// was and shapes the pixels all the same.
static void s_digestStart(void)
{
    const Y3DCONTEXT &c = Y3D_Context;
    s_fd.digest = 0x6A09E667F3BCC908ULL;
    s_fd.open = 1;
    Y3D_DigestWord((uint64_t)(uintptr_t)c.device);
    Y3D_DigestWord((uint64_t)(uintptr_t)c.backBuffer);
    Y3D_DigestWord((uint64_t)(uint32_t)c.width << 32 | (uint32_t)c.height);
    uint32_t v = 0;
    for (uint32_t s = 1; s < PL_RS_COUNT; s++)
        if (plDeviceGetRenderState(c.device, s, &v) == PL_OK)
            Y3D_DigestWord((uint64_t)s << 32 | v);
    if (plDeviceGetRenderState(c.device, PL_RS_LIGHTING, &v) == PL_OK)
        Y3D_DigestWord(v);
    for (uint32_t stage = 0; stage < 2; stage++)
        for (uint32_t t = 1; t < PL_TSS_COUNT; t++)
            if (plDeviceGetTextureStageState(c.device, stage, t, &v) == PL_OK)
                Y3D_DigestWord((uint64_t)(stage * 64 + t) << 32 | v);
    float m[16];
    for (uint32_t which = PL_TS_WORLD; which <= PL_TS_PROJECTION; which++)
        if (plDeviceGetTransform(c.device, which, m) == PL_OK)
            Y3D_DigestBytes(m, sizeof m);
    plViewport_t vp;
    if (plDeviceGetViewport(c.device, &vp) == PL_OK)
        Y3D_DigestBytes(&vp, sizeof vp);
    for (int s = 0; s < 2; s++) {
        Y3DTEXTURE *t = c.stageTexture[s];
        Y3D_DigestWord((uint64_t)(uintptr_t)(t ? t->deviceCopy : nullptr));
    }
}

// Closes the frame's digest; a dry frame is compared, a drawn one becomes the last shown (or, not
// shown, leaves the back buffer unlike anything shown).
static void s_digestEnd(int present)
{
    if (!s_fd.open)
        return;
    Y3D_DigestWord(Y3D_ContentStamp.load(std::memory_order_relaxed));
    s_fd.open = 0;
    if (s_fd.dry) {
        // A frame capture that was asked for needs frames drawn.
        s_fd.dryEqual = s_fd.shownValid && s_fd.digest == s_fd.shown && !plDevCaptureWanted();
        return;
    }
    if (!present) {
        s_fd.shownValid = 0;
        s_fd.repeated = 0;
        return;
    }
    s_fd.repeated = s_fd.shownValid && s_fd.digest == s_fd.shown;
    s_fd.shown = s_fd.digest;
    s_fd.shownValid = 1;
    s_fd.shownCount++;
}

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
    Y3D_ContentStamp++;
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
        Y3D_ContentStamp++;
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
    s_resetTransforms();
    s_digestStart();
    if (clearColour || clearDepth) {
        uint32_t flags = 0;
        if (clearColour)
            flags |= PL_CLEAR_TARGET;
        if (clearDepth && c.zBuffer)
            flags |= PL_CLEAR_ZBUFFER;
        if (flags) {
            plRect_t r = {0, 0, c.width, c.height};
            Y3D_DigestWord((uint64_t)flags << 32 | c.clearColour);
            if (!s_fd.dry)
                plDeviceClear(c.device, 1, &r, flags, c.clearColour, 1.0f, 0);
        }
    }
    if (!s_fd.dry)
        plDeviceBeginScene(c.device);
    Y3D_FrameStats = Y3DFRAMESTATS{};
}

void Y3D_SetCoveredRects(const int (*rects)[4], int count)
{
    s_coveredCount = 0;
    for (int i = 0; i < count && s_coveredCount < Y3D_COVERED_MOST; i++) {
        const int *r = rects[i];
        if (r[2] > r[0] && r[3] > r[1])
            memcpy(s_covered[s_coveredCount++], r, sizeof s_covered[0]);
    }
}

const int (*Y3D_CoveredRects(int *count))[4]
{
    *count = s_coveredCount;
    return s_covered;
}

void Y3D_MaskCoveredRects(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device || !c.zBuffer || s_coveredCount == 0)
        return;
    // Drawn rather than cleared, so that the mask takes its turn in the device's queue like any
    // draw: one flat quad per rectangle at depth 0, depth test always passing and written, filled
    // solid from both sides. Its colour does not matter: the GUI replaces every pixel of it.
    static const uint32_t kStates[][2] = {
        {PL_RS_ZENABLE, 1},          {PL_RS_ZWRITEENABLE, 1},     {PL_RS_ZFUNC, PL_CMP_ALWAYS},
        {PL_RS_ALPHATESTENABLE, 0},  {PL_RS_ALPHABLENDENABLE, 0}, {PL_RS_FOGENABLE, 0},
        {PL_RS_FILLMODE, PL_FILL_SOLID}, {PL_RS_CULLMODE, PL_CULL_NONE},
    };
    const size_t kCount = sizeof kStates / sizeof kStates[0];
    uint32_t saved[sizeof kStates / sizeof kStates[0]];
    for (size_t i = 0; i < kCount; i++)
        saved[i] = Y3D_SetRenderState(kStates[i][0], kStates[i][1]);
    // Not a draw of the scene: its counters stay as they were.
    const uint32_t polys = Y3D_FrameStats.polysDrawn, tris = Y3D_FrameStats.trisDrawn;
    const float pc = c.pixelCentreOffset;
    for (int i = 0; i < s_coveredCount; i++) {
        const int *q = s_covered[i];
        const int left = q[0] > 0 ? q[0] : 0, top = q[1] > 0 ? q[1] : 0;
        const int right = q[2] < c.width ? q[2] : c.width, bottom = q[3] < c.height ? q[3] : c.height;
        if (right <= left || bottom <= top)
            continue;
        const float l = (float)left - pc, t = (float)top - pc, r = (float)right - pc, b = (float)bottom - pc;
        const Y3DTLVERTEX v[4] = {
            {l, t, 0.0f, 1.0f, 0xFF000000u, 0, 0, 0},
            {r, t, 0.0f, 1.0f, 0xFF000000u, 0, 0, 0},
            {r, b, 0.0f, 1.0f, 0xFF000000u, 0, 0, 0},
            {l, b, 0.0f, 1.0f, 0xFF000000u, 0, 0, 0},
        };
        Y3D_DrawPolygon(nullptr, v, 4);
    }
    for (size_t i = kCount; i-- > 0;)
        Y3D_SetRenderState(kStates[i][0], saved[i]);
    Y3D_BatchFlush();
    Y3D_FrameStats.polysDrawn = polys;
    Y3D_FrameStats.trisDrawn = tris;
}

void Y3D_EndFrame(int present)
{
    Y3DCONTEXT &c = Y3D_Context;
    s_coveredCount = 0;
    if (!c.device)
        return;
    Y3D_BatchFlush();
    if (s_fd.dry) {
        s_digestEnd(present);
        return;
    }
    plDeviceEndScene(c.device);
    s_digestEnd(present);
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
    Y3D_ContentStamp++;   // the next frame is shown through the new ramp
    double e = g > 0.0f ? 1.0 / (double)g : 1.0;
    plGammaRamp_t ramp;
    for (int i = 0; i < 256; i++) {
        double v = std::pow(i / 255.0, e) * 65535.0 + 0.5;
        uint32_t u = v >= 65535.0 ? 65535u : (uint32_t)v;
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (uint16_t)u;
    }
    return (int)plSurfaceSetGammaRamp(c.primary, &ramp);
}
