// Presenters of the software device: the kept frame, the gamma ramp on the way in, PNG output
// through a cairo image surface, and windows of the window layer. A present from the place of the
// last one copies only the tiles written there since, and a large one into a window is written by
// the window layer's writer thread while the main thread goes on.
#include "platform/device/plpresent.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/device/pldevice_internal.h"

// The presenter whose pass may still run on its window's writer.
static plPresenter_t *s_away;

plPresenter_t *plPresenterCreateHeadless(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return nullptr;
    plPresenter_t *p = new plPresenter_t{};
    p->headless = true;
    p->client = {x, y, x + (int32_t)width, y + (int32_t)height};
    return p;
}

plPresenter_t *plPresenterCreateForWindow(plWindow_t window)
{
    if (!plWindowIsWindow(window))
        return nullptr;
    plPresenter_t *p = new plPresenter_t{};
    p->window = window;
    return p;
}

void plPresenterDestroy(plPresenter_t *p)
{
    if (p && s_away == p)
        plPresentSettle(nullptr);
    delete p;
}

void plPresenterSetClientOrigin(plPresenter_t *p, int32_t x, int32_t y)
{
    if (!p)
        return;
    p->client.right += x - p->client.left;
    p->client.bottom += y - p->client.top;
    p->client.left = x;
    p->client.top = y;
}

void plPresenterGetClientRect(plPresenter_t *p, plRect_t *out)
{
    if (!p || !out)
        return;
    if (p->window) {
        int w = 0, h = 0;
        plWindowGetClientSize(p->window, &w, &h);
        p->client.right = p->client.left + w;
        p->client.bottom = p->client.top + h;
    }
    *out = p->client;
}

plResult_t plPresenterRepaint(plPresenter_t *p)
{
    if (!p || p->frames == 0)
        return PL_ERR_NOTFOUND;
    // A window presenter's frame is the window's own image: showing it again is all there is to do.
    if (p->window && !plWindowImageShown(p->window))
        return PL_ERR_INVALIDOBJECT;
    return PL_OK;
}

void plPresenterSetClientRect(plPresenter_t *p, const plRect_t *r)
{
    if (!p || !r || !p->headless || r->right <= r->left || r->bottom <= r->top)
        return;
    p->client = *r;
}

static void s_sizeFrame(plPresenter_t *p, uint32_t w, uint32_t h)
{
    if (p->frameW == w && p->frameH == h && !p->frame.empty())
        return;
    p->frame.assign((size_t)w * h, 0xFF000000u);
    p->frameW = w;
    p->frameH = h;
    p->frameStamp++;
}

// The pass: every rectangle's rows from the source into the frame, alpha set, through the ramp.
static void s_runPass(const plPresentPass_t &a, uint32_t *frame, size_t framePitch)
{
    for (const plPresentCopy_t &c : a.copies) {
        const uint32_t cols = c.w;   // held locally, so that the stores cannot be taken to change it
        for (uint32_t y = 0; y < c.h; y++) {
            // The source is a surface and the destination a frame or window image: never the same memory.
            const uint32_t *__restrict src = (const uint32_t *)(a.src + (size_t)(c.sy + y) * a.srcPitch) + c.sx;
            uint32_t *__restrict dst = frame + (size_t)(c.dy + y) * framePitch + c.dx;
            if (!a.gammaOn) {
                for (uint32_t i = 0; i < cols; i++)
                    dst[i] = src[i] | 0xFF000000u;
            } else {
                const plGammaRamp_t *g = &a.gamma;
                for (uint32_t i = 0; i < cols; i++) {
                    uint32_t c32 = src[i];
                    dst[i] = 0xFF000000u | (uint32_t)(g->red[(c32 >> 16) & 0xFF] >> 8) << 16 |
                             (uint32_t)(g->green[(c32 >> 8) & 0xFF] >> 8) << 8 | (g->blue[c32 & 0xFF] >> 8);
                }
            }
        }
    }
}

static void s_windowJob(void *arg, uint32_t *rows, int width, int height)
{
    (void)height;
    s_runPass(*(const plPresentPass_t *)arg, rows, (size_t)width);
}

void plPresentSettle(const plSurface_t *s)
{
    if (!s_away || (s && s_away->src != s))
        return;
    plWindowImageSettle(s_away->window);
    s_away = nullptr;
}

// A pass this small is done on the spot: handing it away costs about as much as it saves.
constexpr uint64_t kAwayPixels = 64 * 64 * 16;

void plPresenterShow(plPresenter_t *p, int32_t x, int32_t y, const void *rows, uint32_t w, uint32_t h,
                     uint32_t pitchBytes, const plGammaRamp_t *gamma, bool resize, const plSurface_t *src,
                     int32_t srcX, int32_t srcY)
{
    if (!p)
        return;
    if (s_away == p)
        plPresentSettle(nullptr);   // its pass and the frame are about to be used again
    uint64_t stampBefore;
    if (p->window) {
        // Written straight into the window's image: the window keeps the frame, not the presenter.
        int iw = 0, ih = 0;
        if (!plWindowImagePixels(p->window, &iw, &ih) || iw <= 0 || ih <= 0)
            return;   // a minimised window has nothing to show into
        p->frameW = iw;
        p->frameH = ih;
        stampBefore = plWindowImageStamp(p->window);
    } else {
        if (resize) {
            s_sizeFrame(p, w, h);
        } else {
            plRect_t client;
            plPresenterGetClientRect(p, &client);
            if (client.right <= client.left || client.bottom <= client.top)
                return;
            s_sizeFrame(p, client.right - client.left, client.bottom - client.top);
        }
        stampBefore = p->frameStamp;
    }
    // The source rectangle clipped to the frame.
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + (int32_t)w, y1 = y + (int32_t)h;
    if (x1 > (int32_t)p->frameW)
        x1 = p->frameW;
    if (y1 > (int32_t)p->frameH)
        y1 = p->frameH;
    plPresentPass_t &a = p->pass;
    a.src = (const uint8_t *)rows;
    a.srcPitch = pitchBytes;
    a.gammaOn = gamma != nullptr;
    if (gamma)
        a.gamma = *gamma;
    a.copies.clear();
    // The frame still holds the last present from the same rows to the same place through the same
    // ramp: only what was written there since is copied again.
    static thread_local std::vector<plRect_t> changed;
    bool same = src && src == p->src && src->serial == p->srcSerial && stampBefore == p->shownStamp &&
                rows == p->rows && pitchBytes == p->pitch && x == p->x && y == p->y && w == p->w && h == p->h &&
                a.gammaOn == p->gammaOn && (!gamma || memcmp(gamma, &p->gamma, sizeof *gamma) == 0) &&
                plSurfaceChangedSince(src, p->shownAt, &changed);
    uint64_t pixels = 0;
    auto add = [&](int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1) {
        // A rectangle of the rows, moved to the frame and clipped to what of the source it shows.
        int32_t dx0 = std::max(sx0 + x, x0), dy0 = std::max(sy0 + y, y0);
        int32_t dx1 = std::min(sx1 + x, x1), dy1 = std::min(sy1 + y, y1);
        if (dx1 <= dx0 || dy1 <= dy0)
            return;
        a.copies.push_back({dx0 - x, dy0 - y, dx0, dy0, (uint32_t)(dx1 - dx0), (uint32_t)(dy1 - dy0)});
        pixels += (uint64_t)(dx1 - dx0) * (uint64_t)(dy1 - dy0);
    };
    if (same) {
        for (const plRect_t &r : changed)
            add(r.left - srcX, r.top - srcY, r.right - srcX, r.bottom - srcY);
    } else {
        add(0, 0, (int32_t)w, (int32_t)h);
    }
    if (p->window) {
        // Handed away only rows of a surface, which wait for the pass before they change (not a
        // caller's scratch rows).
        if (src && pixels >= kAwayPixels && plWindowImageWriteAway(p->window, s_windowJob, &a)) {
            s_away = p;
        } else if (!a.copies.empty()) {
            int iw = 0, ih = 0;
            uint32_t *frame = plWindowImageRows(p->window, &iw, &ih);
            if (!frame)
                return;
            s_runPass(a, frame, (size_t)iw);
            plWindowImageShown(p->window);
        } else {
            plWindowImageShown(p->window);   // nothing changed: the image shows this frame already
        }
        p->shownStamp = plWindowImageStamp(p->window);
    } else {
        s_runPass(a, p->frame.data(), p->frameW);
        p->shownStamp = p->frameStamp;
    }
    if (src && !src->serial)
        const_cast<plSurface_t *>(src)->serial = plSurfaceNewStamp();
    p->src = src;
    p->srcSerial = src ? src->serial : 0;
    p->shownAt = plSurfaceNewStamp();
    p->rows = rows;
    p->pitch = pitchBytes;
    p->x = x;
    p->y = y;
    p->w = w;
    p->h = h;
    p->gammaOn = a.gammaOn;
    if (gamma)
        p->gamma = *gamma;
    p->frames++;
}

const uint32_t *plPresenterLastFrame(plPresenter_t *p, uint32_t *width, uint32_t *height)
{
    if (!p || p->frames == 0)
        return nullptr;
    const uint32_t *f = p->frame.data();
    if (p->window) {
        int iw = 0, ih = 0;
        f = plWindowImagePixels(p->window, &iw, &ih);
        if (!f)
            return nullptr;
        p->frameW = iw;
        p->frameH = ih;
    }
    if (width)
        *width = p->frameW;
    if (height)
        *height = p->frameH;
    return f;
}

uint32_t plPresenterFrameCount(plPresenter_t *p)
{
    return p ? p->frames : 0;
}

int plPngWriteArgb(const char *path, const uint32_t *argb, uint32_t width, uint32_t height, uint32_t stride)
{
    if (!path || !argb || width < 1 || height < 1)
        return 0;
    // cairo's 32-bit formats hold one native-endian ARGB word per pixel, which is our layout.
    cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)width, (int)height);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return 0;
    }
    cairo_surface_flush(img);
    unsigned char *data = cairo_image_surface_get_data(img);
    int cstride = cairo_image_surface_get_stride(img);
    for (uint32_t y = 0; y < height; y++) {
        uint32_t *row = (uint32_t *)(data + (size_t)y * cstride);
        for (uint32_t x = 0; x < width; x++) {
            // ARGB32 is premultiplied: write straight colours at full alpha.
            row[x] = argb[(size_t)y * stride + x] | 0xFF000000u;
        }
    }
    cairo_surface_mark_dirty(img);
    cairo_status_t st = cairo_surface_write_to_png(img, path);
    cairo_surface_destroy(img);
    return st == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

plResult_t plPresenterWritePng(plPresenter_t *p, const char *path)
{
    uint32_t w, h;
    const uint32_t *f = plPresenterLastFrame(p, &w, &h);
    if (!f)
        return PL_ERR_NOTFOUND;
    return plPngWriteArgb(path, f, w, h, w) ? PL_OK : PL_ERR_GENERIC;
}
