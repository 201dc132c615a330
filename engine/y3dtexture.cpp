// Textures in system memory with device copies made on demand, the least-recently-used list of
// device copies, mip building, and the device's texture pixel formats with colour packing.
#include "engine/y3dtexture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/y3dcontext.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"

// ---------------------------------------------------------------------------------------------
// Pixel formats

void Y3D_ChannelFromMask(Y3DCHANNEL *c, uint32_t mask)
{
    // The bit-counting builtins below are undefined for zero, so an absent channel is settled
    // here; zero bits is what the packing and unpacking code takes as "no such channel".
    if (!mask) {
        c->bits = 0;
        c->loss = 8;
        c->shift = 0;
        c->mask = 0;
        return;
    }
    // The width runs from the lowest to the highest set bit, so the mask must be one unbroken run.
    // For 0xF800 the shift is 11 and the width is (32 - 16) - 11 = 5 bits, which leaves a loss of
    // 3.
    c->shift = (uint32_t)__builtin_ctz(mask);
    c->bits = (uint32_t)(32 - __builtin_clz(mask)) - c->shift;
    c->loss = 8 - c->bits;
    c->mask = mask;
}

static void s_absent(Y3DCHANNEL *c)
{
    Y3D_ChannelFromMask(c, 0);
}

void Y3D_PixelFormatDescribe(Y3DPIXELFORMAT *pf, char *text, int textSize)
{
    const plPixelFormat_t &f = pf->format;
    Y3DCHANNEL *ch = pf->channels.c;
    char buf[96];
    // Kind 0 stands unless a branch below recognises the flags, and Y3D_PixelFormatFind skips such
    // records. The branches are tried in order, so a format with several flags gets the first that
    // matches.
    pf->kind = 0;
    if (f.flags & PL_PF_RGB) {
        pf->bitsPerPixel = f.bitCount;
        // Rounds up to whole bytes: a 15-bit format takes (15 + 7) / 8 = 2 bytes a pixel.
        pf->bytesPerPixel = (f.bitCount + 7) / 8;
        const char *pal = nullptr;
        if (f.flags & PL_PF_PALETTE1) {
            pf->kind = Y3D_PF_PALETTE1;
            pal = "Palette 1-bit";
        } else if (f.flags & PL_PF_PALETTE2) {
            pf->kind = Y3D_PF_PALETTE2;
            pal = "Palette 2-bit";
        } else if (f.flags & PL_PF_PALETTE4) {
            pf->kind = Y3D_PF_PALETTE4;
            pal = "Palette 4-bit";
        } else if (f.flags & PL_PF_PALETTE8) {
            pf->kind = Y3D_PF_PALETTE8;
            pal = "Palette 8-bit";
        }
        if (pal) {
            for (int i = 0; i < 4; i++)
                s_absent(&ch[i]);
            snprintf(buf, sizeof buf, "%s", pal);
        } else {
            pf->kind = Y3D_PF_RGB;
            for (int i = 0; i < 4; i++)
                Y3D_ChannelFromMask(&ch[i], f.mask[i]);
            // Without the alpha flag the fourth mask is not to be believed. Zeroing the bit count
            // alone is enough, since pack and unpack skip a channel with no bits whatever its mask
            // says.
            if (!(f.flags & PL_PF_ALPHAPIXELS))
                ch[3].bits = 0;
            if (ch[3].bits == 0)
                snprintf(buf, sizeof buf, "RGB %d-%d-%d\t(%d-bit)", (int)ch[0].bits, (int)ch[1].bits, (int)ch[2].bits,
                         (int)pf->bitsPerPixel);
            else
                snprintf(buf, sizeof buf, "RGB %d-%d-%d-%d\t(%d-bit)", (int)ch[0].bits, (int)ch[1].bits,
                         (int)ch[2].bits, (int)ch[3].bits, (int)pf->bitsPerPixel);
        }
    } else if (f.flags & PL_PF_YUV) {
        pf->kind = Y3D_PF_YUV;
        pf->bitsPerPixel = f.bitCount;
        pf->bytesPerPixel = (f.bitCount + 7) / 8;
        for (int i = 0; i < 4; i++)
            Y3D_ChannelFromMask(&ch[i], f.mask[i]);
        if (ch[3].bits == 0)
            snprintf(buf, sizeof buf, "YUV %d-%d-%d\t(%d-bit)", (int)ch[0].bits, (int)ch[1].bits, (int)ch[2].bits,
                     (int)pf->bitsPerPixel);
        else
            snprintf(buf, sizeof buf, "YUV %d-%d-%d-%d\t(%d-bit)", (int)ch[0].bits, (int)ch[1].bits, (int)ch[2].bits,
                     (int)ch[3].bits, (int)pf->bitsPerPixel);
    } else if (f.flags & PL_PF_BUMPDUDV) {
        pf->kind = Y3D_PF_BUMPDUDV;
        pf->bitsPerPixel = f.bitCount;
        pf->bytesPerPixel = (f.bitCount + 7) / 8;
        Y3D_ChannelFromMask(&ch[0], f.mask[0]);
        Y3D_ChannelFromMask(&ch[1], f.mask[1]);
        // The third mask counts only when the format says it carries luminance; otherwise the
        // channel is made absent.
        Y3D_ChannelFromMask(&ch[2], (f.flags & PL_PF_BUMPLUMINANCE) ? f.mask[2] : 0);
        s_absent(&ch[3]);
        snprintf(buf, sizeof buf, "BUMP %d-%d-%d\t(%d-bit)", (int)ch[0].bits, (int)ch[1].bits, (int)ch[2].bits,
                 (int)pf->bitsPerPixel);
    } else if (f.flags & PL_PF_LUMINANCE) {
        pf->kind = Y3D_PF_LUMINANCE;
        pf->bitsPerPixel = f.bitCount;
        pf->bytesPerPixel = (f.bitCount + 7) / 8;
        // Luminance sits in the first channel, so unpacking such a pixel gives it as red, with
        // green and blue at 0.
        Y3D_ChannelFromMask(&ch[0], f.mask[0]);
        s_absent(&ch[1]);
        s_absent(&ch[2]);
        Y3D_ChannelFromMask(&ch[3], f.mask[3]);
        if (ch[3].bits == 0)
            snprintf(buf, sizeof buf, "LUMA %d\t(%d-bit)", (int)ch[0].bits, (int)pf->bitsPerPixel);
        else
            snprintf(buf, sizeof buf, "LUMA %d-%d\t(%d-bit)", (int)ch[0].bits, (int)ch[3].bits, (int)pf->bitsPerPixel);
    } else if (f.flags & PL_PF_FOURCC) {
        pf->kind = Y3D_PF_FOURCC;
        pf->bitsPerPixel = 16;
        pf->bytesPerPixel = 2;
        char cc[4];
        for (int i = 0; i < 4; i++) {
            s_absent(&ch[i]);
            cc[i] = (char)((f.fourCC >> (8 * i)) & 0xFF);
            // For a FourCC format the bit counts hold the four code characters, lowest byte first,
            // so Y3D_PixelFormatFind can look one up by passing the characters as r, g, b and a.
            // It must come after s_absent, which would zero the count again; the masks stay 0, so
            // unpacking gives zeros.
            ch[i].bits = (uint8_t)cc[i];
        }
        snprintf(buf, sizeof buf, "FourCC (%c%c%c%c)\t(%d-bit)", cc[0], cc[1], cc[2], cc[3], 16);
    } else {
        snprintf(buf, sizeof buf, "[unsupported]");
    }
    if (text && textSize > 0)
        snprintf(text, (size_t)textSize, "%s", buf);
}

// Enumeration callback: copies the format into a record of its own and appends it under its
// description. It returns 1 even when memory runs out, so a format that cannot be stored is simply
// left out of the list.
int Y3D_EnumTextureFormat(const plPixelFormat_t *pf, void *pixelFormatList)
{
    Y3DLIST *list = (Y3DLIST *)pixelFormatList;
    Y3DPIXELFORMAT *rec = (Y3DPIXELFORMAT *)calloc(1, sizeof *rec);
    if (!rec)
        return 1;
    rec->format = *pf;
    char text[96];
    Y3D_PixelFormatDescribe(rec, text, sizeof text);
    // The list holds the record from here on, and Y3D_TextureShutdown frees it with the list; only
    // a failed append leaves it to be freed here.
    if (!Y3D_ListAppend(list, text, 0, rec))
        free(rec);
    return 1;
}

// Returns the first listed format whose kind and four bit counts match exactly, or null; channel
// positions are not compared. The record belongs to the list, so the pointer is good until
// Y3D_TextureShutdown.
Y3DPIXELFORMAT *Y3D_PixelFormatFind(uint32_t kind, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    Y3DLIST *list = Y3D_Context.pixelFormatList;
    if (!list)
        return nullptr;
    for (Y3DLISTNODE *n = list->first; n; n = n->next) {
        Y3DPIXELFORMAT *pf = (Y3DPIXELFORMAT *)n->data;
        if (pf && pf->kind && pf->kind == kind && pf->channels.c[0].bits == r && pf->channels.c[1].bits == g &&
            pf->channels.c[2].bits == b && pf->channels.c[3].bits == a)
            return pf;
    }
    return nullptr;
}

// Packs 8-bit channel values into one pixel by dropping the low bits that do not fit. In a 5-6-5
// format red 255 becomes 255 >> 3 = 31 and green 128 becomes 128 >> 2 = 32, each then moved to its
// shift.
uint32_t Y3D_PixelPack(const Y3DCHANNELS *ch, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    const uint32_t v[4] = {r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF};
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        const Y3DCHANNEL &c = ch->c[i];
        if (c.bits == 0)
            continue;
        // Channels wider than 8 bits are scaled up instead: 255 in a 10-bit channel becomes 255 <<
        // 2 = 1020. The loss is used only under 8 bits, where it is a valid shift.
        uint32_t x = c.bits >= 8 ? v[i] << (c.bits - 8) : v[i] >> c.loss;
        out |= x << c.shift;
    }
    return out;
}

// Widens each channel back to 8 bits, giving 0 for an absent one. With repeat set, the top bits
// are copied into the empty low ones, so a full channel of 4 to 7 bits reaches 255: 5-bit 31
// becomes 248, then 248 | (248 >> 5) = 255.
static void s_unpack(const Y3DCHANNELS *ch, uint32_t pixel, uint32_t out[4], bool repeat)
{
    for (int i = 0; i < 4; i++) {
        const Y3DCHANNEL &c = ch->c[i];
        if (c.bits == 0 || c.mask == 0) {
            out[i] = 0;
            continue;
        }
        uint32_t raw = (pixel & c.mask) >> c.shift;
        uint32_t x = c.bits >= 8 ? raw >> (c.bits - 8) : (raw << c.loss) & 0xFF;
        if (repeat && c.bits < 8)
            x |= x >> c.bits;
        out[i] = x & 0xFF;
    }
}

void Y3D_PixelUnpack(const Y3DCHANNELS *ch, uint32_t pixel, uint32_t *r, uint32_t *g, uint32_t *b, uint32_t *a)
{
    uint32_t v[4];
    s_unpack(ch, pixel, v, true);
    if (r) *r = v[0];
    if (g) *g = v[1];
    if (b) *b = v[2];
    if (a) *a = v[3];
}

// Like Y3D_PixelUnpack but with the low bits left at zero, so a full 5-bit channel reads as 248
// and not 255. Outputs passed as null are skipped.
void Y3D_PixelUnpackRaw(const Y3DCHANNELS *ch, uint32_t pixel, uint32_t *r, uint32_t *g, uint32_t *b, uint32_t *a)
{
    uint32_t v[4];
    s_unpack(ch, pixel, v, false);
    if (r) *r = v[0];
    if (g) *g = v[1];
    if (b) *b = v[2];
    if (a) *a = v[3];
}

// ---------------------------------------------------------------------------------------------
// Lists

void Y3D_TextureInit(void)
{
    // Can be called again at any time, as Y3D_TextureCreate and Y3D_TextureUpload do: each list is
    // made only if it is not there.
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.textureList)
        c.textureList = Y3D_ListCreate();
    if (!c.residentList)
        c.residentList = Y3D_ListCreate();
    if (!c.pixelFormatList) {
        c.pixelFormatList = Y3D_ListCreate();
        // Runs only in the call that creates the list; later calls leave the formats as they were
        // found then.
        if (c.pixelFormatList && c.device)
            plDeviceEnumTextureFormats(c.device, Y3D_EnumTextureFormat, c.pixelFormatList);
    }
}

// Clears the stages that hold the given texture, or both when it is null, in the context's record
// and on the device alike. The content stamp moves for each stage cleared.
static void s_unbindStages(Y3DTEXTURE *only)
{
    for (uint32_t s = 0; s < 2; s++) {
        if (only && Y3D_Context.stageTexture[s] != only)
            continue;
        Y3D_Context.stageTexture[s] = nullptr;
        Y3D_ContentStamp++;
        if (Y3D_Context.device)
            plDeviceSetTexture(Y3D_Context.device, s, nullptr);
    }
}

void Y3D_TextureEvictAll(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    Y3D_ContentStamp++;
    if (c.residentList) {
        // Each record is freed by hand while its list node stays, so the step to the next node
        // remains valid; the nodes go with the list afterwards. Textures are marked dirty and lose
        // their links first, so the next upload makes a new copy.
        for (Y3DLISTNODE *n = c.residentList->first; n; n = n->next) {
            Y3DRESIDENT *r = (Y3DRESIDENT *)n->data;
            if (!r)
                continue;
            r->texture->dirty = 1;
            r->texture->deviceCopy = nullptr;
            r->texture->resident = nullptr;
            plSurfaceRelease(r->deviceCopy);
            free(r);
        }
        Y3D_ListFree(c.residentList);
        // An empty list is put back at once so that uploads can go on after an eviction.
        c.residentList = Y3D_ListCreate();
    }
    c.stageTexture[0] = c.stageTexture[1] = nullptr;
    if (c.device) {
        plDeviceSetTexture(c.device, 0, nullptr);
        plDeviceSetTexture(c.device, 1, nullptr);
    }
}

void Y3D_TextureShutdown(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    // Must come before the textures are freed, because eviction writes to the texture behind each
    // resident record. It leaves a fresh empty resident list, which is then freed in its turn.
    Y3D_TextureEvictAll();
    if (c.residentList) {
        Y3D_ListFree(c.residentList);
        c.residentList = nullptr;
    }
    if (c.textureList) {
        for (Y3DLISTNODE *n = c.textureList->first; n; n = n->next) {
            Y3DTEXTURE *t = (Y3DTEXTURE *)n->data;
            if (!t)
                continue;
            if (t->surface)
                plSurfaceRelease(t->surface);
            free(t);
        }
        Y3D_ListFree(c.textureList);
        c.textureList = nullptr;
    }
    if (c.pixelFormatList) {
        // The format records go with their list; textures hold their own copy of the format, so
        // none of them points in here.
        Y3D_ListFreeWithData(c.pixelFormatList);
        c.pixelFormatList = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Textures

Y3DTEXTURE *Y3D_TextureCreate(const Y3DPIXELFORMAT *pf, uint32_t stage)
{
    if (!Y3D_Context.device || !pf)
        return nullptr;
    Y3D_TextureInit();
    if (!Y3D_Context.textureList)
        return nullptr;
    // The zeroed record has no surface or size yet: Y3D_TextureSetSize must succeed before it can
    // be locked or uploaded. The texture list keeps the record until Y3D_TextureFree or
    // Y3D_TextureShutdown.
    Y3DTEXTURE *t = (Y3DTEXTURE *)calloc(1, sizeof *t);
    if (!t)
        return nullptr;
    t->pixelFormat = *pf;
    t->dirty = 1;
    t->stage = stage;
    if (!Y3D_ListAppend(Y3D_Context.textureList, nullptr, 0, t)) {
        free(t);
        return nullptr;
    }
    return t;
}

void Y3D_TextureReleaseDeviceCopy(Y3DTEXTURE *t)
{
    // A texture without a resident record has no device copy, so calling this on one that was
    // never uploaded, or twice in a row, does nothing.
    if (!t || !t->resident)
        return;
    Y3DRESIDENT *r = t->resident;
    // Primitives queued with this texture are drawn before it goes from its stage.
    if (Y3D_Context.stageTexture[0] == t || Y3D_Context.stageTexture[1] == t)
        Y3D_BatchFlush();
    t->deviceCopy = nullptr;
    t->resident = nullptr;
    Y3D_ContentStamp++;
    plSurfaceRelease(r->deviceCopy);
    // The copy is gone, so whatever is made next has to be filled again from system memory.
    t->dirty = 1;
    // The record has to leave the list before it is freed, or the eviction loop in
    // Y3D_TextureUpload would read freed memory.
    if (Y3D_Context.residentList)
        Y3D_ListRemoveData(Y3D_Context.residentList, r);
    free(r);
    s_unbindStages(t);
}

int Y3D_TextureSetSize(Y3DTEXTURE *t, uint32_t width, uint32_t height, uint32_t levels)
{
    if (!t)
        return 0;
    // The device copy has the old size, so it goes first, even if the surface turns out to be
    // reusable.
    Y3D_TextureReleaseDeviceCopy(t);
    Y3D_ContentStamp++;
    t->width = width;
    t->height = height;
    t->dirty = 1;
    if (t->surface) {
        // A surface of the same size and level count with no lock outstanding is kept along with
        // its pixels. In any other case it is replaced and the old pixels are lost.
        if (t->lockCount == 0 && t->deviceDesc.width == width && t->deviceDesc.height == height &&
            t->levels == levels)
            return 1;
        plSurfaceRelease(t->surface);
        t->surface = nullptr;
    }
    if (!Y3D_Context.ddraw || width < 1 || height < 1)
        return 0;
    plSurfaceDesc_t d = {};
    d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT | PL_SD_TEXTURESTAGE;
    d.caps = PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY;
    // Zero levels asks for a plain surface without a mip chain; any other number asks for exactly
    // that many levels.
    if (levels) {
        d.caps |= PL_SCAPS_COMPLEX | PL_SCAPS_MIPMAP;
        d.fields |= PL_SD_MIPMAPCOUNT;
        d.mipMapCount = levels;
    }
    d.width = width;
    d.height = height;
    d.format = t->pixelFormat.format;
    d.textureStage = t->stage;
    if (plDrawCreateSurface(Y3D_Context.ddraw, &d, &t->surface) != PL_OK) {
        t->surface = nullptr;
        return 0;
    }
    t->levels = levels;
    t->lockCount = 0;
    // The same description, with its memory caps swapped for video memory, is kept for
    // Y3D_TextureUpload to create the device copy from. Its width and height also serve as the
    // size check for reuse above.
    d.caps = PL_SCAPS_TEXTURE | PL_SCAPS_VIDEOMEMORY | PL_SCAPS_ALLOCONLOAD;
    if (levels)
        d.caps |= PL_SCAPS_COMPLEX | PL_SCAPS_MIPMAP;
    t->deviceDesc = d;
    return 1;
}

static plSurface_t *s_level(Y3DTEXTURE *t, uint32_t level)
{
    return t->surface ? plSurfaceGetLevel(t->surface, level) : nullptr;
}

static int s_lock(Y3DTEXTURE *t, uint32_t level, void **pixels, int *pitch)
{
    plSurface_t *s = s_level(t, level);
    if (!s)
        return 0;
    plSurfaceDesc_t d = {};
    if (plSurfaceLock(s, &d) != PL_OK)
        return 0;
    // One count covers the locks of all levels and rises only on success, so each successful lock
    // needs its own unlock before Y3D_TextureSetSize will reuse the surface.
    t->lockCount++;
    if (pixels)
        *pixels = d.pixels;
    if (pitch)
        *pitch = d.pitch;
    return 1;
}

int Y3D_TextureLockRead(Y3DTEXTURE *t, uint32_t level, void **pixels, int *pitch)
{
    if (!t || !t->surface)
        return 0;
    return s_lock(t, level, pixels, pitch);
}

int Y3D_TextureLockWrite(Y3DTEXTURE *t, uint32_t level, void **pixels, int *pitch)
{
    if (!t || !t->surface)
        return 0;
    // Dirty makes the next upload on a hardware device reload the copy, and the new stamp outdates
    // the remembered answers of Y3D_TextureOpaqueRect. A read lock does neither.
    t->dirty = 1;
    Y3D_ContentStamp++;
    return s_lock(t, level, pixels, pitch);
}

void Y3D_TextureUnlock(Y3DTEXTURE *t, uint32_t level)
{
    if (!t || t->lockCount == 0)
        return;
    plSurface_t *s = s_level(t, level);
    if (!s)
        return;
    // The count drops only when the surface really was unlocked, so it stays in step with the
    // locks still held.
    if (plSurfaceUnlock(s) == PL_OK)
        t->lockCount--;
}

// Tells whether the nearest lower texel of level 0 has any colour at all; alpha is ignored.
// Coordinates span 0 to 1 over the first to last texel: with a width of 64, u = 0.5 gives 31.5 and
// so column 31. Without a size or a lock the answer is false.
bool Y3D_TextureTexelLit(Y3DTEXTURE *t, float u, float v)
{
    if (!t || !t->width || !t->height)
        return false;
    // Held at the edges before the cast, so far-off or not-a-number coordinates stay defined.
    float c = u * (float)(t->width - 1), r = v * (float)(t->height - 1);
    int col = c > 0 ? (c < (float)t->width ? (int)c : (int)t->width - 1) : 0;
    int row = r > 0 ? (r < (float)t->height ? (int)r : (int)t->height - 1) : 0;
    void *pixels = nullptr;
    int pitch = 0;
    if (!Y3D_TextureLockRead(t, 0, &pixels, &pitch))
        return false;
    uint32_t bpp = t->pixelFormat.bytesPerPixel;
    const uint8_t *p = (const uint8_t *)pixels + (size_t)row * pitch + (size_t)col * bpp;
    uint32_t pixel = 0;
    // Assembles the pixel lowest byte first, as the channel masks expect; the limit of 4 keeps the
    // shift inside 32 bits.
    for (uint32_t b = 0; b < bpp && b < 4; b++)
        pixel |= (uint32_t)p[b] << (8 * b);
    Y3D_TextureUnlock(t, 0);
    uint32_t red = 0, g = 0, bl = 0, a = 0;
    Y3D_PixelUnpack(&t->pixelFormat.channels, pixel, &red, &g, &bl, &a);
    return red + g + bl > 0;
}

// Answers of Y3D_TextureOpaqueRect, each good while the content stamp stays: reading the pixels
// takes a lock, which waits for the device's queue and marks the surface changed for the device.
typedef struct {
    // Compared as an address only and not followed, so a stale entry does no harm by itself;
    // Y3D_TextureFree still clears it, since a later texture could get the same address.
    const Y3DTEXTURE *t;
    uint64_t stamp;
    int rect[4];
    int opaque;
} s_OpaqueAnswer_t;
static s_OpaqueAnswer_t s_opaqueAnswers[32];
// Picks the slot to overwrite in turn. The 32 slots divide the range of the counter evenly, so the
// order holds even when it wraps.
static unsigned s_opaqueNext = 0;

static int s_opaqueRect(Y3DTEXTURE *t, int x0, int y0, int x1, int y1);

// Says whether each texel the rectangle can touch is fully opaque. The rectangle is half open, x1
// and y1 excluded, and may reach outside the texture. Empty rectangles and textures with more than
// one level get 0.
int Y3D_TextureOpaqueRect(Y3DTEXTURE *t, int x0, int y0, int x1, int y1)
{
    if (!t || !t->width || !t->height || t->levels > 1 || x1 <= x0 || y1 <= y0)
        return 0;
    // The stamp is taken before the pixels are read. If content changes meanwhile, the answer is
    // stored under the older stamp and will not be used again.
    const uint64_t stamp = Y3D_ContentStamp.load();
    const int rect[4] = {x0, y0, x1, y1};
    s_OpaqueAnswer_t *slot = nullptr;
    for (s_OpaqueAnswer_t &a : s_opaqueAnswers)
        if (a.t == t && memcmp(a.rect, rect, sizeof rect) == 0) {
            if (a.stamp == stamp)
                return a.opaque;
            // Same texture and rectangle but an old stamp: this slot is refilled, so one question
            // does not take up several slots.
            slot = &a;
            break;
        }
    if (!slot)
        slot = &s_opaqueAnswers[s_opaqueNext++ % (sizeof s_opaqueAnswers / sizeof s_opaqueAnswers[0])];
    const int opaque = s_opaqueRect(t, x0, y0, x1, y1);
    *slot = s_OpaqueAnswer_t{t, stamp, {x0, y0, x1, y1}, opaque};
    return opaque;
}

static int s_opaqueRect(Y3DTEXTURE *t, int x0, int y0, int x1, int y1)
{
    const Y3DCHANNEL &a = t->pixelFormat.channels.c[3];
    const uint32_t bpp = t->pixelFormat.bytesPerPixel;
    // Without an alpha channel there is nothing to test and the answer is 0, not 1; the byte range
    // keeps the pixel within 32 bits.
    if (a.bits == 0 || a.mask == 0 || bpp < 1 || bpp > 4)
        return 0;
    void *pixels = nullptr;
    int pitch = 0;
    if (!Y3D_TextureLockRead(t, 0, &pixels, &pitch))
        return 0;
    const int w = (int)t->width, h = (int)t->height;
    // The addressing mode is not known here, so coordinates outside the texture are tried both
    // ways. With a width of 8, column -1 is held at 0 and wraps to 7, while column 8 is held at 7
    // and wraps to 0. The second remainder is needed because % keeps the sign of a negative
    // number.
    auto held = [](int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; };
    auto wrapped = [](int i, int n) { return ((i % n) + n) % n; };
    auto opaque = [&](int col, int row) {
        const uint8_t *p = (const uint8_t *)pixels + (size_t)row * pitch + (size_t)col * bpp;
        uint32_t pixel = 0;
        for (uint32_t b = 0; b < bpp; b++)
            pixel |= (uint32_t)p[b] << (8 * b);
        // All alpha bits must be set; a texel one step below full alpha already counts as not
        // opaque.
        return (pixel & a.mask) == a.mask;
    };
    int ok = 1;
    // Each axis can be held or wrapped independently, so all four combinations must be opaque. The
    // first texel that fails ends both loops, and control still reaches the unlock.
    for (int y = y0; y < y1 && ok; y++)
        for (int x = x0; x < x1 && ok; x++)
            ok = opaque(held(x, w), held(y, h)) && opaque(wrapped(x, w), wrapped(y, h)) &&
                 opaque(held(x, w), wrapped(y, h)) && opaque(wrapped(x, w), held(y, h));
    Y3D_TextureUnlock(t, 0);
    return ok;
}

// Relinks a node as the newest one, which keeps the resident list in order of use with the least
// recently used texture first.
static void s_moveToEnd(Y3DLIST *list, Y3DLISTNODE *n)
{
    if (!n || list->last == n)
        return;
    if (n->prev)
        n->prev->next = n->next;
    else
        list->first = n->next;
    // The next node exists here, because the last node has already returned above.
    n->next->prev = n->prev;
    n->prev = list->last;
    n->next = nullptr;
    list->last->next = n;
    list->last = n;
}

// Takes over the caller's reference to the copy: on success the resident record holds it, on
// failure it is released here. Appending puts the new record at the most recently used end.
static int s_makeResident(Y3DTEXTURE *t, plSurface_t *copy)
{
    Y3DRESIDENT *r = (Y3DRESIDENT *)calloc(1, sizeof *r);
    Y3DLISTNODE *node = r ? Y3D_ListAppend(Y3D_Context.residentList, nullptr, 0, r) : nullptr;
    if (!node) {
        free(r);
        plSurfaceRelease(copy);
        return 0;
    }
    r->deviceCopy = copy;
    r->texture = t;
    r->node = node;
    t->resident = r;
    t->deviceCopy = copy;
    return 1;
}

// Makes sure the texture has an up-to-date device copy and marks it as most recently used. Returns
// 1 when it is ready to be set on a stage, 0 when no copy could be made.
int Y3D_TextureUpload(Y3DTEXTURE *t)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!t || !t->surface || !c.device)
        return 0;
    Y3D_FrameStats.textureSwitches++;
    Y3D_TextureInit();
    if (!c.residentList)
        return 0;
    bool hardware = c.currentDevice && c.currentDevice->hardware;
    if (t->resident) {
        if (t->dirty && hardware) {
            // The copy already has the right size, since any resize drops it, so changed pixels
            // are loaded into it in place.
            plDeviceLoad(c.device, t->deviceCopy, t->surface);
            Y3D_ContentStamp++;
            t->dirty = 0;
            Y3D_FrameStats.textureLoads++;
        }
        s_moveToEnd(c.residentList, t->resident->node);
        return 1;
    }
    if (!hardware) {
        // A software device samples the system-memory surface itself: nothing to load.
        plSurfaceAddRef(t->surface);
        // The added reference is the resident record's own. Y3D_TextureReleaseDeviceCopy can then
        // release it like any other copy without taking the surface away from the texture.
        return s_makeResident(t, t->surface);
    }
    plSurface_t *copy = nullptr;
    // When creation fails, the least recently used copy is given up and creation tried again. Each
    // round removes one record from the list, so the loop ends in success or with an empty list
    // and 0.
    while (plDrawCreateSurface(c.ddraw, &t->deviceDesc, &copy) != PL_OK) {
        copy = nullptr;
        if (!c.residentList->first)
            return 0;
        Y3D_TextureReleaseDeviceCopy(((Y3DRESIDENT *)c.residentList->first->data)->texture);
    }
    plDeviceLoad(c.device, copy, t->surface);
    Y3D_ContentStamp++;
    Y3D_FrameStats.textureLoads++;
    if (!s_makeResident(t, copy))
        return 0;
    t->dirty = 0;
    return 1;
}

// Gives up the pixels but keeps the texture record in its list, with its size and format, so
// Y3D_TextureSetSize can give it a new surface later.
void Y3D_TextureReleaseSurface(Y3DTEXTURE *t)
{
    if (!t || !t->surface)
        return;
    Y3D_TextureReleaseDeviceCopy(t);
    plSurfaceRelease(t->surface);
    t->surface = nullptr;
    t->lockCount = 0;
    t->dirty = 1;
}

void Y3D_TextureDropSurface(Y3DTEXTURE *t)
{
    if (!t || !t->surface)
        return;
    Y3D_TextureReleaseDeviceCopy(t);
    plSurfaceRelease(t->surface);
    t->surface = nullptr;
    t->lockCount = 0;
}

void Y3D_TextureFree(Y3DTEXTURE *t)
{
    // Done before anything else, so that a new texture at the same address cannot meet an answer
    // meant for this one.
    for (s_OpaqueAnswer_t &a : s_opaqueAnswers)
        if (a.t == t)
            a = s_OpaqueAnswer_t{};
    Y3DLIST *list = Y3D_Context.textureList;
    if (!t || !list)
        return;
    bool found = false;
    // The pointer is only compared until it is found in the list, so a texture already freed is
    // left alone and not freed twice.
    for (Y3DLISTNODE *n = list->first; n && !found; n = n->next)
        found = n->data == t;
    if (!found)
        return;
    Y3D_TextureReleaseDeviceCopy(t);
    Y3D_ContentStamp++;
    if (t->surface)
        plSurfaceRelease(t->surface);
    Y3D_ListRemoveData(list, t);
    free(t);
}

// Reads a pixel of 1 to 4 bytes, lowest byte first. Going byte by byte also handles 3-byte pixels
// and needs no alignment.
static uint32_t s_get(const uint8_t *row, uint32_t x, uint32_t bpp)
{
    const uint8_t *p = row + (size_t)x * bpp;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bpp; i++)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

static void s_put(uint8_t *row, uint32_t x, uint32_t bpp, uint32_t v)
{
    uint8_t *p = row + (size_t)x * bpp;
    for (uint32_t i = 0; i < bpp; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

int Y3D_TextureBuildMipmaps(Y3DTEXTURE *t)
{
    if (!t || !t->surface)
        return 0;
    Y3D_TextureReleaseDeviceCopy(t);
    plSurface_t *old = t->surface;
    // The old surface is taken off the texture so that Y3D_TextureSetSize creates a new one
    // instead of reusing or releasing it. From here this function owns the old surface and must
    // release it on every way out.
    t->surface = nullptr;
    t->lockCount = 0;
    plSurfaceDesc_t od = {};
    plSurfaceGetDesc(old, &od);
    uint32_t w = od.width, h = od.height;
    uint32_t levels = 0;
    // Counts halvings of the shorter side down to 2, level 0 included: 64 by 256 gives 6 levels,
    // the last 2 by 8. No level has a side of zero.
    for (uint32_t m = w < h ? w : h; m > 1; m >>= 1)
        levels++;
    if (!Y3D_TextureSetSize(t, w, h, levels)) {
        plSurfaceRelease(old);
        return 0;
    }
    plSurfaceDesc_t src = {};
    if (plSurfaceLock(old, &src) != PL_OK) {
        plSurfaceRelease(old);
        return 1;
    }
    const Y3DCHANNELS *ch = &t->pixelFormat.channels;
    uint32_t bpp = t->pixelFormat.bytesPerPixel ? t->pixelFormat.bytesPerPixel : (od.format.bitCount + 7) / 8;
    // A side of one pixel gives no mip levels; level 0 is still copied over.
    uint32_t fill = levels ? levels : 1;
    for (uint32_t L = 0; L < fill; L++) {
        void *dp = nullptr;
        int dpitch = 0;
        if (!Y3D_TextureLockWrite(t, L, &dp, &dpitch))
            break;
        // Each level is averaged straight from the full-size picture, not from the level above, so
        // rounding does not build up. At level 2 one texel covers a block of 4 by 4 and the scale
        // is 1/16.
        uint32_t lw = w >> L, lh = h >> L, blk = 1u << L;
        float scale = 1.0f / (float)(blk * blk);
        for (uint32_t y = 0; y < lh; y++) {
            uint8_t *drow = (uint8_t *)dp + (size_t)y * dpitch;
            for (uint32_t x = 0; x < lw; x++) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (uint32_t sy = y * blk; sy < (y + 1) * blk; sy++) {
                    const uint8_t *srow = (const uint8_t *)src.pixels + (size_t)sy * src.pitch;
                    for (uint32_t sx = x * blk; sx < (x + 1) * blk; sx++) {
                        uint32_t v[4];
                        Y3D_PixelUnpack(ch, s_get(srow, sx, bpp), &v[0], &v[1], &v[2], &v[3]);
                        for (int k = 0; k < 4; k++)
                            sum[k] += v[k];
                    }
                }
                uint32_t avg[4];
                for (int k = 0; k < 4; k++)
                    avg[k] = (uint32_t)((float)sum[k] * scale);
                s_put(drow, x, bpp, Y3D_PixelPack(ch, avg[0], avg[1], avg[2], avg[3]));
            }
        }
        Y3D_TextureUnlock(t, L);
    }
    plSurfaceUnlock(old);
    plSurfaceRelease(old);
    return 1;
}

// Queues a convex fan in the shared batch as separate triangles with texture t on stage 0. Fewer
// than 3 vertices, or more than a batch can take, draw nothing.
void Y3D_DrawTexturedFan(Y3DTEXTURE *t, const Y3DTLVERTEX *vertices, int n)
{
    if (!Y3D_Context.device || !vertices || n < 3 || n > Y3D_BATCH_MAX_VERTICES)
        return;
    Y3D_FrameStats.trisDrawn += (uint32_t)(n - 2);
    Y3D_FrameStats.polysDrawn++;
    Y3D_SetTexture(0, t);
    uint16_t base = 0;
    uint16_t *idx = nullptr;
    Y3DTLVERTEX *room = (Y3DTLVERTEX *)Y3D_BatchReserve(Y3D_BATCH_TRIANGLES, n, &base, &idx);
    if (!room)
        return;
    memcpy(room, vertices, sizeof(Y3DTLVERTEX) * (size_t)n);
    for (int i = 0; i < n - 2; i++) {
        // Indices count from where the batch placed these vertices. With 5 vertices and base 10
        // the triangles are 10 11 12, 10 12 13 and 10 13 14, all sharing the first vertex.
        idx[3 * i] = base;
        idx[3 * i + 1] = (uint16_t)(base + 1 + i);
        idx[3 * i + 2] = (uint16_t)(base + 2 + i);
    }
}
