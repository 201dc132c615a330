// The display object of the software device: the machine profile, driver and device enumeration,
// cooperative levels, display modes and surface creation with the texture memory budget.
#include "platform/device/pldraw.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"

// Models a machine's display drivers from one profile in force, and makes display objects,
// surfaces and 3D interfaces from it. Opening a driver copies that driver's part of the profile
// into the new object, and later queries on the object read the copy, not the profile. Creation,
// enumeration and mode-setting calls check their pointers, then pass through plDevTrace, which may
// hand back an injected result before the call has any effect. Surfaces need a cooperative level
// set first, and each surface chain or 3D interface takes a reference on its display object.
const plGuid_t PL_GUID_HARDWARE_DEVICE = {{'Y', 'a', 'r', 'o', '-', 'h', 'w', '-', 'd', 'e', 'v', 'i', 'c', 'e', 0, 1}};
const plGuid_t PL_GUID_SOFTWARE_DEVICE = {{'Y', 'a', 'r', 'o', '-', 's', 'w', '-', 'd', 'e', 'v', 'i', 'c', 'e', 0, 1}};

// The profile in force. plDrawGetProfile hands out its address, so a later plDrawSetProfile
// changes what an earlier caller's pointer shows.
static plDrawProfile_t s_profile;
// False until a profile is put in force; lets plDrawGetProfile install the default one on first
// use.
static bool s_profileSet = false;

// Text longer than the field is cut to n - 1 characters and still ends in a zero, so the
// fixed-size name fields can be read as C strings.
static void s_copyText(char *dst, size_t n, const char *src)
{
    snprintf(dst, n, "%s", src);
}

// Lines and triangles share this one set of capabilities. Caps left out here, such as table fog or
// blending between mip levels, read as zero and so as not offered.
static plPrimCaps_t s_primCaps(void)
{
    plPrimCaps_t c = {};
    c.rasterCaps = PL_PRASTERCAPS_FOGVERTEX | PL_PRASTERCAPS_SUBPIXEL;
    // Compare functions run from 1 to 8 and take bit (func - 1), so both masks end as 0xFF.
    for (int f = 1; f <= 8; f++) {
        c.zCmpCaps |= PL_CMPCAP(f);
        c.alphaCmpCaps |= PL_CMPCAP(f);
    }
    // Blend factors 1 to 13 fill bits 0 to 12, giving 0x1FFF for source and destination alike.
    for (int b = 1; b <= 13; b++) {
        c.srcBlendCaps |= PL_BLENDCAP(b);
        c.destBlendCaps |= PL_BLENDCAP(b);
    }
    c.shadeCaps = PL_PSHADECAPS_COLORGOURAUDRGB | PL_PSHADECAPS_SPECULARGOURAUDRGB | PL_PSHADECAPS_ALPHAGOURAUDBLEND |
                  PL_PSHADECAPS_FOGGOURAUD;
    c.textureFilterCaps =
        PL_PTFILTERCAPS_NEAREST | PL_PTFILTERCAPS_LINEAR | PL_PTFILTERCAPS_MIPNEAREST | PL_PTFILTERCAPS_LINEARMIPNEAREST;
    c.textureAddressCaps = 0x5;   // wrap and clamp
    c.textureCaps = 0;
    return c;
}

// Builds the whole profile in place. The lists are appended through their counts, which start at
// zero because of the memset, so the clearing must come first.
void plDrawProfileDefault(plDrawProfile_t *out)
{
    // Zero also carries meaning here: hasGuid 0 makes the driver the primary one, the failure
    // switches are off, and textureMemoryBytes 0 means no texture limit.
    memset(out, 0, sizeof *out);
    out->desktop = {1280, 1024, 32};
    out->driverCount = 1;
    plProfileDriver_t &d = out->drivers[0];
    s_copyText(d.description, sizeof d.description, "Yaro display driver");
    s_copyText(d.name, sizeof d.name, "display");
    d.caps.caps = PL_DDCAPS_BLT | PL_DDCAPS_BLTSTRETCH;
    d.caps.caps2 = PL_DDCAPS2_CANRENDERWINDOWED;
    // 64 MB, reported as the total when the profile sets no texture budget; plDrawGetCaps works
    // out the free figure afresh on each call.
    d.caps.videoMemoryTotal = d.caps.videoMemoryFree = 64u << 20;
    d.deviceCount = 1;
    plProfileDevice_t &dev = d.devices[0];
    s_copyText(dev.name, sizeof dev.name, "Yaro hardware-class device");
    dev.desc.devCaps = PL_DEVCAPS_HWRASTERIZATION | PL_DEVCAPS_DRAWPRIMTLVERTEX;
    dev.desc.triCaps = s_primCaps();
    dev.desc.lineCaps = s_primCaps();
    dev.desc.renderBitDepth = PL_DEPTH_16 | PL_DEPTH_32;
    dev.desc.zBufferBitDepth = PL_DEPTH_16 | PL_DEPTH_24 | PL_DEPTH_32;
    dev.desc.minTextureWidth = dev.desc.minTextureHeight = 1;
    dev.desc.maxTextureWidth = dev.desc.maxTextureHeight = 2048;
    dev.desc.maxSimultaneousTextures = 2;
    dev.desc.maxTextureBlendStages = 2;
    dev.desc.textureOpCaps = (1u << PL_TOP_DISABLE) | (1u << PL_TOP_SELECTARG1) | (1u << PL_TOP_SELECTARG2) |
                             (1u << PL_TOP_MODULATE) | (1u << PL_TOP_ADD) |
                             (1u << PL_TOP_DOTPRODUCT3);
    dev.desc.deviceGuid = PL_GUID_HARDWARE_DEVICE;
    // Four sizes at two depths make 8 modes, which leaves 8 of the PL_PROFILE_MAX slots for
    // plDrawProfileSetDesktop to add to.
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (auto &sz : sizes)
        for (uint32_t bpp : {16u, 32u})
            d.modes[d.modeCount++] = {sz[0], sz[1], bpp};
    // This list is both what plD3DEnumZFormats reports and what plDrawCreateSurface accepts for a
    // Z buffer.
    for (plFormatId_t z : {PL_FMT_Z16, PL_FMT_Z24S8, PL_FMT_Z32})
        d.zFormats[d.zFormatCount++] = plPixelFormatOf(z);
    // A texture surface in a format outside this list is refused by plDrawCreateSurface.
    for (plFormatId_t t : {PL_FMT_R5G6B5, PL_FMT_X1R5G5B5, PL_FMT_A1R5G5B5, PL_FMT_A4R4G4B4, PL_FMT_A8R3G3B2,
                           PL_FMT_A8R8G8B8, PL_FMT_X8R8G8B8})
        d.textureFormats[d.textureFormatCount++] = plPixelFormatOf(t);
    s_copyText(d.adapter.description, sizeof d.adapter.description, "Yaro software device");
}

// Starts from the default profile and changes only the first device's name, hardware flag and
// GUID; modes, formats and the other capabilities stay equal.
void plDrawProfileSoftware(plDrawProfile_t *out)
{
    plDrawProfileDefault(out);
    plProfileDevice_t &dev = out->drivers[0].devices[0];
    s_copyText(dev.name, sizeof dev.name, "Yaro software device");
    dev.desc.devCaps &= ~(uint32_t)PL_DEVCAPS_HWRASTERIZATION;
    dev.desc.deviceGuid = PL_GUID_SOFTWARE_DEVICE;
}

// Changes only the profile passed in: it takes effect for new display objects once that profile is
// put in force with plDrawSetProfile.
void plDrawProfileSetDesktop(plDrawProfile_t *p, uint32_t width, uint32_t height, uint32_t bpp)
{
    p->desktop = {width, height, bpp};
    for (uint32_t i = 0; i < p->driverCount; i++) {
        plProfileDriver_t &d = p->drivers[i];
        // Both depths are offered whatever bpp the desktop has. A 1920 x 1080 desktop on the
        // default profile adds two modes, making 10, while 1280 x 1024 adds none.
        for (uint32_t depth : {16u, 32u}) {
            bool have = false;
            for (uint32_t m = 0; m < d.modeCount; m++)
                have |= d.modes[m].width == width && d.modes[m].height == height && d.modes[m].bpp == depth;
            // With the mode table full the size is left out without notice, although it is still
            // the desktop's size.
            if (!have && d.modeCount < PL_PROFILE_MAX)
                d.modes[d.modeCount++] = {width, height, depth};
        }
    }
}

// Copies the profile, so the caller may change or free its own afterwards.
void plDrawSetProfile(const plDrawProfile_t *p)
{
    if (p) {
        s_profile = *p;
    } else {
        plDrawProfileDefault(&s_profile);
    }
    s_profileSet = true;
}

const plDrawProfile_t *plDrawGetProfile(void)
{
    if (!s_profileSet)
        plDrawSetProfile(nullptr);
    return &s_profile;
}

// An injected result wins over the profile's switches, and a missing library is reported ahead of
// missing entry points.
plResult_t plDrawLoad(void)
{
    const plDrawProfile_t *p = plDrawGetProfile();
    if (plResult_t f = plDevTrace("Load", "%s", ""))
        return f;
    if (p->libraryMissing)
        return PL_ERR_NOLIBRARY;
    if (p->entryPointsMissing)
        return PL_ERR_NOENTRYPOINT;
    return PL_OK;
}

// A callback that returns zero ends the walk early, and the result is still PL_OK.
plResult_t plDrawEnumerate(plDriverCallback_t cb, void *arg)
{
    if (!cb)
        return PL_ERR_INVALIDPARAMS;
    const plDrawProfile_t *p = plDrawGetProfile();
    if (plResult_t f = plDevTrace("DrawEnumerate", "%u", p->driverCount))
        return f;
    for (uint32_t i = 0; i < p->driverCount; i++) {
        const plProfileDriver_t &d = p->drivers[i];
        if (!cb(d.hasGuid ? &d.guid : nullptr, d.description, d.name, arg))
            break;
    }
    return PL_OK;
}

// Only 16 and 32 bits have a display format. Any other depth gives an empty format whose flags are
// zero, which plDrawCreateSurface tests for to refuse a primary surface.
plPixelFormat_t plDrawModeFormat(uint32_t bpp)
{
    if (bpp == 16)
        return plPixelFormatOf(PL_FMT_R5G6B5);
    if (bpp == 32)
        return plPixelFormatOf(PL_FMT_X8R8G8B8);
    return plPixelFormat_t{};
}

// Once out is known to be valid it is set to null, so every later failure leaves the caller with
// null. The new object starts with one reference, owned by the caller.
plResult_t plDrawCreate(const plGuid_t *guid, plDraw_t **out)
{
    if (!out)
        return PL_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (plResult_t f = plDevTrace("DrawCreate", "%s", guid ? "driver" : "primary"))
        return f;
    const plDrawProfile_t *p = plDrawGetProfile();
    // Both switches give PL_ERR_NOLIBRARY here; only plDrawLoad tells them apart.
    if (p->libraryMissing || p->entryPointsMissing)
        return PL_ERR_NOLIBRARY;
    const plProfileDriver_t *found = nullptr;
    for (uint32_t i = 0; i < p->driverCount && !found; i++) {
        const plProfileDriver_t &d = p->drivers[i];
        // A null guid takes the first driver without a GUID. A given one must match all 16 bytes
        // of a driver that has one, so the primary driver cannot be opened by GUID.
        if (guid ? (d.hasGuid && !memcmp(&d.guid, guid, sizeof *guid)) : !d.hasGuid)
            found = &d;
    }
    if (!found)
        return PL_ERR_INVALIDPARAMS;
    if (found->createFails)
        return PL_ERR_GENERIC;
    plDraw_t *d = new (std::nothrow) plDraw_t{};
    if (!d)
        return PL_ERR_OUTOFMEMORY;
    d->refs = 1;
    // Driver, desktop and texture budget are taken by value, so putting another profile in force
    // later leaves this object as it was.
    d->driver = *found;
    d->desktop = p->desktop;
    d->mode = p->desktop;
    d->textureBudget = p->textureMemoryBytes;
    *out = d;
    return PL_OK;
}

void plDrawAddRef(plDraw_t *d)
{
    if (d)
        d->refs++;
}

// Returns the references left, 0 once the object is deleted. Surface chains and 3D interfaces hold
// references too, so the object can outlive its creator's release.
uint32_t plDrawRelease(plDraw_t *d)
{
    if (!d)
        return 0;
    if (--d->refs > 0)
        return d->refs;
    delete d;
    return 0;
}

// Either output may be null when the caller does not want it.
plResult_t plDrawGetCaps(plDraw_t *d, plDrawCaps_t *hw, plDrawCaps_t *emulated)
{
    if (!d)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("GetCaps", "%s", ""))
        return f;
    if (hw) {
        *hw = d->driver.caps;
        // A texture budget replaces the driver's own memory figure, so the reported total agrees
        // with the limit plDrawCreateSurface enforces.
        if (d->textureBudget)
            hw->videoMemoryTotal = d->textureBudget;
        // Held at zero because textureUsed can exceed the driver's figure when no budget is set,
        // and the unsigned subtraction would wrap to a huge number. With 64 MB in total and 3 MB
        // used it gives 61 MB.
        hw->videoMemoryFree = hw->videoMemoryTotal > d->textureUsed ? hw->videoMemoryTotal - d->textureUsed : 0;
    }
    if (emulated) {
        *emulated = d->driver.caps;
        // The emulated set repeats the driver's capability bits but reports no video memory.
        emulated->videoMemoryTotal = emulated->videoMemoryFree = 0;
    }
    return PL_OK;
}

plResult_t plDrawGetAdapterId(plDraw_t *d, plAdapterId_t *out)
{
    if (!d || !out)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("GetDeviceIdentifier", "%s", ""))
        return f;
    if (d->driver.adapterFails)
        return PL_ERR_GENERIC;
    *out = d->driver.adapter;
    return PL_OK;
}

plResult_t plDrawEnumDisplayModes(plDraw_t *d, plModeCallback_t cb, void *arg)
{
    if (!d || !cb)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("EnumDisplayModes", "%u", d->driver.modeCount))
        return f;
    for (uint32_t i = 0; i < d->driver.modeCount; i++)
        if (!cb(&d->driver.modes[i], arg))
            break;
    return PL_OK;
}

plResult_t plDrawGetDisplayMode(plDraw_t *d, plDisplayMode_t *out)
{
    if (!d || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = d->mode;
    return PL_OK;
}

// Every check comes before the first assignment, so a refused call leaves the earlier level,
// presenter and mode in force.
plResult_t plDrawSetCooperativeLevel(plDraw_t *d, plPresenter_t *presenter, uint32_t flags)
{
    if (!d)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetCooperativeLevel", "%#x", flags))
        return f;
    bool full = flags & PL_COOP_FULLSCREEN;
    bool normal = flags & PL_COOP_NORMAL;
    // Equal means both flags or neither: exactly one of full screen and normal must be asked for.
    if (full == normal)
        return PL_ERR_INVALIDPARAMS;
    if (full && (!(flags & PL_COOP_EXCLUSIVE) || !presenter))
        return PL_ERR_INVALIDPARAMS;
    d->coopFlags = flags;
    if (full) {
        d->presenter = presenter;
    } else {
        // Going back to normal drops the presenter, even one passed in this call, and undoes any
        // mode set in exclusive mode.
        d->presenter = nullptr;
        d->mode = d->desktop;
    }
    return PL_OK;
}

// Needs an exclusive level set beforehand. Size and depth must match an offered mode exactly;
// otherwise the mode in force stays.
plResult_t plDrawSetDisplayMode(plDraw_t *d, uint32_t width, uint32_t height, uint32_t bpp)
{
    if (!d)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("SetDisplayMode", "%u %u %u", width, height, bpp))
        return f;
    if (!(d->coopFlags & PL_COOP_EXCLUSIVE))
        return PL_ERR_NOEXCLUSIVEMODE;
    for (uint32_t i = 0; i < d->driver.modeCount; i++) {
        const plDisplayMode_t &m = d->driver.modes[i];
        if (m.width == width && m.height == height && m.bpp == bpp) {
            d->mode = m;
            return PL_OK;
        }
    }
    return PL_ERR_INVALIDMODE;
}

plResult_t plDrawRestoreDisplayMode(plDraw_t *d)
{
    if (!d)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("RestoreDisplayMode", "%s", ""))
        return f;
    d->mode = d->desktop;
    return PL_OK;
}

plResult_t plDrawFlipToDesktop(plDraw_t *d)
{
    if (!d)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("FlipToGDISurface", "%s", ""))
        return f;
    return PL_OK;
}

// Counts only textures created in video memory, with all their mip levels; a null object gives 0.
uint32_t plDrawTextureMemoryUsed(plDraw_t *d)
{
    return d ? d->textureUsed : 0;
}

plResult_t plDrawCreateClipper(plDraw_t *d, plClipper_t **out)
{
    if (!d || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (plResult_t f = plDevTrace("CreateClipper", "%s", ""))
        return f;
    plClipper_t *c = new (std::nothrow) plClipper_t{};
    if (!c)
        return PL_ERR_OUTOFMEMORY;
    c->refs = 1;
    *out = c;
    return PL_OK;
}

// Compares format ids, not the raw descriptions, and turns away an unrecognised format at once so
// that it cannot match an unrecognised entry in the list.
static bool s_formatIn(const plPixelFormat_t *list, uint32_t n, const plPixelFormat_t &pf)
{
    plFormatId_t id = plPixelFormatId(&pf);
    if (id == PL_FMT_UNKNOWN)
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (plPixelFormatId(&list[i]) == id)
            return true;
    return false;
}

// Makes one surface of a chain and appends it to c->members, so creation order is member order.
// Allocation failures leave as std::bad_alloc, which plDrawCreateSurface catches.
static plSurface_t *s_newMember(plChain_t *c, plDraw_t *d, uint32_t caps, uint32_t w, uint32_t h,
                                const plPixelFormat_t &pf, bool storage)
{
    plSurface_t *s = new plSurface_t{};
    s->chain = c;
    s->draw = d;
    s->caps = caps;
    s->width = w;
    s->height = h;
    s->format = pf;
    s->formatId = plPixelFormatId(&pf);
    // Bits are rounded up to whole bytes, so a 15-bit format would take 2.
    s->bytesPerPixel = (pf.bitCount + 7) / 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 2 bytes make 6, stored as 8. The
    // budget sum in plDrawCreateSurface uses the same rounding and must change along with it.
    s->pitch = (int32_t)((w * s->bytesPerPixel + 3) & ~3u);
    if (storage)
        s->pixels.assign((size_t)s->pitch * h, 0);
    s->argbVersion = ~0u;
    s->stamp = plSurfaceNewStamp();
    c->members.push_back(s);
    return s;
}

// Works in two stages: first it settles size, format, chain length and budget without changing the
// display object, then it allocates the chain and records it. When several kind bits are set, the
// first match counts, in the order primary, Z buffer, texture, plain or 3D target.
plResult_t plDrawCreateSurface(plDraw_t *d, const plSurfaceDesc_t *desc, plSurface_t **out)
{
    if (!d || !desc || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = nullptr;
    // Fields not flagged in desc->fields are ignored, so missing caps count as 0 and end in
    // PL_ERR_INVALIDCAPS below.
    uint32_t caps = desc->fields & PL_SD_CAPS ? desc->caps : 0;
    if (plResult_t f = plDevTrace("CreateSurface", "caps=%#x %ux%u mips=%u backs=%u", caps,
                                  desc->fields & PL_SD_WIDTH ? desc->width : 0,
                                  desc->fields & PL_SD_HEIGHT ? desc->height : 0,
                                  desc->fields & PL_SD_MIPMAPCOUNT ? desc->mipMapCount : 0,
                                  desc->fields & PL_SD_BACKBUFFERCOUNT ? desc->backBufferCount : 0))
        return f;
    if (!d->coopFlags)
        return PL_ERR_NOCOOPERATIVELEVEL;
    bool fullScreen = d->coopFlags & PL_COOP_FULLSCREEN;

    uint32_t w, h;
    plPixelFormat_t pf;
    uint32_t backs = 0, levels = 1;
    uint32_t budget = 0;
    if (caps & PL_SCAPS_PRIMARY) {
        if (d->hasPrimary)
            return PL_ERR_PRIMARYEXISTS;
        if (desc->fields & (PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT))
            return PL_ERR_INVALIDPARAMS;   // a primary surface is the display
        w = d->mode.width;
        h = d->mode.height;
        pf = plDrawModeFormat(d->mode.bpp);
        if (!pf.flags)
            return PL_ERR_INVALIDPIXELFORMAT;
        if (caps & PL_SCAPS_FLIP) {
            if (!fullScreen)
                return PL_ERR_NOEXCLUSIVEMODE;
            backs = desc->fields & PL_SD_BACKBUFFERCOUNT ? desc->backBufferCount : 0;
            // A flip chain must also carry the complex flag and have one or two back buffers. A
            // missing count reads as 0 and is refused.
            if (!(caps & PL_SCAPS_COMPLEX) || backs < 1 || backs > 2)
                return PL_ERR_INVALIDPARAMS;
        }
    } else {
        if (!(desc->fields & PL_SD_WIDTH) || !(desc->fields & PL_SD_HEIGHT))
            return PL_ERR_INVALIDPARAMS;
        w = desc->width;
        h = desc->height;
        if (w < 1 || h < 1 || w > 8192 || h > 8192)
            return PL_ERR_INVALIDPARAMS;
        if (caps & PL_SCAPS_ZBUFFER) {
            if (!(desc->fields & PL_SD_PIXELFORMAT) || !s_formatIn(d->driver.zFormats, d->driver.zFormatCount, desc->format))
                return PL_ERR_INVALIDPIXELFORMAT;
            pf = desc->format;
        } else if (caps & PL_SCAPS_TEXTURE) {
            if (!(desc->fields & PL_SD_PIXELFORMAT) ||
                !s_formatIn(d->driver.textureFormats, d->driver.textureFormatCount, desc->format))
                return PL_ERR_INVALIDPIXELFORMAT;
            pf = desc->format;
            if (caps & PL_SCAPS_MIPMAP) {
                uint32_t most = 1;
                // Counts the levels down to 1 x 1 along the longer side: 256 x 64 halves 8 times,
                // so a full chain has 9. That is the default and also the upper limit for the
                // caller's count.
                for (uint32_t m = w > h ? w : h; m > 1; m >>= 1)
                    most++;
                levels = desc->fields & PL_SD_MIPMAPCOUNT ? desc->mipMapCount : most;
                if (!(caps & PL_SCAPS_COMPLEX) || levels < 1 || levels > most)
                    return PL_ERR_INVALIDPARAMS;
            }
        } else if (caps & (PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE)) {
            // Plain and 3D target surfaces may leave the format out and then take that of the
            // current display mode.
            pf = desc->fields & PL_SD_PIXELFORMAT ? desc->format : plDrawModeFormat(d->mode.bpp);
            plFormatId_t id = plPixelFormatId(&pf);
            if (id != PL_FMT_R5G6B5 && id != PL_FMT_X1R5G5B5 && id != PL_FMT_X8R8G8B8 && id != PL_FMT_A8R8G8B8)
                return PL_ERR_INVALIDPIXELFORMAT;
        } else {
            return PL_ERR_INVALIDCAPS;
        }
    }
    // Textures outside video memory keep a budget of 0 and are never refused for lack of it.
    if ((caps & PL_SCAPS_TEXTURE) && (caps & PL_SCAPS_VIDEOMEMORY)) {
        uint32_t bpp = (pf.bitCount + 7) / 8;
        // Sums padded rows times height over the levels, each side halving but never below 1. A 4
        // x 4 texture at 16 bits with 3 levels takes 32 + 8 + 4 = 44 bytes.
        for (uint32_t l = 0, lw = w, lh = h; l < levels; l++, lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1)
            budget += ((lw * bpp + 3) & ~3u) * lh;
        // Tested before anything is allocated; a chain that exactly fills the budget still fits.
        if (d->textureBudget && d->textureUsed + budget > d->textureBudget)
            return PL_ERR_OUTOFVIDEOMEMORY;
    }

    plChain_t *c = nullptr;
    try {
        c = new plChain_t{};
        c->refs = 1;
        c->draw = d;
        if (caps & PL_SCAPS_PRIMARY) {
            // A windowed primary stands for the desktop and has no memory of its own.
            bool storage = fullScreen;
            plSurface_t *front = s_newMember(c, d, caps | (backs ? PL_SCAPS_FRONTBUFFER : 0), w, h, pf, storage);
            front->backBufferCount = backs;
            plSurface_t *prev = front;
            for (uint32_t b = 0; b < backs; b++) {
                // Back buffers inherit only the 3D and video memory flags from the request, and
                // only the first is marked as the back buffer. The next links run front, first,
                // second, and the last is not linked back to the front.
                uint32_t bc = PL_SCAPS_FLIP | PL_SCAPS_COMPLEX | (caps & (PL_SCAPS_3DDEVICE | PL_SCAPS_VIDEOMEMORY)) |
                              (b == 0 ? PL_SCAPS_BACKBUFFER : 0);
                plSurface_t *s = s_newMember(c, d, bc, w, h, pf, true);
                prev->next = s;
                prev = s;
            }
            // Set only after the members are made, so a failed allocation does not block a later
            // attempt with PL_ERR_PRIMARYEXISTS.
            d->hasPrimary = true;
        } else {
            plSurface_t *top = s_newMember(c, d, caps, w, h, pf, true);
            top->mipMapCount = (caps & PL_SCAPS_MIPMAP) ? levels : 0;
            top->textureStage = desc->fields & PL_SD_TEXTURESTAGE ? desc->textureStage : 0;
            plSurface_t *prev = top;
            // The halving must match the budget loop above, so that the amount charged is the size
            // of the levels really made.
            for (uint32_t l = 1, lw = w, lh = h; l < levels; l++) {
                lw = lw > 1 ? lw / 2 : 1;
                lh = lh > 1 ? lh / 2 : 1;
                plSurface_t *s = s_newMember(c, d, (caps & ~PL_SCAPS_COMPLEX) | PL_SCAPS_MIPMAP, lw, lh, pf, true);
                // Each level counts the levels from itself down: in a chain of 4 they hold 4, 3, 2
                // and 1.
                s->mipMapCount = levels - l;
                s->textureStage = top->textureStage;
                prev->next = s;
                prev = s;
            }
        }
    } catch (const std::bad_alloc &) {
        // c is null when the chain itself could not be allocated. The budget and the reference on
        // d are untouched at this point, so neither has to be undone.
        if (c) {
            for (plSurface_t *m : c->members)
                delete m;
            delete c;
        }
        return PL_ERR_OUTOFMEMORY;
    }
    // The chain remembers its own charge beside the display object's running total. One reference
    // on d covers the whole chain, however many members it has.
    c->budgetBytes = budget;
    d->textureUsed += budget;
    plDrawAddRef(d);
    *out = c->members[0];
    return PL_OK;
}

// Each call makes a new interface with its own count, not a shared one, and each holds a reference
// on the display object.
plResult_t plDrawGetDirect3D(plDraw_t *d, plD3D_t **out)
{
    if (!d || !out)
        return PL_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (plResult_t f = plDevTrace("QueryDirect3D", "%s", ""))
        return f;
    if (d->driver.noDirect3D)
        return PL_ERR_UNSUPPORTED;
    plD3D_t *x = new (std::nothrow) plD3D_t{};
    if (!x)
        return PL_ERR_OUTOFMEMORY;
    x->refs = 1;
    x->draw = d;
    plDrawAddRef(d);
    *out = x;
    return PL_OK;
}

void plD3DAddRef(plD3D_t *d3d)
{
    if (d3d)
        d3d->refs++;
}

uint32_t plD3DRelease(plD3D_t *d3d)
{
    if (!d3d)
        return 0;
    if (--d3d->refs > 0)
        return d3d->refs;
    // Gives back the reference taken in plDrawGetDirect3D, which may delete the display object if
    // it was the last.
    plDrawRelease(d3d->draw);
    delete d3d;
    return 0;
}

// The device's name is passed as both description and name, since the profile holds just one text
// for it.
plResult_t plD3DEnumDevices(plD3D_t *d3d, plDeviceCallback_t cb, void *arg)
{
    if (!d3d || !cb)
        return PL_ERR_INVALIDPARAMS;
    const plProfileDriver_t &drv = d3d->draw->driver;
    if (plResult_t f = plDevTrace("EnumDevices", "%u", drv.deviceCount))
        return f;
    for (uint32_t i = 0; i < drv.deviceCount; i++)
        if (!cb(drv.devices[i].name, drv.devices[i].name, &drv.devices[i].desc, arg))
            break;
    return PL_OK;
}

// The result points into the display object's own copy of the driver, so it is valid only while
// that object lives. A null or unknown GUID gives null.
const plProfileDevice_t *plDrawFindDevice(const plDraw_t *d, const plGuid_t *guid)
{
    if (!d || !guid)
        return nullptr;
    for (uint32_t i = 0; i < d->driver.deviceCount; i++)
        if (!memcmp(&d->driver.devices[i].desc.deviceGuid, guid, sizeof *guid))
            return &d->driver.devices[i];
    return nullptr;
}

// The GUID only has to name one of the driver's devices, and null is refused; the formats belong
// to the driver, so every device gets the same list.
plResult_t plD3DEnumZFormats(plD3D_t *d3d, const plGuid_t *deviceGuid, plFormatCallback_t cb, void *arg)
{
    if (!d3d || !cb)
        return PL_ERR_INVALIDPARAMS;
    if (plResult_t f = plDevTrace("EnumZBufferFormats", "%s", ""))
        return f;
    if (!plDrawFindDevice(d3d->draw, deviceGuid))
        return PL_ERR_INVALIDPARAMS;
    const plProfileDriver_t &drv = d3d->draw->driver;
    for (uint32_t i = 0; i < drv.zFormatCount; i++)
        if (!cb(&drv.zFormats[i], arg))
            break;
    return PL_OK;
}
