// Surfaces of the software device: pixel formats, reference-counted chains, locks, blits, flips,
// loss and restore.
#include "platform/device/plsurface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"

// Keeps surface memory in step between direct access, queued raster drawing and the presenter.
// Surfaces belong to chains that share one reference count and one lost flag, so a release or a
// loss on a member concerns the whole chain. Locks, blits and flips flush the raster queue before
// they touch pixels, settle the presenter before memory changes hands, and then mark the surface
// touched. That mark moves the version that keys the cached ARGB copy and the stamps that tell
// later readers which areas changed. Writes to the front primary, and flips, end by showing it.
static const char *const s_resultNames[PL_ERR_COUNT] = {
    "PL_OK",
    "PL_ERR_GENERIC",
    "PL_ERR_INVALIDPARAMS",
    "PL_ERR_INVALIDOBJECT",
    "PL_ERR_OUTOFMEMORY",
    "PL_ERR_OUTOFVIDEOMEMORY",
    "PL_ERR_SURFACELOST",
    "PL_ERR_WASSTILLDRAWING",
    "PL_ERR_SURFACEBUSY",
    "PL_ERR_NOTLOCKED",
    "PL_ERR_NOTFOUND",
    "PL_ERR_INVALIDCAPS",
    "PL_ERR_INVALIDPIXELFORMAT",
    "PL_ERR_INVALIDMODE",
    "PL_ERR_NOCOOPERATIVELEVEL",
    "PL_ERR_NOEXCLUSIVEMODE",
    "PL_ERR_PRIMARYEXISTS",
    "PL_ERR_UNSUPPORTED",
    "PL_ERR_NOLIBRARY",
    "PL_ERR_NOENTRYPOINT",
    "PL_ERR_NOTINSCENE",
    "PL_ERR_INSCENE",
};

const char *plResultName(int result)
{
    if (result < 0 || result >= PL_ERR_COUNT)
        return "UNKNOWN";
    // The code itself is the index, so the table must keep the order of the result enum; a code
    // added there needs its name at the same position.
    return s_resultNames[result];
}

// ---------------------------------------------------------------------------------------------
// Pixel formats

static plPixelFormat_t s_rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Clearing the whole struct matters: plPixelFormatId compares all four masks and stencilBits,
    // so leftover values would stop a match.
    plPixelFormat_t pf = {};
    // A zero alpha mask means no alpha channel, which is what sets X1R5G5B5 apart from A1R5G5B5
    // although their colour masks are equal.
    pf.flags = PL_PF_RGB | (a ? PL_PF_ALPHAPIXELS : 0);
    pf.bitCount = bits;
    pf.mask[0] = r;
    pf.mask[1] = g;
    pf.mask[2] = b;
    pf.mask[3] = a;
    return pf;
}

// Depth formats reuse the colour slots: mask[0] holds the depth bits and mask[1] the stencil bits,
// so the pack and unpack functions, which read the slots as red and green, have no meaning for
// them.
static plPixelFormat_t s_z(uint32_t bits, uint32_t zmask, uint32_t stencilBits, uint32_t smask)
{
    plPixelFormat_t pf = {};
    pf.flags = PL_PF_ZBUFFER | (stencilBits ? PL_PF_STENCILBUFFER : 0);
    pf.bitCount = bits;
    pf.mask[0] = zmask;
    pf.mask[1] = smask;
    pf.stencilBits = stencilBits;
    return pf;
}

plPixelFormat_t plPixelFormatOf(plFormatId_t id)
{
    switch (id) {
    case PL_FMT_R5G6B5: return s_rgb(16, 0xF800, 0x07E0, 0x001F, 0);
    case PL_FMT_X1R5G5B5: return s_rgb(16, 0x7C00, 0x03E0, 0x001F, 0);
    case PL_FMT_A1R5G5B5: return s_rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    case PL_FMT_A4R4G4B4: return s_rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    case PL_FMT_A8R3G3B2: return s_rgb(16, 0x00E0, 0x001C, 0x0003, 0xFF00);
    case PL_FMT_A8R8G8B8: return s_rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    case PL_FMT_X8R8G8B8: return s_rgb(32, 0xFF0000, 0xFF00, 0xFF, 0);
    case PL_FMT_Z16: return s_z(16, 0xFFFF, 0, 0);
    case PL_FMT_Z24S8: return s_z(32, 0xFFFFFF, 8, 0xFF000000u);
    case PL_FMT_Z32: return s_z(32, 0xFFFFFFFFu, 0, 0);
    default: break;
    }
    // An id without a case gives an all-zero format rather than an error.
    return plPixelFormat_t{};
}

// Finds the id by rebuilding each known format and comparing it, so plPixelFormatOf stays the
// single table. The loop needs the ids from PL_FMT_R5G6B5 to PL_FMT_Z32 to be consecutive in the
// enum.
plFormatId_t plPixelFormatId(const plPixelFormat_t *pf)
{
    if (!pf)
        return PL_FMT_UNKNOWN;
    for (int id = PL_FMT_R5G6B5; id <= PL_FMT_Z32; id++) {
        plPixelFormat_t k = plPixelFormatOf((plFormatId_t)id);
        // Flags outside these four kinds are ignored, so a caller's extra flags do not spoil a
        // match.
        uint32_t kinds = PL_PF_RGB | PL_PF_ALPHAPIXELS | PL_PF_ZBUFFER | PL_PF_STENCILBUFFER;
        if ((pf->flags & kinds) == k.flags && pf->bitCount == k.bitCount && !memcmp(pf->mask, k.mask, sizeof k.mask) &&
            pf->stencilBits == k.stencilBits)
            return (plFormatId_t)id;
    }
    return PL_FMT_UNKNOWN;
}

// Widens a channel to 8 bits by repeating its bit pattern, so that zero stays 0 and full scale
// becomes 0xFF. With 5 bits the positions are 3 and -2: 0x1F gives 0xF8 | 0x07 = 0xFF. With 2 bits
// they are 6, 4, 2 and 0: binary 10 gives 0xAA. The bit count must be at least 1, or the loop
// would not advance.
static uint32_t s_widen(uint32_t v, int bits)
{
    uint32_t r = 0;
    for (int pos = 8 - bits; pos > -bits; pos -= bits)
        r |= pos >= 0 ? v << pos : v >> -pos;
    return r & 0xFF;
}

// The mask must not be zero, since __builtin_ctz is undefined there; both callers skip absent
// channels first.
static int s_lowBit(uint32_t m) { return __builtin_ctz(m); }
// Measures the span from lowest to highest set bit, which is the channel width only if the mask
// has no gaps: 0x07E0 gives 32 - 21 - 5 = 6.
static int s_bits(uint32_t m) { return m ? 32 - __builtin_clz(m) - __builtin_ctz(m) : 0; }

// Keeps the top bits of each 8-bit channel and drops the rest without rounding. For R5G6B5,
// 0xFFFF8000 gives red 0x1F at bit 11 and green 0x20 at bit 5, so 0xFC00.
uint32_t plPixelPackArgb(const plPixelFormat_t *pf, uint32_t argb)
{
    uint32_t out = 0;
    // Shifts follow the mask order red, green, blue, alpha, not the byte order of an ARGB word.
    const int srcShift[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; c++) {
        uint32_t m = pf->mask[c];
        if (!m || (c == 3 && !(pf->flags & PL_PF_ALPHAPIXELS)))
            continue;
        int bits = s_bits(m);
        uint32_t v = (argb >> srcShift[c]) & 0xFF;
        v = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
        out |= (v << s_lowBit(m)) & m;
    }
    return out;
}

uint32_t plPixelUnpackArgb(const plPixelFormat_t *pf, uint32_t pixel)
{
    uint32_t out = 0;
    const int dstShift[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; c++) {
        uint32_t m = pf->mask[c];
        bool present = m && (c != 3 || (pf->flags & PL_PF_ALPHAPIXELS));
        uint32_t v;
        if (!present) {
            // A format without alpha reads as opaque; a missing colour channel reads as 0.
            v = c == 3 ? 0xFF : 0;
        } else {
            int bits = s_bits(m);
            uint32_t raw = (pixel & m) >> s_lowBit(m);
            v = bits >= 8 ? raw >> (bits - 8) : s_widen(raw, bits);
        }
        out |= v << dstShift[c];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Raw pixel access

uint32_t plPixelGet(const plSurface_t *s, uint32_t x, uint32_t y)
{
    // No bounds check here: x and y must lie inside the surface and its pixel memory must exist.
    // Rows are pitch bytes apart, which need not equal width times bytesPerPixel.
    const uint8_t *p = s->pixels.data() + (size_t)y * s->pitch + (size_t)x * s->bytesPerPixel;
    switch (s->bytesPerPixel) {
    case 1: return p[0];
    case 2: return (uint32_t)p[0] | (uint32_t)p[1] << 8;
    case 3: return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    default: return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
}

void plPixelSet(plSurface_t *s, uint32_t x, uint32_t y, uint32_t raw)
{
    uint8_t *p = s->pixels.data() + (size_t)y * s->pitch + (size_t)x * s->bytesPerPixel;
    // Writes the low byte first, the order in which plPixelGet puts the value together again; bits
    // beyond the pixel size are dropped.
    for (uint32_t i = 0; i < s->bytesPerPixel; i++)
        p[i] = (uint8_t)(raw >> (8 * i));
}

uint64_t plSurfaceNewStamp(void)
{
    // Counting starts at 1, so a stamp of 0 is older than any real write and can stand for a tile
    // never drawn. Relaxed order is enough because only distinct, rising values are needed, not
    // ordering of other memory.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// For changes made outside the raster queue, whose extent is not tracked. The new version makes
// the ARGB copy stale, and wholeWritten makes plSurfaceChangedSince give up on tile rectangles for
// older readers.
void plSurfaceTouched(plSurface_t *s)
{
    s->version++;
    s->stamp = plSurfaceNewStamp();
    s->wholeWritten = s->stamp;
    plRasterForget(s);
}

// Moves neither version nor stamp; it only records that tile-level knowledge no longer covers what
// was written.
void plSurfaceWrittenWhole(plSurface_t *s)
{
    s->wholeWritten = plSurfaceNewStamp();
}

// Gives one stamp to every tile in the batch. Indexes count row by row in the caller's grid: with
// tilesX 10, index 23 is column 3, row 2.
void plSurfaceTilesWritten(const plSurface_t *cs, int tileSize, int tilesX, const uint32_t *tiles, size_t count)
{
    // The queue holds its target as read only; the stamps are the present's bookkeeping, not pixels.
    plSurface_t *s = const_cast<plSurface_t *>(cs);
    if (!s || count == 0)
        return;
    // Indexes from a grid of another tile size cannot be mapped onto this one, so the whole
    // surface is marked instead of the wrong areas.
    if (tileSize != PL_SURFACE_TILE || tilesX < 1) {
        plSurfaceWrittenWhole(s);
        return;
    }
    // Rounds up so that a partial tile at the right or bottom edge has its own entry.
    size_t gx = (s->width + PL_SURFACE_TILE - 1) / PL_SURFACE_TILE, gy = (s->height + PL_SURFACE_TILE - 1) / PL_SURFACE_TILE;
    if (s->tileWritten.size() != gx * gy)
        s->tileWritten.assign(gx * gy, 0);
    uint64_t now = plSurfaceNewStamp();
    for (size_t i = 0; i < count; i++) {
        size_t tx = tiles[i] % (uint32_t)tilesX, ty = tiles[i] / (uint32_t)tilesX;
        // The caller's grid may be larger than the surface's; tiles outside would index past the
        // row or the array.
        if (tx < gx && ty < gy)
            s->tileWritten[ty * gx + tx] = now;
    }
}

// False means the whole surface was written after the given stamp and rects stays empty, so the
// caller must treat everything as changed. True means rects is the full answer, and an empty list
// then means no change. A write with exactly the given stamp counts as already seen.
bool plSurfaceChangedSince(const plSurface_t *s, uint64_t since, std::vector<plRect_t> *rects)
{
    rects->clear();
    if (s->wholeWritten > since)
        return false;
    size_t gx = (s->width + PL_SURFACE_TILE - 1) / PL_SURFACE_TILE, gy = (s->height + PL_SURFACE_TILE - 1) / PL_SURFACE_TILE;
    if (s->tileWritten.size() != gx * gy)
        return true;   // the queue never drew here
    for (size_t ty = 0; ty < gy; ty++)
        for (size_t tx = 0; tx < gx;) {
            if (s->tileWritten[ty * gx + tx] <= since) {
                tx++;
                continue;
            }
            // Joins neighbouring changed tiles of one row into a single rectangle; rows are not
            // merged with each other. Changed tiles 2, 3 and 4 give one rectangle from 2 to 5 tile
            // widths, cut to the surface's size.
            size_t end = tx + 1;
            while (end < gx && s->tileWritten[ty * gx + end] > since)
                end++;
            int32_t x0 = (int32_t)(tx * PL_SURFACE_TILE), y0 = (int32_t)(ty * PL_SURFACE_TILE);
            rects->push_back({x0, y0, (int32_t)std::min<size_t>(end * PL_SURFACE_TILE, s->width),
                              (int32_t)std::min<size_t>((ty + 1) * PL_SURFACE_TILE, s->height)});
            tx = end;
        }
    return true;
}

// For queued drawing: the ARGB copy becomes stale, but wholeWritten is left alone so that
// plSurfaceTilesWritten can later report just the tiles drawn.
void plSurfaceQueued(plSurface_t *s)
{
    s->version++;
    s->stamp = plSurfaceNewStamp();
}

uint32_t plSurfaceReadPixel(plSurface_t *s, uint32_t x, uint32_t y)
{
    // Failure returns 0, which a transparent black pixel also gives, so the result alone cannot
    // tell them apart.
    if (!s || x >= s->width || y >= s->height || s->pixels.empty())
        return 0;
    // Queued drawing must land in the pixel memory before it is read.
    plRasterFlush();
    return plPixelUnpackArgb(&s->format, plPixelGet(s, x, y));
}

// Brings the argb copy up to date and returns the number of pixels, not a version. Work is done
// only when the version or the size differs, so code that changes pixels without moving the
// version would leave readers with old content.
uint32_t plSurfaceArgbVersionSync(plSurface_t *s)
{
    size_t n = (size_t)s->width * s->height;
    if (s->argbVersion == s->version && s->argb.size() == n)
        return (uint32_t)n;
    plRasterFlush();
    s->argb.resize(n);
    if (s->formatId == PL_FMT_A8R8G8B8 || s->formatId == PL_FMT_X8R8G8B8) {
        // The unused byte may hold anything; forcing it to 0xFF gives the same opaque result as
        // plPixelUnpackArgb. A8R8G8B8 keeps its own alpha.
        uint32_t fill = s->formatId == PL_FMT_X8R8G8B8 ? 0xFF000000u : 0;
        for (uint32_t y = 0; y < s->height; y++) {
            const uint8_t *row = s->pixels.data() + (size_t)y * s->pitch;
            uint32_t *out = s->argb.data() + (size_t)y * s->width;
            // Copies row by row because the source rows are pitch bytes apart while the ARGB copy
            // is tightly packed.
            memcpy(out, row, (size_t)s->width * 4);
            if (fill)
                for (uint32_t x = 0; x < s->width; x++)
                    out[x] |= fill;
        }
    } else {
        for (uint32_t y = 0; y < s->height; y++)
            for (uint32_t x = 0; x < s->width; x++)
                s->argb[(size_t)y * s->width + x] = plPixelUnpackArgb(&s->format, plPixelGet(s, x, y));
    }
    s->argbVersion = s->version;
    return (uint32_t)n;
}

// ---------------------------------------------------------------------------------------------
// References

static void s_freeChain(plChain_t *c)
{
    // Depth buffers and clippers hold references taken on attach. They are given back while all
    // members still exist, since releasing a depth buffer can free its own chain in turn.
    for (plSurface_t *m : c->members) {
        if (m->attachedZ)
            plSurfaceRelease(m->attachedZ);
        if (m->clipper)
            plClipperRelease(m->clipper);
    }
    for (plSurface_t *m : c->members) {
        // These calls need the surface still alive, so they come before the delete.
        plPresentSettle(m);
        plDevCaptureForget(m);
        plRasterForget(m);
        delete m;
    }
    // Gives the chain's bytes back to the draw object's texture budget, which is why
    // plSurfaceRelease lets go of that object only afterwards.
    if (c->draw)
        c->draw->textureUsed -= c->budgetBytes;
    delete c;
}

// The count belongs to the chain: a reference to a back buffer or mip level keeps every member
// alive.
void plSurfaceAddRef(plSurface_t *s)
{
    if (s)
        s->chain->refs++;
}

// Returns the references left on the chain. At zero all members go at once, so pointers to the
// other members become invalid too.
uint32_t plSurfaceRelease(plSurface_t *s)
{
    if (!s)
        return 0;
    plDevTrace("SurfaceRelease", "%p", (void *)s);
    plChain_t *c = s->chain;
    if (--c->refs > 0)
        return c->refs;
    // The queue may still hold drawing that involves these surfaces, so it is run before their
    // memory goes.
    plRasterFlush();
    plDraw_t *d = c->draw;
    // Read now, because the chain and its members no longer exist after s_freeChain.
    bool primary = c->members[0]->caps & PL_SCAPS_PRIMARY;
    s_freeChain(c);
    if (d) {
        if (primary)
            d->hasPrimary = false;
        plDrawRelease(d);
    }
    return 0;
}

plResult_t plSurfaceGetDesc(plSurface_t *s, plSurfaceDesc_t *out)
{
    if (!s || !out)
        return PL_ERR_INVALIDPARAMS;
    // Leaves desc pixels null; only plSurfaceLock fills in the address. Optional values are
    // flagged in fields only when the surface has them.
    memset(out, 0, sizeof *out);
    out->fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT | PL_SD_PITCH;
    out->caps = s->caps;
    out->width = s->width;
    out->height = s->height;
    out->pitch = s->pitch;
    out->format = s->format;
    if (s->backBufferCount) {
        out->fields |= PL_SD_BACKBUFFERCOUNT;
        out->backBufferCount = s->backBufferCount;
    }
    if (s->mipMapCount) {
        out->fields |= PL_SD_MIPMAPCOUNT;
        out->mipMapCount = s->mipMapCount;
    }
    if (s->caps & PL_SCAPS_TEXTURE) {
        out->fields |= PL_SD_TEXTURESTAGE;
        out->textureStage = s->textureStage;
    }
    return PL_OK;
}

// On success the caller owns a new reference and must release it. The first match wins, with the
// next chain member tried before the depth buffer, and every requested cap must be present.
plResult_t plSurfaceGetAttached(plSurface_t *s, uint32_t caps, plSurface_t **out)
{
    if (!s || !out || !caps)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("GetAttachedSurface", "%p %#x", (void *)s, caps))
        return f;
    *out = nullptr;
    plSurface_t *found = nullptr;
    // Only the direct neighbour is looked at, so deeper members are reached by repeating the call
    // from the one returned. The first member is never returned as a successor.
    if (s->next && (s->next->caps & caps) == caps && s->next != s->chain->members[0])
        found = s->next;
    else if (s->attachedZ && (s->attachedZ->caps & caps) == caps)
        found = s->attachedZ;
    if (!found)
        return PL_ERR_NOTFOUND;
    plSurfaceAddRef(found);
    *out = found;
    return PL_OK;
}

// Level 0 is the surface itself. Returns null when the chain has fewer levels, and adds no
// reference, unlike plSurfaceGetAttached.
plSurface_t *plSurfaceGetLevel(plSurface_t *s, uint32_t level)
{
    while (s && level > 0) {
        s = (s->next && (s->next->caps & PL_SCAPS_MIPMAP)) ? s->next : nullptr;
        level--;
    }
    return s;
}

plResult_t plSurfaceAddAttached(plSurface_t *s, plSurface_t *z)
{
    if (!s || !z || !(z->caps & PL_SCAPS_ZBUFFER))
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("AddAttachedSurface", "%p %p", (void *)s, (void *)z))
        return f;
    // One depth buffer at a time: the old one must be detached first, or its reference would be
    // lost.
    if (s->attachedZ)
        return PL_ERR_GENERIC;
    if (z->width != s->width || z->height != s->height)
        return PL_ERR_INVALIDPARAMS;   // a smaller depth buffer would be read past its end
    plSurfaceAddRef(z);
    s->attachedZ = z;
    return PL_OK;
}

plResult_t plSurfaceDeleteAttached(plSurface_t *s, plSurface_t *z)
{
    if (!s || !z || s->attachedZ != z)
        return PL_ERR_NOTFOUND;
    // Cleared before the release, which may free the depth buffer.
    s->attachedZ = nullptr;
    plSurfaceRelease(z);
    return PL_OK;
}

// ---------------------------------------------------------------------------------------------
// Locks

plResult_t plSurfaceLock(plSurface_t *s, plSurfaceDesc_t *desc)
{
    if (!s || !desc)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Lock", "%p", (void *)s))
        return f;
    // Drawing queued before the lock must be in memory when the caller reads it, and must not land
    // on top of what the caller writes.
    plRasterFlush();
    if (s->chain->lost)
        return PL_ERR_SURFACELOST;
    if (s->pixels.empty())
        return PL_ERR_UNSUPPORTED;   // a windowed primary stands for the desktop: nothing to lock
    if (s->locked)
        return PL_ERR_SURFACEBUSY;
    plPresentSettle(s);   // the caller may write through the pointer at once
    // Must come before the address is stored, since plSurfaceGetDesc clears the whole description.
    plSurfaceGetDesc(s, desc);
    desc->pixels = s->pixels.data();
    s->locked = true;
    return PL_OK;
}

plResult_t plSurfaceUnlock(plSurface_t *s)
{
    if (!s)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Unlock", "%p", (void *)s))
        return f;
    if (!s->locked)
        return PL_ERR_NOTLOCKED;
    s->locked = false;
    // There is no record of what the caller wrote, so even a lock used only for reading counts as
    // a write to the whole surface.
    plSurfaceTouched(s);
    return PL_OK;
}

// ---------------------------------------------------------------------------------------------
// Blits and flips

static bool s_rectOk(const plRect_t &r, uint32_t w, uint32_t h)
{
    // Empty and reversed rectangles fail. The order matters: left >= 0 and left < right prove
    // right positive before it is cast to unsigned.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && (uint32_t)r.right <= w &&
           (uint32_t)r.bottom <= h;
}

// Source rectangle stretched to dw x dh ARGB8888 pixels by nearest sample.
static void s_sampleArgb(plSurface_t *src, const plRect_t &sr, uint32_t dw, uint32_t dh, std::vector<uint32_t> &out)
{
    plSurfaceArgbVersionSync(src);
    uint32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    out.resize((size_t)dw * dh);
    // Source columns are worked out once and reused for each row. Sampling is at pixel centres:
    // shrinking 4 to 2 picks columns 1 and 3, stretching 2 to 4 picks 0, 0, 1, 1. The result stays
    // below the source width, and 64-bit products avoid overflow.
    std::vector<uint32_t> xs(dw);
    for (uint32_t x = 0; x < dw; x++)
        xs[x] = sr.left + (uint32_t)(((uint64_t)(2 * x + 1) * sw) / (2ull * dw));
    for (uint32_t y = 0; y < dh; y++) {
        uint32_t sy = sr.top + (uint32_t)(((uint64_t)(2 * y + 1) * sh) / (2ull * dh));
        const uint32_t *row = src->argb.data() + (size_t)sy * src->width;
        uint32_t *o = out.data() + (size_t)y * dw;
        for (uint32_t x = 0; x < dw; x++)
            o[x] = row[xs[x]];
    }
}

// Pixels the presenter takes as they are: 32-bit RGB rows.
static bool s_rows32(const plSurface_t *s)
{
    return (s->formatId == PL_FMT_X8R8G8B8 || s->formatId == PL_FMT_A8R8G8B8) && !s->pixels.empty();
}

static void s_presentFront(plSurface_t *front)
{
    plDraw_t *d = front->draw;
    if (!d || !d->presenter)
        return;
    plDevCapturePresented();
    // A null ramp tells the presenter that none was set.
    const plGammaRamp_t *gamma = front->hasGamma ? &front->gamma : nullptr;
    if (s_rows32(front)) {
        plPresenterShow(d->presenter, 0, 0, front->pixels.data(), front->width, front->height, front->pitch, gamma,
                        true, front);
        return;
    }
    plSurfaceArgbVersionSync(front);
    // Other formats go through the ARGB copy, whose rows are width * 4 bytes apart rather than the
    // surface's pitch.
    plPresenterShow(d->presenter, 0, 0, front->argb.data(), front->width, front->height, front->width * 4, gamma,
                    true);
}

plResult_t plSurfaceBlt(plSurface_t *dst, const plRect_t *dstRect, plSurface_t *src, const plRect_t *srcRect)
{
    if (!dst || !src)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Blt", "%p %d,%d,%d,%d %p %d,%d,%d,%d", (void *)dst, dstRect ? dstRect->left : 0,
                                  dstRect ? dstRect->top : 0, dstRect ? dstRect->right : -1,
                                  dstRect ? dstRect->bottom : -1, (void *)src, srcRect ? srcRect->left : 0,
                                  srcRect ? srcRect->top : 0, srcRect ? srcRect->right : -1,
                                  srcRect ? srcRect->bottom : -1))
        return f;
    if (dst->chain->lost || src->chain->lost)
        return PL_ERR_SURFACELOST;
    if (dst->locked || src->locked)
        return PL_ERR_SURFACEBUSY;
    plRasterFlush();
    if (src->pixels.empty() || (src->caps & PL_SCAPS_ZBUFFER) || (dst->caps & PL_SCAPS_ZBUFFER))
        return PL_ERR_UNSUPPORTED;
    // A missing source rectangle means the whole surface. Rectangles reaching outside are refused,
    // not clipped.
    plRect_t sr = srcRect ? *srcRect : plRect_t{0, 0, (int32_t)src->width, (int32_t)src->height};
    if (!s_rectOk(sr, src->width, src->height))
        return PL_ERR_INVALIDPARAMS;

    if (dst->pixels.empty()) {
        // Windowed primary: screen coordinates into the clipper's presenter.
        if (!dst->clipper || !dst->clipper->presenter)
            return PL_ERR_INVALIDOBJECT;   // nowhere to show it
        // The target is given in screen coordinates, so there is no whole-surface default here and
        // a rectangle is required.
        if (!dstRect || dstRect->left >= dstRect->right || dstRect->top >= dstRect->bottom)
            return PL_ERR_INVALIDPARAMS;
        plPresenter_t *p = dst->clipper->presenter;
        plRect_t client;
        // Screen positions become client positions by subtraction: a target left of 130 with the
        // client area at 100 is shown at 30.
        plPresenterGetClientRect(p, &client);
        uint32_t dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
        const plGammaRamp_t *gamma = dst->hasGamma ? &dst->gamma : nullptr;
        if (s_rows32(src) && dw == (uint32_t)(sr.right - sr.left) && dh == (uint32_t)(sr.bottom - sr.top)) {
            // Unscaled: one pass from the source's own rows into the presenter.
            plPresenterShow(p, dstRect->left - client.left, dstRect->top - client.top,
                            src->pixels.data() + (size_t)sr.top * src->pitch + (size_t)sr.left * 4, dw, dh,
                            src->pitch, gamma, false, src, sr.left, sr.top);
        } else {
            std::vector<uint32_t> tmp;
            s_sampleArgb(src, sr, dw, dh, tmp);
            plPresenterShow(p, dstRect->left - client.left, dstRect->top - client.top, tmp.data(), dw, dh, dw * 4,
                            gamma, false);
        }
        plDevCapturePresented();
        return PL_OK;
    }

    plRect_t dr = dstRect ? *dstRect : plRect_t{0, 0, (int32_t)dst->width, (int32_t)dst->height};
    if (!s_rectOk(dr, dst->width, dst->height))
        return PL_ERR_INVALIDPARAMS;
    plPresentSettle(dst);
    uint32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // Raw rows can be copied only if format and size agree. Unknown formats are excluded because
    // two of them may have different masks, and a surface blitted onto itself goes the other way,
    // since memcpy must not overlap.
    if (dst->formatId == src->formatId && dst->formatId != PL_FMT_UNKNOWN && dw == (uint32_t)(sr.right - sr.left) &&
        dh == (uint32_t)(sr.bottom - sr.top) && dst != src) {
        for (uint32_t y = 0; y < dh; y++)
            memcpy(dst->pixels.data() + (size_t)(dr.top + y) * dst->pitch + (size_t)dr.left * dst->bytesPerPixel,
                   src->pixels.data() + (size_t)(sr.top + y) * src->pitch + (size_t)sr.left * src->bytesPerPixel,
                   (size_t)dw * dst->bytesPerPixel);
    } else {
        // The full source is sampled into tmp before the first write, so overlapping areas of one
        // surface come out right.
        std::vector<uint32_t> tmp;
        s_sampleArgb(src, sr, dw, dh, tmp);
        for (uint32_t y = 0; y < dh; y++)
            for (uint32_t x = 0; x < dw; x++)
                plPixelSet(dst, dr.left + x, dr.top + y, plPixelPackArgb(&dst->format, tmp[(size_t)y * dw + x]));
    }
    plSurfaceTouched(dst);
    // Only the front member is on screen; a blit to a back buffer becomes visible with the next
    // flip.
    if ((dst->caps & PL_SCAPS_PRIMARY) && dst->chain->members[0] == dst)
        s_presentFront(dst);
    return PL_OK;
}

plResult_t plSurfaceGetBltStatus(plSurface_t *s)
{
    if (!s)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("GetBltStatus", "%p", (void *)s))
        return f;
    // Reports loss only; plSurfaceBlt finishes its copying before it returns, so there is no
    // pending state to report.
    return s->chain->lost ? PL_ERR_SURFACELOST : PL_OK;
}

plResult_t plSurfaceFlip(plSurface_t *front)
{
    if (!front)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Flip", "%p", (void *)front))
        return f;
    if (!(front->caps & PL_SCAPS_FLIP) || front->chain->members[0] != front || !front->next)
        return PL_ERR_INVALIDOBJECT;
    if (front->chain->lost)
        return PL_ERR_SURFACELOST;
    // A locked member's address would belong to another surface once the memory moves, so one lock
    // anywhere blocks the flip.
    for (plSurface_t *m : front->chain->members)
        if (m->locked)
            return PL_ERR_SURFACEBUSY;
    plRasterFlush();
    for (plSurface_t *m : front->chain->members)
        plPresentSettle(m);
    // The surfaces keep their roles; their memory moves one place towards the front.
    std::vector<uint8_t> old = std::move(front->pixels);
    plSurface_t *s = front;
    // With memory A in front, then B and C, the result is B, C, A: the last surface receives the
    // old front picture. Each one is touched because its cached ARGB copy and tile stamps describe
    // the memory it had before.
    while (s->next) {
        s->pixels = std::move(s->next->pixels);
        plSurfaceTouched(s);
        s = s->next;
    }
    s->pixels = std::move(old);
    plSurfaceTouched(s);
    s_presentFront(front);
    return PL_OK;
}

// ---------------------------------------------------------------------------------------------
// Loss

plResult_t plSurfaceIsLost(plSurface_t *s)
{
    if (!s)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("IsLost", "%p", (void *)s))
        return f;
    return s->chain->lost ? PL_ERR_SURFACELOST : PL_OK;
}

plResult_t plSurfaceRestore(plSurface_t *s)
{
    if (!s)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("Restore", "%p", (void *)s))
        return f;
    // Clears the flag for the whole chain, so one call restores every member; the pixels are not
    // refilled here.
    s->chain->lost = false;
    plRasterForget(s);
    return PL_OK;
}

void plSurfaceInjectLoss(plSurface_t *s)
{
    // Runs even for a null surface, so the call then acts as a plain flush.
    plRasterFlush();
    if (s) {
        s->chain->lost = true;
        plRasterForget(s);
    }
}

// ---------------------------------------------------------------------------------------------
// Clipper and gamma

plResult_t plClipperSetPresenter(plClipper_t *c, plPresenter_t *p)
{
    if (!c)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("ClipperSetWindow", "%p", (void *)p))
        return f;
    // Stores the bare pointer without taking a reference, so the presenter must outlive its use
    // here or be replaced first.
    c->presenter = p;
    return PL_OK;
}

plResult_t plSurfaceSetClipper(plSurface_t *s, plClipper_t *c)
{
    if (!s)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetClipper", "%p %p", (void *)s, (void *)c))
        return f;
    // The new reference is taken before the old one is dropped; setting the same clipper again
    // could otherwise delete it in between. A null clipper just detaches the old one.
    if (c)
        plClipperAddRef(c);
    if (s->clipper)
        plClipperRelease(s->clipper);
    s->clipper = c;
    return PL_OK;
}

void plClipperAddRef(plClipper_t *c)
{
    if (c)
        c->refs++;
}

uint32_t plClipperRelease(plClipper_t *c)
{
    if (!c)
        return 0;
    if (--c->refs > 0)
        return c->refs;
    delete c;
    return 0;
}

plResult_t plSurfaceSetGammaRamp(plSurface_t *primary, const plGammaRamp_t *ramp)
{
    if (!primary || !ramp || !(primary->caps & PL_SCAPS_PRIMARY))
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetGammaRamp", "%u %u %u", ramp->red[1], ramp->red[128], ramp->red[255]))
        return f;
    // Keeps a copy, so the caller's ramp may go away. Nothing is redrawn here; the ramp is handed
    // over the next time the primary is shown.
    primary->gamma = *ramp;
    primary->hasGamma = true;
    return PL_OK;
}

plResult_t plSurfaceGetGammaRamp(plSurface_t *primary, plGammaRamp_t *ramp)
{
    if (!primary || !ramp || !(primary->caps & PL_SCAPS_PRIMARY))
        return PL_ERR_INVALIDPARAMS;
    if (primary->hasGamma) {
        *ramp = primary->gamma;
    } else {
        // Without a ramp set, reports the linear one: i * 257 spreads 8 bits over 16, so 128 gives
        // 0x8080 and 255 gives 0xFFFF.
        for (int i = 0; i < 256; i++)
            ramp->red[i] = ramp->green[i] = ramp->blue[i] = (uint16_t)(i * 257);
    }
    return PL_OK;
}
