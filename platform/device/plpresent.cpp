// Presenters of the software device: the kept frame, the gamma ramp on the way in, PNG output
// through a cairo image surface, and windows of the window layer.
#include "platform/device/plpresent.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/device/pldevice_internal.h"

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
}

namespace {
// One present, taken in bands of rows.
struct s_Pass {
    const uint8_t *src;   // the first source pixel drawn, at (x0, y0) of the frame
    size_t srcPitch;      // bytes
    uint32_t *dst;        // frame pixel (x0, y0)
    size_t dstPitch;      // pixels
    uint32_t cols, rows;
    const plGammaRamp_t *gamma;
};
constexpr uint32_t kBandRows = 32;
}   // namespace

static void s_passBand(void *arg, uint32_t band)
{
    const s_Pass &a = *(const s_Pass *)arg;
    const uint32_t cols = a.cols;   // held locally, so that the stores cannot be taken to change it
    uint32_t y1 = std::min(a.rows, (band + 1) * kBandRows);
    for (uint32_t y = band * kBandRows; y < y1; y++) {
        // The source is a surface and the destination a frame or window image: never the same memory.
        const uint32_t *__restrict src = (const uint32_t *)(a.src + y * a.srcPitch);
        uint32_t *__restrict dst = a.dst + y * a.dstPitch;
        if (!a.gamma) {
            for (uint32_t i = 0; i < cols; i++)
                dst[i] = src[i] | 0xFF000000u;
        } else {
            const plGammaRamp_t *g = a.gamma;
            for (uint32_t i = 0; i < cols; i++) {
                uint32_t c = src[i];
                dst[i] = 0xFF000000u | (uint32_t)(g->red[(c >> 16) & 0xFF] >> 8) << 16 |
                         (uint32_t)(g->green[(c >> 8) & 0xFF] >> 8) << 8 | (g->blue[c & 0xFF] >> 8);
            }
        }
    }
}

void plPresenterShow(plPresenter_t *p, int32_t x, int32_t y, const void *rows, uint32_t w, uint32_t h,
                     uint32_t pitchBytes, const plGammaRamp_t *gamma, bool resize)
{
    if (!p)
        return;
    uint32_t *frame;
    if (p->window) {
        // Written straight into the window's image: the window keeps the frame, not the presenter.
        int iw = 0, ih = 0;
        frame = plWindowImageRows(p->window, &iw, &ih);
        if (!frame || iw <= 0 || ih <= 0)
            return;   // a minimised window has nothing to show into
        p->frameW = iw;
        p->frameH = ih;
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
        frame = p->frame.data();
    }
    // Clip the source rectangle to the frame.
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + (int32_t)w, y1 = y + (int32_t)h;
    if (x1 > (int32_t)p->frameW)
        x1 = p->frameW;
    if (y1 > (int32_t)p->frameH)
        y1 = p->frameH;
    if (x1 > x0 && y1 > y0) {
        s_Pass a{(const uint8_t *)rows + (size_t)(y0 - y) * pitchBytes + (size_t)(x0 - x) * 4, pitchBytes,
                 frame + (size_t)y0 * p->frameW + x0, p->frameW, (uint32_t)(x1 - x0), (uint32_t)(y1 - y0), gamma};
        // On the calling thread: measured on a busy machine, sharing the pass out among the workers
        // cost more in waiting for them than it saved (one thread takes 1920 x 1080 in about 0.3 ms).
        for (uint32_t band = 0; band * kBandRows < a.rows; band++)
            s_passBand(&a, band);
    }
    p->frames++;
    if (p->window)
        plWindowImageShown(p->window);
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
