// Presenters of the software device: the kept frame, the gamma ramp on the way in, PNG output
// through a cairo image surface, and windows of the window layer.
#include "platform/device/plpresent.h"

#include <cairo.h>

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
    if (p->window &&
        !plWindowPresent(p->window, p->frame.data(), (int)p->frameW, (int)p->frameH, (int)p->frameW * 4, 0, 0))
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

void plPresenterShow(plPresenter_t *p, int32_t x, int32_t y, const uint32_t *argb, uint32_t w, uint32_t h,
                     uint32_t stride, const plGammaRamp_t *gamma, bool resize)
{
    if (!p)
        return;
    if (resize) {
        s_sizeFrame(p, w, h);
    } else {
        plRect_t client;
        plPresenterGetClientRect(p, &client);
        if (client.right <= client.left || client.bottom <= client.top)
            return;   // a minimised window has nothing to show into
        s_sizeFrame(p, client.right - client.left, client.bottom - client.top);
    }
    // Clip the source rectangle to the client area.
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + (int32_t)w, y1 = y + (int32_t)h;
    if (x1 > (int32_t)p->frameW)
        x1 = p->frameW;
    if (y1 > (int32_t)p->frameH)
        y1 = p->frameH;
    for (int32_t yy = y0; yy < y1; yy++) {
        const uint32_t *src = argb + (size_t)(yy - y) * stride + (x0 - x);
        uint32_t *dst = p->frame.data() + (size_t)yy * p->frameW + x0;
        if (!gamma) {
            for (int32_t i = 0; i < x1 - x0; i++)
                dst[i] = src[i] | 0xFF000000u;
        } else {
            for (int32_t i = 0; i < x1 - x0; i++) {
                uint32_t c = src[i];
                dst[i] = 0xFF000000u | (uint32_t)(gamma->red[(c >> 16) & 0xFF] >> 8) << 16 |
                         (uint32_t)(gamma->green[(c >> 8) & 0xFF] >> 8) << 8 | (gamma->blue[c & 0xFF] >> 8);
            }
        }
    }
    p->frames++;
    if (p->window)
        plWindowPresent(p->window, p->frame.data(), (int)p->frameW, (int)p->frameH, (int)p->frameW * 4, 0, 0);
}

const uint32_t *plPresenterLastFrame(plPresenter_t *p, uint32_t *width, uint32_t *height)
{
    if (!p || p->frames == 0)
        return nullptr;
    if (width)
        *width = p->frameW;
    if (height)
        *height = p->frameH;
    return p->frame.data();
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
