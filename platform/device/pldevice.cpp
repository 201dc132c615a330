// The 3D device of the software device: states, transforms, scenes, clears, the draw calls that
// feed the rasterizer (with the transform and homogeneous clipping of untransformed vertices),
// texture loads and vertex buffers.
#include "platform/device/pldevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/plworkers.h"

// Runs a software 3D device: setters check and store state, draw calls turn vertices into
// rasterizer form, and clears and texture loads change surfaces. Most entry points pass through
// plDevTrace before they act, and a nonzero result from it ends the call with that result. Drawing
// needs an open scene, and untransformed vertices go through a combined matrix that is rebuilt
// when wvpDirty says a transform changed. Triangles wait in the rasterizer's queue, so code here
// that writes pixels directly flushes that queue first to keep the order of the calls.
static const float s_identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Guards the indexing of dev->rs. PL_RS_LIGHTING is let through by name beside the range check, so
// the array needs a slot at that index as well.
static bool s_stateKnown(uint32_t state)
{
    return state < PL_RS_COUNT || state == PL_RS_LIGHTING;
}

// Needs dev->target and dev->z in place, because depth testing starts on only with a depth surface
// and the viewport starts as the whole target.
static void s_defaults(plDevice_t *dev)
{
    uint32_t *rs = dev->rs;
    // The size is taken from dev->rs, the array; sizeof rs would give the size of a pointer.
    memset(rs, 0, sizeof dev->rs);
    rs[PL_RS_TEXTUREADDRESS] = PL_TADDRESS_WRAP;
    rs[PL_RS_TEXTUREPERSPECTIVE] = 1;
    rs[PL_RS_ZENABLE] = dev->z ? 1 : 0;
    rs[PL_RS_FILLMODE] = PL_FILL_SOLID;
    rs[PL_RS_SHADEMODE] = PL_SHADE_GOURAUD;
    rs[PL_RS_PLANEMASK] = 0xFFFFFFFFu;
    rs[PL_RS_ZWRITEENABLE] = 1;
    rs[PL_RS_LASTPIXEL] = 1;
    rs[PL_RS_TEXTUREMAG] = 1;
    rs[PL_RS_TEXTUREMIN] = 1;
    rs[PL_RS_SRCBLEND] = PL_BLEND_ONE;
    rs[PL_RS_DESTBLEND] = PL_BLEND_ZERO;
    rs[PL_RS_CULLMODE] = PL_CULL_CCW;
    rs[PL_RS_ZFUNC] = PL_CMP_LESSEQUAL;
    rs[PL_RS_ALPHAFUNC] = PL_CMP_ALWAYS;
    rs[PL_RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[PL_RS_LIGHTING] = 1;
    for (uint32_t s = 0; s < 2; s++) {
        uint32_t *t = dev->tss[s];
        memset(t, 0, sizeof dev->tss[s]);
        // Stage 0 multiplies the texture with the current colour and takes alpha from the texture,
        // while stage 1 is off. A new device therefore draws with one texture until stage 1 is
        // given an operation.
        t[PL_TSS_COLOROP] = s == 0 ? PL_TOP_MODULATE : PL_TOP_DISABLE;
        t[PL_TSS_COLORARG1] = PL_TA_TEXTURE;
        t[PL_TSS_COLORARG2] = PL_TA_CURRENT;
        t[PL_TSS_ALPHAOP] = s == 0 ? PL_TOP_SELECTARG1 : PL_TOP_DISABLE;
        t[PL_TSS_ALPHAARG1] = PL_TA_TEXTURE;
        t[PL_TSS_ALPHAARG2] = PL_TA_CURRENT;
        t[PL_TSS_TEXCOORDINDEX] = s;
        t[PL_TSS_ADDRESS] = t[PL_TSS_ADDRESSU] = t[PL_TSS_ADDRESSV] = PL_TADDRESS_WRAP;
        t[PL_TSS_MAGFILTER] = PL_TFG_POINT;
        t[PL_TSS_MINFILTER] = PL_TFN_POINT;
        t[PL_TSS_MIPFILTER] = PL_TFP_NONE;
    }
    memcpy(dev->world, s_identity, sizeof s_identity);
    memcpy(dev->view, s_identity, sizeof s_identity);
    memcpy(dev->projection, s_identity, sizeof s_identity);
    dev->wvpDirty = true;
    dev->viewport = {0, 0, dev->target->width, dev->target->height, 0.0f, 1.0f};
}

plResult_t plD3DCreateDevice(plD3D_t *d3d, const plGuid_t *deviceGuid, plSurface_t *target, plDevice_t **out)
{
    if (!d3d || !target || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (plResult_t f = plDevTrace("CreateDevice", "%p", (void *)target))
        return f;
    const plProfileDevice_t *pd = plDrawFindDevice(d3d->draw, deviceGuid);
    if (!pd)
        return PL_ERR_INVALIDPARAMS;
    // The pixel vector must exist, since drawing and clearing write into it; a surface with the
    // right capability but no pixels is refused.
    if (!(target->caps & PL_SCAPS_3DDEVICE) || target->pixels.empty())
        return PL_ERR_INVALIDCAPS;
    plFormatId_t id = target->formatId;
    if (id != PL_FMT_R5G6B5 && id != PL_FMT_X1R5G5B5 && id != PL_FMT_X8R8G8B8 && id != PL_FMT_A8R8G8B8)
        return PL_ERR_INVALIDPIXELFORMAT;
    if (target->chain->lost)
        return PL_ERR_SURFACELOST;
    plDevice_t *dev = new (std::nothrow) plDevice_t{};
    if (!dev)
        return PL_ERR_OUTOFMEMORY;
    dev->refs = 1;
    dev->draw = d3d->draw;
    plDrawAddRef(dev->draw);
    dev->target = target;
    plSurfaceAddRef(target);
    // The depth surface is the one attached to the target at this moment. The device takes its own
    // reference to it, as it does to the target and the draw object, and plDeviceRelease gives all
    // three back.
    dev->z = target->attachedZ;
    if (dev->z)
        plSurfaceAddRef(dev->z);
    dev->desc = pd->desc;
    s_defaults(dev);
    *out = dev;
    return PL_OK;
}

void plDeviceAddRef(plDevice_t *dev)
{
    if (dev)
        dev->refs++;
}

// Gives the number of references left. The result of the trace call is ignored here, so a release
// cannot be turned down.
uint32_t plDeviceRelease(plDevice_t *dev)
{
    if (!dev)
        return 0;
    plDevTrace("DeviceRelease", "%s", "");
    if (--dev->refs > 0)
        return dev->refs;
    // Queued work may still refer to the target, the depth surface and the textures, so it is
    // finished before their references are dropped.
    plRasterFlush();
    for (plSurface_t *t : dev->textures)
        if (t)
            plSurfaceRelease(t);
    if (dev->z)
        plSurfaceRelease(dev->z);
    plSurfaceRelease(dev->target);
    plDrawRelease(dev->draw);
    delete dev;
    return 0;
}

plResult_t plDeviceGetDesc(plDevice_t *dev, plDeviceDesc_t *out)
{
    if (!dev || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = dev->desc;
    return PL_OK;
}

plResult_t plDeviceEnumTextureFormats(plDevice_t *dev, plFormatCallback_t cb, void *arg)
{
    if (!dev || !cb)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("EnumTextureFormats", "%s", ""))
        return f;
    const plProfileDriver_t &drv = dev->draw->driver;
    // A callback that returns 0 ends the listing early, and the call still reports PL_OK.
    for (uint32_t i = 0; i < drv.textureFormatCount; i++)
        if (!cb(&drv.textureFormats[i], arg))
            break;
    return PL_OK;
}

plResult_t plDeviceSetRenderState(plDevice_t *dev, uint32_t state, uint32_t value)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetRenderState", "%u %u", state, value))
        return f;
    if (!s_stateKnown(state))
        return PL_ERR_INVALIDPARAMS;
    dev->rs[state] = value;
    plDevCaptureRenderState(dev, state, value);
    return PL_OK;
}

plResult_t plDeviceGetRenderState(plDevice_t *dev, uint32_t state, uint32_t *value)
{
    if (!dev || !value || !s_stateKnown(state))
        return PL_ERR_INVALIDPARAMS;
    *value = dev->rs[state];
    return PL_OK;
}

plResult_t plDeviceSetTextureStageState(plDevice_t *dev, uint32_t stage, uint32_t type, uint32_t value)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetTextureStageState", "%u %u %u", stage, type, value))
        return f;
    if (stage > 1 || type == 0 || type >= PL_TSS_COUNT)
        return PL_ERR_INVALIDPARAMS;
    dev->tss[stage][type] = value;
    // PL_TSS_ADDRESS is a shorthand for both directions. A later ADDRESSU or ADDRESSV changes just
    // its own direction, and reading ADDRESS back then still gives the last shared value.
    if (type == PL_TSS_ADDRESS)
        dev->tss[stage][PL_TSS_ADDRESSU] = dev->tss[stage][PL_TSS_ADDRESSV] = value;
    plDevCaptureStageState(dev, stage, type, value);
    return PL_OK;
}

plResult_t plDeviceGetTextureStageState(plDevice_t *dev, uint32_t stage, uint32_t type, uint32_t *value)
{
    if (!dev || !value || stage > 1 || type == 0 || type >= PL_TSS_COUNT)
        return PL_ERR_INVALIDPARAMS;
    *value = dev->tss[stage][type];
    return PL_OK;
}

plResult_t plDeviceSetTexture(plDevice_t *dev, uint32_t stage, plSurface_t *texture)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetTexture", "%u %p", stage, (void *)texture))
        return f;
    // Null is allowed and unbinds the stage. A real texture needs both the capability and pixels
    // to sample from.
    if (stage > 1 || (texture && (!(texture->caps & PL_SCAPS_TEXTURE) || texture->pixels.empty())))
        return PL_ERR_INVALIDPARAMS;
    // The new reference is taken before the old one is dropped. When the same texture is bound
    // again and the device holds its last reference, the other order would free it.
    if (texture)
        plSurfaceAddRef(texture);
    if (dev->textures[stage])
        plSurfaceRelease(dev->textures[stage]);
    dev->textures[stage] = texture;
    return PL_OK;
}

// Maps a transform number to the matrix inside the device, or to null for an unknown number.
// Writers must set wvpDirty themselves, as plDeviceSetTransform does.
static float *s_transform(plDevice_t *dev, uint32_t which)
{
    switch (which) {
    case PL_TS_WORLD: return dev->world;
    case PL_TS_VIEW: return dev->view;
    case PL_TS_PROJECTION: return dev->projection;
    default: return nullptr;
    }
}

plResult_t plDeviceSetTransform(plDevice_t *dev, uint32_t which, const float m[16])
{
    if (!dev || !m)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetTransform", "%u %g %g %g %g", which, m[0], m[5], m[10], m[15]))
        return f;
    float *t = s_transform(dev, which);
    if (!t)
        return PL_ERR_INVALIDPARAMS;
    memcpy(t, m, 16 * sizeof(float));
    // The product is not computed here: setting three matrices in a row costs one rebuild, at the
    // next untransformed draw.
    dev->wvpDirty = true;
    plDevCaptureTransform(dev, which, m);
    return PL_OK;
}

plResult_t plDeviceGetTransform(plDevice_t *dev, uint32_t which, float m[16])
{
    float *t = dev && m ? s_transform(dev, which) : nullptr;
    if (!t)
        return PL_ERR_INVALIDPARAMS;
    memcpy(m, t, 16 * sizeof(float));
    return PL_OK;
}

plResult_t plDeviceSetViewport(plDevice_t *dev, const plViewport_t *vp)
{
    if (!dev || !vp)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetViewport", "%u %u %u %u %g %g", vp->x, vp->y, vp->width, vp->height,
                                  vp->minZ, vp->maxZ))
        return f;
    // The sums are made in 64 bits, as x 0xFFFFFFFF plus width 2 would wrap to 1 in 32 bits and
    // pass. On a target 640 wide, x 600 with width 41 gives 641 and is refused. The depth tests
    // are written as negated conditions so that a NaN fails them.
    if (vp->width < 1 || vp->height < 1 || (uint64_t)vp->x + vp->width > dev->target->width ||
        (uint64_t)vp->y + vp->height > dev->target->height || !(vp->minZ >= 0.0f && vp->minZ <= vp->maxZ) ||
        !(vp->maxZ <= 1.0f))
        return PL_ERR_INVALIDPARAMS;
    dev->viewport = *vp;
    plDevCaptureViewport(dev);
    return PL_OK;
}

plResult_t plDeviceGetViewport(plDevice_t *dev, plViewport_t *vp)
{
    if (!dev || !vp)
        return PL_ERR_INVALIDPARAMS;
    *vp = dev->viewport;
    return PL_OK;
}

plResult_t plDeviceBeginScene(plDevice_t *dev)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("BeginScene", "%s", ""))
        return f;
    if (dev->inScene)
        return PL_ERR_INSCENE;
    if (dev->target->chain->lost)
        return PL_ERR_SURFACELOST;
    dev->inScene = true;
    plDevCaptureScene(dev, true);
    return PL_OK;
}

plResult_t plDeviceEndScene(plDevice_t *dev)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("EndScene", "%s", ""))
        return f;
    if (!dev->inScene)
        return PL_ERR_NOTINSCENE;
    // The scene's queued triangles are handed on while the scene still counts as open.
    plRasterFlushScene();
    dev->inScene = false;
    plDevCaptureScene(dev, false);
    return PL_OK;
}

// Fills rectangles (inside their surfaces) with raw pixel values, in bands of rows on the worker
// threads: one row of each is built, then copied.
struct FillJob {
    // Borrowed: no reference is taken, so the surface has to outlive the job.
    plSurface_t *s;
    // Half open (right and bottom are outside) and already clipped by the caller.
    plRect_t r;
    std::vector<uint8_t> row;
};
const int32_t FILL_BAND = 32;   // rows a job fills

// Job numbers run through all the rectangles of a batch. With a first rectangle of 70 rows, (70 +
// 31) / 32 gives 3 bands, jobs 0 to 2; job 4 becomes job 1 of the second rectangle and fills its
// rows 32 to 63, or fewer if it ends sooner.
static void s_fillBand(void *arg, uint32_t job)
{
    const std::vector<FillJob> &fills = *(const std::vector<FillJob> *)arg;
    for (const FillJob &f : fills) {
        int32_t bands = (f.r.bottom - f.r.top + FILL_BAND - 1) / FILL_BAND;
        if (job >= (uint32_t)bands) {
            job -= (uint32_t)bands;
            continue;
        }
        int32_t y0 = f.r.top + (int32_t)job * FILL_BAND, y1 = std::min(y0 + FILL_BAND, f.r.bottom);
        for (int32_t y = y0; y < y1; y++)
            memcpy(f.s->pixels.data() + (size_t)y * f.s->pitch + (size_t)f.r.left * f.s->bytesPerPixel, f.row.data(),
                   f.row.size());
        return;
    }
}

// Builds one row of the fill. The raw value is laid down low byte first, so 0xF800 at two bytes
// per pixel becomes 00 F8. The rectangle must not be empty, or the row would have no room for its
// first pixel.
static void s_addFill(std::vector<FillJob> &fills, plSurface_t *s, const plRect_t &r, uint32_t raw)
{
    uint32_t bpp = s->bytesPerPixel, w = (uint32_t)(r.right - r.left);
    FillJob f{s, r, std::vector<uint8_t>((size_t)w * bpp)};
    for (uint32_t i = 0; i < bpp; i++)
        f.row[i] = (uint8_t)(raw >> (8 * i));
    // The filled part doubles with each copy. A row of 10 two-byte pixels (20 bytes) starts with 2
    // bytes and grows to 4, 8 and 16; the last copy is cut to the 4 bytes that remain.
    for (size_t filled = bpp; filled < f.row.size(); filled *= 2)
        memcpy(f.row.data() + filled, f.row.data(), std::min(filled, f.row.size() - filled));
    fills.push_back(std::move(f));
}

// Checks the flags and surfaces, works out the raw colour and depth values, and then takes one of
// two ways: a whole-target clear joins the rasterizer's queue, anything else is filled here on the
// worker threads.
plResult_t plDeviceClear(plDevice_t *dev, uint32_t rectCount, const plRect_t *rects, uint32_t flags, uint32_t argb,
                         float z, uint32_t stencil)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Clear", "%u %#x %08x %g %u", rectCount, flags, argb, z, stencil))
        return f;
    if ((rectCount && !rects) || !(flags & (PL_CLEAR_TARGET | PL_CLEAR_ZBUFFER)) ||
        (flags & ~(uint32_t)(PL_CLEAR_TARGET | PL_CLEAR_ZBUFFER)))
        return PL_ERR_INVALIDPARAMS;
    if ((flags & PL_CLEAR_ZBUFFER) && !dev->z)
        return PL_ERR_INVALIDPARAMS;
    if (dev->target->chain->lost || (dev->z && dev->z->chain->lost))
        return PL_ERR_SURFACELOST;
    // Recorded after the checks, so a refused clear does not enter the capture.
    plDevCaptureClear(dev, rectCount, rects, flags, argb, z, stencil);
    plRect_t whole = {0, 0, (int32_t)dev->target->width, (int32_t)dev->target->height};
    // Null rects means the whole target. A non-null list with a count of 0 clears nothing and
    // still succeeds.
    uint32_t n = rects ? rectCount : 1;
    const plRect_t *list = rects ? rects : &whole;
    uint32_t color = plPixelPackArgb(&dev->target->format, argb);
    // With a stencil in the format, its low 8 bits go into bits 24 to 31 above the depth, so the
    // two are written as one value and a depth clear sets the stencil too.
    uint32_t depth = dev->z ? plRasterDepthQuantize(dev->z, z) : 0;
    if (dev->z && dev->z->format.stencilBits)
        depth |= (stencil & 0xFF) << 24;
    // A clear of the whole target waits in the queue and is applied tile by tile, so that tiles
    // whose scene repeats the last one need not be cleared and drawn again.
    if (n == 1 && list[0].left <= 0 && list[0].top <= 0 && list[0].right >= whole.right &&
        list[0].bottom >= whole.bottom && !dev->target->locked && !(dev->z && dev->z->locked)) {
        plRasterClear(dev, flags, color, depth);
        plSurfaceQueued(dev->target);
        return PL_OK;
    }
    // Triangles drawn before this clear may still be queued; without the flush they would be drawn
    // over the cleared area later.
    plRasterFlush();
    plPresentSettle(dev->target);
    std::vector<FillJob> fills;
    for (uint32_t i = 0; i < n; i++) {
        // A copy is clipped, because the caller's list is const. What lies wholly outside the
        // target ends up empty and is skipped.
        plRect_t r = list[i];
        if (r.left < 0) r.left = 0;
        if (r.top < 0) r.top = 0;
        if (r.right > whole.right) r.right = whole.right;
        if (r.bottom > whole.bottom) r.bottom = whole.bottom;
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        if (flags & PL_CLEAR_TARGET)
            s_addFill(fills, dev->target, r, color);
        if (flags & PL_CLEAR_ZBUFFER)
            s_addFill(fills, dev->z, r, depth);
    }
    // Overlapping rectangles must not be filled by two threads at once: a batch of jobs ends
    // before the first rectangle that meets one of the batch on the same surface.
    auto meets = [](const FillJob &a, const FillJob &b) {
        // Edges are half open: columns 0 to 10 and 10 to 20 share no pixel and do not meet. Colour
        // and depth fills of one rectangle are on different surfaces, so they can share a batch.
        return a.s == b.s && a.r.left < b.r.right && b.r.left < a.r.right && a.r.top < b.r.bottom &&
               b.r.top < a.r.bottom;
    };
    // Batches run one after another in list order. If A and B are apart and C overlaps A, the
    // batches are {A, B} and {C}, so C's fill comes after A's.
    for (size_t first = 0; first < fills.size();) {
        size_t end = first + 1;
        while (end < fills.size() &&
               std::none_of(fills.begin() + first, fills.begin() + end, [&](const FillJob &f) { return meets(f, fills[end]); }))
            end++;
        // Entries are moved out, which leaves them empty; the search for the next batch starts at
        // end and does not look at them again.
        std::vector<FillJob> batch(std::make_move_iterator(fills.begin() + first),
                                   std::make_move_iterator(fills.begin() + end));
        uint32_t count = 0;
        // The same rounding up as in s_fillBand; if the two differed, bands would be left out or
        // jobs would find no rectangle.
        for (const FillJob &f : batch)
            count += (uint32_t)((f.r.bottom - f.r.top + FILL_BAND - 1) / FILL_BAND);
        // The batch is a local passed by address, so its jobs must be finished when this returns.
        plWorkersRun(count, s_fillBand, &batch);
        first = end;
    }
    if (flags & PL_CLEAR_TARGET)
        plSurfaceTouched(dev->target);
    if (flags & PL_CLEAR_ZBUFFER)
        plRasterForget(dev->z);
    return PL_OK;
}

// ---------------------------------------------------------------------------------------------
// Vertices

static uint32_t s_stride(uint32_t fvf)
{
    // Bytes per vertex: x, y, z, rhw (16), two colours (8) and one u, v pair (8) make 32.
    // Untransformed layouts lack rhw, 4 bytes less, and a second pair adds 8. A result of 0 marks
    // a layout that cannot be drawn, which callers use as their check.
    switch (fvf) {
    case PL_FVF_TLVERTEX: return 32;
    case PL_FVF_TLVERTEX2: return 40;
    case PL_FVF_VERTEX: return 28;
    case PL_FVF_VERTEX2: return 36;
    default: return 0;
    }
}

// Splits a packed colour in the order alpha, red, green, blue, each kept in 0 to 255: 0x80FF4000
// gives 128, 255, 64, 0.
static void s_color(uint32_t c, float out[4])
{
    out[0] = (float)(c >> 24);
    out[1] = (float)((c >> 16) & 0xFF);
    out[2] = (float)((c >> 8) & 0xFF);
    out[3] = (float)(c & 0xFF);
}

// Reads a vertex into rasterizer form. For untransformed layouts x, y, z stay world positions and
// rhw is 1 (the transform step fills them).
static void s_fetch(uint32_t fvf, const uint8_t *p, plRasterVertex_t *v)
{
    const float *f = (const float *)p;
    uint32_t c0, c1;
    const float *uv;
    bool two = fvf == PL_FVF_TLVERTEX2 || fvf == PL_FVF_VERTEX2;
    // The colours are copied as bits, since they are integers between floats. Texture coordinates
    // begin at byte 24 with rhw and at byte 20 without it.
    if (fvf & PL_FVF_XYZRHW) {
        v->x = f[0];
        v->y = f[1];
        v->z = f[2];
        v->rhw = f[3];
        memcpy(&c0, p + 16, 4);
        memcpy(&c1, p + 20, 4);
        uv = f + 6;
    } else {
        v->x = f[0];
        v->y = f[1];
        v->z = f[2];
        v->rhw = 1.0f;
        memcpy(&c0, p + 12, 4);
        memcpy(&c1, p + 16, 4);
        uv = f + 5;
    }
    s_color(c0, v->diffuse);
    s_color(c1, v->specular);
    v->uv[0] = uv[0];
    v->uv[1] = uv[1];
    // A layout with one coordinate pair repeats it as the second, so a stage set to pair 1 still
    // reads defined values.
    v->uv[2] = two ? uv[2] : uv[0];
    v->uv[3] = two ? uv[3] : uv[1];
}

static void s_mul(const float *a, const float *b, float *out)
{
    // The product is built in a temporary, so out may be the same matrix as a or b. Vectors are
    // rows multiplied from the left, so a is the transform applied first.
    float t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                           a[r * 4 + 3] * b[3 * 4 + c];
    memcpy(out, t, sizeof t);
}

// A vertex in clip space with its attributes, for homogeneous clipping.
struct ClipVertex {
    float c[4];   // x, y, z, w
    float a[12];  // diffuse 4, specular 4, uv 4
};

// Zero or more means inside. The six planes together stand for -w <= x <= w, -w <= y <= w and 0 <=
// z <= w. With x 3 and w 2, plane 1 gives -1, which is outside the right edge.
static float s_planeDist(const ClipVertex &v, int plane)
{
    switch (plane) {
    case 0: return v.c[3] + v.c[0];
    case 1: return v.c[3] - v.c[0];
    case 2: return v.c[3] + v.c[1];
    case 3: return v.c[3] - v.c[1];
    case 4: return v.c[2];
    default: return v.c[3] - v.c[2];
    }
}

// Clips a convex polygon against the six planes of the clip volume; at most 9 vertices come out of
// a triangle.
static int s_clipPolygon(ClipVertex *poly, int n, ClipVertex *scratch)
{
    // Each plane reads one buffer and writes the other, since a corner can be replaced by two and
    // writing in place would overwrite corners not yet read.
    ClipVertex *in = poly, *out = scratch;
    for (int plane = 0; plane < 6 && n > 0; plane++) {
        int m = 0;
        for (int i = 0; i < n; i++) {
            const ClipVertex &a = in[i];
            const ClipVertex &b = in[(i + 1) % n];
            float da = s_planeDist(a, plane), db = s_planeDist(b, plane);
            // A corner exactly on the plane counts as inside and is kept.
            if (da >= 0)
                out[m++] = a;
            if ((da >= 0) != (db >= 0)) {
                // The new vertex is interpolated from the inside end of the edge.
                const ClipVertex &inside = da >= 0 ? a : b;
                const ClipVertex &outside = da >= 0 ? b : a;
                float di = da >= 0 ? da : db, dout = da >= 0 ? db : da;
                // The ends lie on different sides, so di is at least 0 and dout is below 0, and
                // the divisor cannot be zero. Distances 3 and -1 give t = 0.75, three quarters of
                // the way out.
                float t = di / (di - dout);
                ClipVertex &v = out[m++];
                for (int k = 0; k < 4; k++)
                    v.c[k] = inside.c[k] + (outside.c[k] - inside.c[k]) * t;
                for (int k = 0; k < 12; k++)
                    v.a[k] = inside.a[k] + (outside.a[k] - inside.a[k]) * t;
            }
        }
        n = m;
        ClipVertex *t = in;
        in = out;
        out = t;
    }
    if (in != poly)
        for (int i = 0; i < n; i++)
            poly[i] = in[i];
    return n;
}

// Divides by w, which the caller has checked to be above 0, and maps to the viewport. Screen y
// grows downwards, hence the minus. In a 640 by 480 viewport at 0, 0, a corner with x/w and y/w
// both 0.5 lands at 480, 120.
static void s_project(const plDevice_t *dev, const ClipVertex &c, plRasterVertex_t *v)
{
    const plViewport_t &vp = dev->viewport;
    float rhw = 1.0f / c.c[3];
    v->x = (float)vp.x + (1.0f + c.c[0] * rhw) * (float)vp.width * 0.5f;
    v->y = (float)vp.y + (1.0f - c.c[1] * rhw) * (float)vp.height * 0.5f;
    v->z = vp.minZ + c.c[2] * rhw * (vp.maxZ - vp.minZ);
    v->rhw = rhw;
    memcpy(v->diffuse, c.a, 4 * sizeof(float));
    memcpy(v->specular, c.a + 4, 4 * sizeof(float));
    memcpy(v->uv, c.a + 8, 4 * sizeof(float));
}

// Takes a triangle through the combined matrix, clips it when needed and sends the rest on as a
// fan. dev->wvp must be current, which s_draw sees to before it fetches vertices. The buffers hold
// 12 corners, enough for a triangle that gains at most one corner at each of the six planes.
static void s_untransformedTriangle(plDevice_t *dev, const plRasterVertex_t *tri[3])
{
    ClipVertex poly[12], scratch[12];
    const float *m = dev->wvp;
    for (int i = 0; i < 3; i++) {
        const plRasterVertex_t *s = tri[i];
        for (int k = 0; k < 4; k++)
            poly[i].c[k] = s->x * m[0 * 4 + k] + s->y * m[1 * 4 + k] + s->z * m[2 * 4 + k] + m[3 * 4 + k];
        memcpy(poly[i].a, s->diffuse, 4 * sizeof(float));
        memcpy(poly[i].a + 4, s->specular, 4 * sizeof(float));
        memcpy(poly[i].a + 8, s->uv, 4 * sizeof(float));
        // One infinite or NaN coordinate drops the whole triangle, because clipping would carry it
        // into the new corners.
        for (float c : poly[i].c)
            if (!std::isfinite(c))
                return;
    }
    // A triangle wholly inside all six planes skips the clipper, and its corners stay exactly as
    // transformed.
    bool inside = true;
    for (int plane = 0; plane < 6 && inside; plane++)
        for (int i = 0; i < 3; i++)
            inside &= s_planeDist(poly[i], plane) >= 0;
    int n = 3;
    if (!inside)
        n = s_clipPolygon(poly, 3, scratch);
    if (n < 3)
        return;
    plRasterVertex_t out[12];
    for (int i = 0; i < n; i++) {
        // Guards the division in s_project; written as a negation so that a NaN is stopped as
        // well.
        if (!(poly[i].c[3] > 0.0f))
            return;   // only a degenerate polygon on the eye plane gets here
        s_project(dev, poly[i], &out[i]);
    }
    // The clipped polygon is convex, so a fan from corner 0 covers it: 5 corners give (0, 1, 2),
    // (0, 2, 3) and (0, 3, 4).
    for (int i = 1; i + 1 < n; i++)
        plRasterTriangle(dev, &out[0], &out[i], &out[i + 1]);
}

// The shared path of the draw calls. All the checks come before plRasterBeginDraw and the capture,
// so a refused draw leaves neither touched. Null indices mean that the vertices are used in order.
static plResult_t s_draw(plDevice_t *dev, uint32_t primType, uint32_t fvf, const void *vertices, uint32_t vertexCount,
                         const uint16_t *indices, uint32_t indexCount)
{
    uint32_t stride = s_stride(fvf);
    if (!stride || !vertices)
        return PL_ERR_INVALIDPARAMS;
    uint32_t count = indices ? indexCount : vertexCount;
    // Every index is checked before anything is drawn, so no fetch reads past the vertices and a
    // bad index cannot leave half a mesh drawn.
    if (indices)
        for (uint32_t i = 0; i < indexCount; i++)
            if (indices[i] >= vertexCount)
                return PL_ERR_INVALIDPARAMS;
    if (primType != PL_PT_TRIANGLELIST && primType != PL_PT_TRIANGLEFAN && primType != PL_PT_LINELIST &&
        primType != PL_PT_POINTLIST)
        return PL_ERR_INVALIDPARAMS;
    bool transformed = fvf & PL_FVF_XYZRHW;
    // Only triangles have a transform and clipping step here, so lines and points must come with
    // screen positions.
    if (!transformed && primType != PL_PT_TRIANGLELIST && primType != PL_PT_TRIANGLEFAN)
        return PL_ERR_UNSUPPORTED;
    if (!dev->inScene)
        return PL_ERR_NOTINSCENE;
    if (dev->target->chain->lost || (dev->z && dev->z->chain->lost))
        return PL_ERR_SURFACELOST;
    // World is applied first, then view, then projection. The product is kept until one of them is
    // set again.
    if (!transformed && dev->wvpDirty) {
        float wv[16];
        s_mul(dev->world, dev->view, wv);
        s_mul(wv, dev->projection, dev->wvp);
        dev->wvpDirty = false;
    }
    plRasterBeginDraw(dev);
    plDevCaptureDraw(dev, primType, fvf, stride, vertices, vertexCount, indices, indexCount);
    const uint8_t *base = (const uint8_t *)vertices;
    auto fetch = [&](uint32_t i, plRasterVertex_t *v) {
        s_fetch(fvf, base + (size_t)(indices ? indices[i] : i) * stride, v);
    };
    plRasterVertex_t v[3];
    switch (primType) {
    case PL_PT_TRIANGLELIST:
    case PL_PT_TRIANGLEFAN: {
        bool fan = primType == PL_PT_TRIANGLEFAN;
        // The test for 3 keeps count - 2 from wrapping below zero. A fan of 6 vertices gives 4
        // triangles; a list of 7 gives 2 and leaves the last vertex unused.
        uint32_t tris = fan ? (count >= 3 ? count - 2 : 0) : count / 3;
        // The hub of a fan is read once and stays in v[0] while the loop replaces the other two
        // corners.
        if (fan && tris)
            fetch(0, &v[0]);
        for (uint32_t t = 0; t < tris; t++) {
            if (fan) {
                fetch(t + 1, &v[1]);
                fetch(t + 2, &v[2]);
            } else {
                fetch(3 * t, &v[0]);
                fetch(3 * t + 1, &v[1]);
                fetch(3 * t + 2, &v[2]);
            }
            // Transformed vertices already hold screen positions and go to the rasterizer without
            // the clipping done here for the others.
            if (transformed) {
                plRasterTriangle(dev, &v[0], &v[1], &v[2]);
            } else {
                const plRasterVertex_t *tri[3] = {&v[0], &v[1], &v[2]};
                s_untransformedTriangle(dev, tri);
            }
        }
        break;
    }
    case PL_PT_LINELIST:
        // Lines and points write to the target straight away instead of queueing, so it is made
        // ready before the first one is drawn.
        plPresentSettle(dev->target);
        plSurfaceWrittenWhole(dev->target);
        // Vertices are used in pairs: 5 of them make 2 lines and the last is left out.
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            fetch(i, &v[0]);
            fetch(i + 1, &v[1]);
            plRasterLine(dev, &v[0], &v[1]);
        }
        break;
    case PL_PT_POINTLIST:
        plPresentSettle(dev->target);
        plSurfaceWrittenWhole(dev->target);
        for (uint32_t i = 0; i < count; i++) {
            fetch(i, &v[0]);
            plRasterPoint(dev, &v[0]);
        }
        break;
    }
    // Triangles only wait in the queue; lines and points (wireframe and point fills too) have
    // written the target already and told the queue so.
    plSurfaceQueued(dev->target);
    return PL_OK;
}

plResult_t plDeviceDrawPrimitive(plDevice_t *dev, uint32_t primType, uint32_t fvf, const void *vertices,
                                 uint32_t vertexCount, uint32_t flags)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("DrawPrimitive", "%u %#x %u %#x", primType, fvf, vertexCount, flags))
        return f;
    return s_draw(dev, primType, fvf, vertices, vertexCount, nullptr, 0);
}

plResult_t plDeviceDrawIndexedPrimitive(plDevice_t *dev, uint32_t primType, uint32_t fvf, const void *vertices,
                                        uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
                                        uint32_t flags)
{
    if (!dev)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("DrawIndexedPrimitive", "%u %#x %u %u %#x", primType, fvf, vertexCount, indexCount,
                                  flags))
        return f;
    // Has to be refused here, because s_draw would take null indices as a draw without indices.
    if (!indices)
        return PL_ERR_INVALIDPARAMS;
    return s_draw(dev, primType, fvf, vertices, vertexCount, indices, indexCount);
}

// Copies a texture and its smaller levels into another of the same size, converting pixels when
// the formats differ.
plResult_t plDeviceLoad(plDevice_t *dev, plSurface_t *dst, plSurface_t *src)
{
    if (!dev || !dst || !src || dst == src)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Load", "%p %p", (void *)dst, (void *)src))
        return f;
    if (!(dst->caps & PL_SCAPS_TEXTURE) || !(src->caps & PL_SCAPS_TEXTURE) || dst->width != src->width ||
        dst->height != src->height)
        return PL_ERR_INVALIDPARAMS;
    if (dst->chain->lost || src->chain->lost)
        return PL_ERR_SURFACELOST;
    // A locked surface may be in the middle of being written by its holder, so neither side may be
    // locked.
    if (dst->locked || src->locked)
        return PL_ERR_SURFACEBUSY;
    // Queued triangles may still sample the old contents of dst, or have src yet to be drawn, so
    // they are finished before pixels change.
    plRasterFlush();
    // Both chains are walked together until one ends or the sizes differ. Levels of dst beyond
    // that point keep their contents, and the call still succeeds.
    for (plSurface_t *d = dst, *s = src; d && s; d = plSurfaceGetLevel(d, 1), s = plSurfaceGetLevel(s, 1)) {
        plPresentSettle(d);
        if (d->width != s->width || d->height != s->height)
            break;
        if (d->formatId == s->formatId) {
            // Copies the bytes as a block, which relies on surfaces of equal size and format
            // having the same pitch.
            d->pixels = s->pixels;
        } else {
            // The loop reads the ARGB copy of the source, which has to match its pixels first.
            plSurfaceArgbVersionSync(s);
            for (uint32_t y = 0; y < d->height; y++)
                for (uint32_t x = 0; x < d->width; x++)
                    plPixelSet(d, x, y, plPixelPackArgb(&d->format, s->argb[(size_t)y * s->width + x]));
        }
        plSurfaceTouched(d);
        // The device samples from ARGB8888: convert now rather than at the first draw.
        plSurfaceArgbVersionSync(d);
    }
    return PL_OK;
}

// ---------------------------------------------------------------------------------------------
// Vertex buffers

plResult_t plD3DCreateVertexBuffer(plD3D_t *d3d, uint32_t caps, uint32_t fvf, uint32_t vertexCount,
                                   plVertexBuffer_t **out)
{
    if (!d3d || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (plResult_t f = plDevTrace("CreateVertexBuffer", "%#x %#x %u", caps, fvf, vertexCount))
        return f;
    uint32_t stride = s_stride(fvf);
    // 65536 is as many vertices as a 16-bit index can reach, 0 to 65535.
    if (!stride || vertexCount < 1 || vertexCount > 65536)
        return PL_ERR_INVALIDPARAMS;
    plVertexBuffer_t *vb = new (std::nothrow) plVertexBuffer_t{};
    if (!vb)
        return PL_ERR_OUTOFMEMORY;
    // The nothrow new covers the small object alone; the vector's own allocation can still throw,
    // and this turns it into an error code.
    try {
        vb->data.assign((size_t)stride * vertexCount, 0);
    } catch (const std::bad_alloc &) {
        delete vb;
        return PL_ERR_OUTOFMEMORY;
    }
    vb->refs = 1;
    vb->fvf = fvf;
    vb->stride = stride;
    vb->count = vertexCount;
    *out = vb;
    return PL_OK;
}

plResult_t plVertexBufferLock(plVertexBuffer_t *vb, uint32_t flags, void **data, uint32_t *size)
{
    if (!vb || !data)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("VertexBufferLock", "%#x", flags))
        return f;
    // One lock at a time. The pointer handed out stays good after unlocking, as the data is not
    // resized here, but draws are refused while the lock is held.
    if (vb->locked)
        return PL_ERR_SURFACEBUSY;
    vb->locked = true;
    *data = vb->data.data();
    if (size)
        *size = (uint32_t)vb->data.size();
    return PL_OK;
}

plResult_t plVertexBufferUnlock(plVertexBuffer_t *vb)
{
    if (!vb)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("VertexBufferUnlock", "%s", ""))
        return f;
    if (!vb->locked)
        return PL_ERR_NOTLOCKED;
    vb->locked = false;
    return PL_OK;
}

// Gives the references left, 0 once the buffer is freed; pointers from a lock die with it.
uint32_t plVertexBufferRelease(plVertexBuffer_t *vb)
{
    if (!vb)
        return 0;
    if (--vb->refs > 0)
        return vb->refs;
    delete vb;
    return 0;
}

plResult_t plDeviceDrawIndexedPrimitiveVB(plDevice_t *dev, uint32_t primType, plVertexBuffer_t *vb, uint32_t startVertex,
                                          uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
                                          uint32_t flags)
{
    if (!dev || !vb || !indices)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("DrawIndexedPrimitiveVB", "%u %u %u %u %#x", primType, startVertex, vertexCount,
                                  indexCount, flags))
        return f;
    if (vb->locked)
        return PL_ERR_SURFACEBUSY;
    // Summed in 64 bits so that a large startVertex cannot wrap round and pass.
    if ((uint64_t)startVertex + vertexCount > vb->count)
        return PL_ERR_INVALIDPARAMS;
    // Indices count from startVertex: with startVertex 100, index 5 reads vertex 105 of the
    // buffer. s_draw checks them against vertexCount, which keeps reads inside the chosen range.
    return s_draw(dev, primType, vb->fvf, vb->data.data() + (size_t)startVertex * vb->stride, vertexCount, indices,
                  indexCount);
}
