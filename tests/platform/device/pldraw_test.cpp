// Software device: the machine profile and enumeration, surfaces, locks, blits, flips, loss, the
// texture budget and the test aids.
#include <cstring>
#include <string>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/device/plworkers.h"
#include "platform/window/plwindow.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

// Exercises the software device through its C interface, from the machine profile and enumeration
// to surfaces, blits, flips and drawing. Small helpers gather enumeration results, open a draw
// object in normal mode and build surfaces; the tests release what these return. Pixels are
// checked either by reading a surface back or through a presenter, which keeps the last frame
// shown. The profile and the worker thread count are set without naming a draw object, so tests
// that change them put them back before they end. Injected loss and named call failures drive the
// error paths without real hardware trouble.
struct Enumerated {
    std::vector<std::string> drivers;
    std::vector<std::string> devices;
    std::vector<plDeviceDesc_t> descs;
    std::vector<plDisplayMode_t> modes;
    std::vector<plPixelFormat_t> zFormats;
};

// Walks drivers, then devices, display modes and depth formats, with the one result struct passed
// to the nested callbacks as their untyped argument. The lambdas capture nothing, as plain
// function pointers require, so that argument is their only way to reach the results. Returning 1
// lets an enumeration go on: the mode callback does so and still receives the whole list.
Enumerated enumerateAll()
{
    Enumerated e;
    plDrawEnumerate(
        [](const plGuid_t *guid, const char *desc, const char *, void *arg) -> int {
            Enumerated &e = *(Enumerated *)arg;
            e.drivers.push_back(desc);
            plDraw_t *d = nullptr;
            // A driver that cannot be opened stays in the driver list but adds no devices, modes
            // or depth formats.
            if (plDrawCreate(guid, &d) != PL_OK)
                return 1;
            plD3D_t *d3d = nullptr;
            EXPECT_EQ(plDrawGetDirect3D(d, &d3d), PL_OK);
            plD3DEnumDevices(
                d3d,
                [](const char *, const char *name, const plDeviceDesc_t *dd, void *arg) -> int {
                    ((Enumerated *)arg)->devices.push_back(name);
                    ((Enumerated *)arg)->descs.push_back(*dd);
                    return 1;
                },
                &e);
            plDrawEnumDisplayModes(
                d,
                [](const plDisplayMode_t *m, void *arg) -> int {
                    ((Enumerated *)arg)->modes.push_back(*m);
                    return 1;
                },
                &e);
            // Depth formats are asked for by device, here the one pushed last. The device
            // enumeration must have run first and found something, because back() on an empty
            // vector is undefined.
            plD3DEnumZFormats(
                d3d, &e.descs.back().deviceGuid,
                [](const plPixelFormat_t *pf, void *arg) -> int {
                    ((Enumerated *)arg)->zFormats.push_back(*pf);
                    return 1;
                },
                &e);
            // The Direct3D interface was obtained from the draw object, so it is let go before its
            // parent.
            plD3DRelease(d3d);
            plDrawRelease(d);
            return 1;
        },
        &e);
    return e;
}

// Builds a surface from a few values and returns null when creation fails, since s starts out null
// and a failed create leaves it so. Pass result to learn the error code as well. The caller owns
// the returned reference.
plSurface_t *makeSurface(plDraw_t *d, uint32_t caps, uint32_t w, uint32_t h, plFormatId_t fmt, uint32_t mips = 0,
                         plResult_t *result = nullptr)
{
    plSurfaceDesc_t desc = {};
    // The mip count is flagged as valid only when it is not zero; with 0 the device sees a
    // description that does not mention mip levels.
    desc.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT | (mips ? PL_SD_MIPMAPCOUNT : 0);
    desc.caps = caps;
    desc.width = w;
    desc.height = h;
    desc.format = plPixelFormatOf(fmt);
    desc.mipMapCount = mips;
    plSurface_t *s = nullptr;
    plResult_t r = plDrawCreateSurface(d, &desc, &s);
    if (result)
        *result = r;
    return s;
}

// Opens the default driver without a presenter and without exclusive mode. That is enough for
// surfaces and windowed blits, but display mode changes need the exclusive level set in the flip
// test. The caller releases the result.
plDraw_t *openNormal()
{
    plDraw_t *d = nullptr;
    EXPECT_EQ(plDrawCreate(nullptr, &d), PL_OK);
    EXPECT_EQ(plDrawSetCooperativeLevel(d, nullptr, PL_COOP_NORMAL | PL_COOP_FPUSETUP), PL_OK);
    return d;
}

}  // namespace

TEST(DeviceEnumeration, DefaultMachineOffersOneHardwareClassDevice)
{
    ASSERT_EQ(plDrawLoad(), PL_OK);
    Enumerated e = enumerateAll();
    ASSERT_EQ(e.drivers.size(), 1u);
    ASSERT_EQ(e.devices.size(), 1u);
    const plDeviceDesc_t &d = e.descs[0];
    // Masking first and comparing with the number pins both that the flag is set and which bit it
    // occupies.
    EXPECT_EQ(d.devCaps & PL_DEVCAPS_HWRASTERIZATION, 0x80000u);
    // Equality rather than a bit test: 16 and 32 bits must be offered and no other depth may be.
    EXPECT_EQ(d.renderBitDepth, (uint32_t)(PL_DEPTH_16 | PL_DEPTH_32));
    EXPECT_EQ(d.maxSimultaneousTextures, 2u);
    EXPECT_TRUE(d.triCaps.rasterCaps & PL_PRASTERCAPS_FOGVERTEX);
    EXPECT_TRUE(d.triCaps.shadeCaps & PL_PSHADECAPS_ALPHAGOURAUDBLEND);
    EXPECT_TRUE(d.triCaps.srcBlendCaps & PL_BLENDCAP(PL_BLEND_SRCALPHA));
    EXPECT_TRUE(d.triCaps.destBlendCaps & PL_BLENDCAP(PL_BLEND_INVSRCALPHA));
    EXPECT_FALSE(d.triCaps.textureFilterCaps & PL_PTFILTERCAPS_MIPLINEAR);

    // Modes become strings such as 640x480x16, so one comparison covers count, order and values,
    // and a failure prints readable names.
    std::vector<std::string> modes;
    for (auto &m : e.modes)
        modes.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bpp));
    EXPECT_EQ(modes, (std::vector<std::string>{"640x480x16", "640x480x32", "800x600x16", "800x600x32", "1024x768x16",
                                               "1024x768x32", "1280x1024x16", "1280x1024x32"}));
    ASSERT_EQ(e.zFormats.size(), 3u);
    EXPECT_EQ(plPixelFormatId(&e.zFormats[0]), PL_FMT_Z16);
    EXPECT_EQ(e.zFormats[1].bitCount, 32u);
    EXPECT_EQ(e.zFormats[1].stencilBits, 8u);
    EXPECT_EQ(plPixelFormatId(&e.zFormats[2]), PL_FMT_Z32);

    plDraw_t *draw = openNormal();
    plDrawCaps_t hw;
    ASSERT_EQ(plDrawGetCaps(draw, &hw, nullptr), PL_OK);
    EXPECT_TRUE(hw.caps2 & PL_DDCAPS2_CANRENDERWINDOWED);
    plAdapterId_t id;
    ASSERT_EQ(plDrawGetAdapterId(draw, &id), PL_OK);
    EXPECT_EQ(id.vendorId, 0u);
    EXPECT_EQ(id.deviceId, 0u);
    plDrawRelease(draw);
}

// Swaps in another machine description and checks that enumeration, adapter identity and desktop
// mode follow it. The same struct is then altered to imitate a machine without the library.
TEST(DeviceEnumeration, ProfilesAreInjectable)
{
    plDrawProfile_t p;
    plDrawProfileSoftware(&p);
    plDrawProfileSetDesktop(&p, 1600, 900, 32);
    p.drivers[0].adapter.vendorId = 0x12D2;
    p.drivers[0].adapter.deviceId = 0x0018;
    plDrawSetProfile(&p);
    Enumerated e = enumerateAll();
    ASSERT_EQ(e.descs.size(), 1u);
    EXPECT_EQ(e.descs[0].devCaps & PL_DEVCAPS_HWRASTERIZATION, 0u);
    // Two more than the eight modes of the default machine, with the 1600 wide desktop size at the
    // end of the list.
    EXPECT_EQ(e.modes.size(), 10u);
    EXPECT_EQ(e.modes.back().width, 1600u);
    plDraw_t *d = openNormal();
    plAdapterId_t id;
    ASSERT_EQ(plDrawGetAdapterId(d, &id), PL_OK);
    EXPECT_EQ(id.vendorId, 0x12D2u);
    plDisplayMode_t mode;
    plDrawGetDisplayMode(d, &mode);
    EXPECT_EQ(mode.width, 1600u);
    plDrawRelease(d);

    // The changed field takes effect through a second plDrawSetProfile. Loading must then fail,
    // and passing null afterwards brings back a profile that loads, so later tests do not inherit
    // the missing library.
    p.libraryMissing = 1;
    plDrawSetProfile(&p);
    EXPECT_EQ(plDrawLoad(), PL_ERR_NOLIBRARY);
    plDrawSetProfile(nullptr);
    EXPECT_EQ(plDrawLoad(), PL_OK);
}

TEST(DeviceSurfaces, PixelFormatsPackAndWiden)
{
    plPixelFormat_t f565 = plPixelFormatOf(PL_FMT_R5G6B5), f1555 = plPixelFormatOf(PL_FMT_A1R5G5B5);
    plPixelFormat_t f4444 = plPixelFormatOf(PL_FMT_A4R4G4B4), f332 = plPixelFormatOf(PL_FMT_A8R3G3B2);
    plPixelFormat_t fx888 = plPixelFormatOf(PL_FMT_X8R8G8B8);
    // Packing keeps the top bits of a channel and unpacking spreads them over eight bits again.
    // For 0x8844CC11 in 4444 the nibbles 8, 4, C and 1 give 0x84C1, and doubling them restores the
    // input. In 332 the red 0xE0 becomes 7, which widens to 0xFF, so the round trip need not
    // return the original colour.
    struct {
        const plPixelFormat_t *pf;
        uint32_t argb, packed, unpacked;
    } cases[] = {
        {&f565, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},      // no alpha: unpacks opaque
        {&f565, 0x00FF0000, 0xF800, 0xFFFF0000},
        {&f1555, 0x80FF0000, 0xFC00, 0xFFFF0000},     // one alpha bit widens to 255
        {&f1555, 0x7F0000FF, 0x001F, 0x000000FF},
        {&f4444, 0x8844CC11, 0x84C1, 0x8844CC11},
        {&f332, 0x80E0E0C0, 0x80FF, 0x80FFFFFF},
        {&fx888, 0x80123456, 0x123456, 0xFF123456},
    };
    for (auto &c : cases) {
        // Both directions start from table values instead of feeding one result into the other, so
        // errors that cancel out in a round trip still show.
        EXPECT_EQ(plPixelPackArgb(c.pf, c.argb), c.packed) << std::hex << c.argb;
        EXPECT_EQ(plPixelUnpackArgb(c.pf, c.packed), c.unpacked) << std::hex << c.argb;
    }
    EXPECT_EQ(plPixelFormatId(&f565), PL_FMT_R5G6B5);
    EXPECT_STREQ(plResultName(PL_ERR_OUTOFVIDEOMEMORY), "PL_ERR_OUTOFVIDEOMEMORY");
    EXPECT_STREQ(plResultName(9999), "UNKNOWN");
}

// Locks the four levels of a 64 x 16 texture in turn and checks size, pitch and lock state. It
// then walks the chain by attachment and tries two descriptions that must be refused.
TEST(DeviceSurfaces, LockGivesPitchAndMipLevelsHalve)
{
    plDraw_t *d = openNormal();
    plSurface_t *t = makeSurface(d, PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY | PL_SCAPS_MIPMAP | PL_SCAPS_COMPLEX, 64,
                                 16, PL_FMT_R5G6B5, 4);
    ASSERT_NE(t, nullptr);
    const uint32_t sizes[][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}};
    for (uint32_t l = 0; l < 4; l++) {
        plSurface_t *s = plSurfaceGetLevel(t, l);
        ASSERT_NE(s, nullptr);
        plSurfaceDesc_t desc;
        ASSERT_EQ(plSurfaceLock(s, &desc), PL_OK);
        EXPECT_EQ(desc.width, sizes[l][0]);
        EXPECT_EQ(desc.height, sizes[l][1]);
        // A 565 pixel takes two bytes, so the 8 pixel level needs at least 16 bytes a row. The
        // pitch may be larger but stays a multiple of four, and callers must step rows by it
        // rather than by the width.
        EXPECT_GE(desc.pitch, (int32_t)(sizes[l][0] * 2));
        EXPECT_EQ(desc.pitch % 4, 0);
        plSurfaceDesc_t again;
        // A surface takes one lock at a time; the second attempt fails and leaves the first in
        // force, as the later unlock succeeds.
        EXPECT_EQ(plSurfaceLock(s, &again), PL_ERR_SURFACEBUSY);
        memset(desc.pixels, 0xFF, desc.pitch * desc.height);
        EXPECT_EQ(plSurfaceUnlock(s), PL_OK);
        // The last pixel proves the fill reached the end of the level. The stored 0xFFFF reads
        // back as opaque white because 565 has no alpha.
        EXPECT_EQ(plSurfaceReadPixel(s, sizes[l][0] - 1, sizes[l][1] - 1), 0xFFFFFFFFu);
    }
    // Levels count from 0, so 4 is the first index past the chain and gives null rather than the
    // last level.
    EXPECT_EQ(plSurfaceGetLevel(t, 4), nullptr);
    EXPECT_EQ(plSurfaceUnlock(t), PL_ERR_NOTLOCKED);
    // Walking the chain by attachment gives the same levels, with a reference each.
    plSurface_t *l1 = nullptr;
    ASSERT_EQ(plSurfaceGetAttached(t, PL_SCAPS_TEXTURE | PL_SCAPS_MIPMAP, &l1), PL_OK);
    EXPECT_EQ(l1, plSurfaceGetLevel(t, 1));
    // The return value is the count that remains. One is left, held by the chain, which also shows
    // that the plSurfaceGetLevel calls above took no references of their own.
    EXPECT_EQ(plSurfaceRelease(l1), 1u);

    plResult_t r;
    // A depth format is refused for a texture, with an error distinct from the one for a bad mip
    // count.
    EXPECT_EQ(makeSurface(d, PL_SCAPS_TEXTURE, 16, 16, PL_FMT_Z16, 0, &r), nullptr);
    EXPECT_EQ(r, PL_ERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(makeSurface(d, PL_SCAPS_TEXTURE | PL_SCAPS_MIPMAP | PL_SCAPS_COMPLEX, 4, 4, PL_FMT_R5G6B5, 4, &r), nullptr);
    EXPECT_EQ(r, PL_ERR_INVALIDPARAMS);   // 4 x 4 has three levels
    plSurfaceRelease(t);
    plDrawRelease(d);
}

// Shrinks the texture budget until exactly two textures fit, then follows the used total through a
// refusal, a release and a new allocation.
TEST(DeviceSurfaces, BudgetMakesTheThirdDeviceCopyFail)
{
    plDrawProfile_t p;
    plDrawProfileDefault(&p);
    // 2 textures x 64 x 64 pixels x 2 bytes is 16384 bytes, 8192 for one texture. A third would
    // need 24576.
    p.textureMemoryBytes = 2 * 64 * 64 * 2;   // two 64 x 64 16-bit textures
    plDrawSetProfile(&p);
    plDraw_t *d = openNormal();
    uint32_t caps = PL_SCAPS_TEXTURE | PL_SCAPS_VIDEOMEMORY | PL_SCAPS_ALLOCONLOAD;
    plResult_t r;
    plSurface_t *a = makeSurface(d, caps, 64, 64, PL_FMT_R5G6B5, 0, &r);
    plSurface_t *b = makeSurface(d, caps, 64, 64, PL_FMT_R5G6B5, 0, &r);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(makeSurface(d, caps, 64, 64, PL_FMT_R5G6B5, 0, &r), nullptr);
    EXPECT_EQ(r, PL_ERR_OUTOFVIDEOMEMORY);
    // System-memory textures do not count.
    plSurface_t *sys = makeSurface(d, PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY, 64, 64, PL_FMT_R5G6B5);
    EXPECT_NE(sys, nullptr);
    // Releasing one device copy makes room again.
    plSurfaceRelease(a);
    plSurface_t *c = makeSurface(d, caps, 64, 64, PL_FMT_R5G6B5, 0, &r);
    EXPECT_EQ(r, PL_OK);
    // b and c fill the budget exactly at 16384 bytes. Had the refused surface or the system-memory
    // one been charged, the total would be higher.
    EXPECT_EQ(plDrawTextureMemoryUsed(d), p.textureMemoryBytes);
    plSurfaceRelease(b);
    plSurfaceRelease(c);
    plSurfaceRelease(sys);
    EXPECT_EQ(plDrawTextureMemoryUsed(d), 0u);
    plDrawRelease(d);
    // The small budget would otherwise remain in force for tests that run later, as the profile
    // outlives the draw object.
    plDrawSetProfile(nullptr);
}

// Marks one surface as lost and checks that locking it and blitting from it fail until it is
// restored.
TEST(DeviceSurfaces, InjectedLossIsReportedUntilRestored)
{
    plDraw_t *d = openNormal();
    plSurface_t *s = makeSurface(d, PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE, 8, 8, PL_FMT_X8R8G8B8);
    plSurface_t *other = makeSurface(d, PL_SCAPS_OFFSCREENPLAIN, 8, 8, PL_FMT_X8R8G8B8);
    EXPECT_EQ(plSurfaceIsLost(s), PL_OK);
    plSurfaceInjectLoss(s);
    EXPECT_EQ(plSurfaceIsLost(s), PL_ERR_SURFACELOST);
    plSurfaceDesc_t desc;
    EXPECT_EQ(plSurfaceLock(s, &desc), PL_ERR_SURFACELOST);
    EXPECT_EQ(plSurfaceBlt(other, nullptr, s, nullptr), PL_ERR_SURFACELOST);
    // Loss belongs to the surface it was injected into: a failed blit from a lost source does not
    // make the destination lost.
    EXPECT_EQ(plSurfaceIsLost(other), PL_OK);
    EXPECT_EQ(plSurfaceRestore(s), PL_OK);
    EXPECT_EQ(plSurfaceIsLost(s), PL_OK);
    EXPECT_EQ(plSurfaceLock(s, &desc), PL_OK);
    plSurfaceUnlock(s);
    plSurfaceRelease(s);
    plSurfaceRelease(other);
    plDrawRelease(d);
}

// Gives the primary a presenter through a clipper and blits in screen coordinates. The client area
// starts at (100, 50) and measures 8 x 6, so the presenter's frame is indexed by screen position
// minus that origin.
TEST(DeviceSurfaces, BlitIntoTheClientRectangleOfAWindowedPrimary)
{
    plDraw_t *d = openNormal();
    plPresenter_t *p = plPresenterCreateHeadless(100, 50, 8, 6);
    plSurfaceDesc_t desc = {};
    desc.fields = PL_SD_CAPS;
    desc.caps = PL_SCAPS_PRIMARY;
    plSurface_t *primary = nullptr;
    ASSERT_EQ(plDrawCreateSurface(d, &desc, &primary), PL_OK);
    plSurface_t *second = nullptr;
    // A draw object has one primary at a time; asking again while the first lives is an error and
    // yields no shared reference.
    EXPECT_EQ(plDrawCreateSurface(d, &desc, &second), PL_ERR_PRIMARYEXISTS);
    plClipper_t *clip = nullptr;
    ASSERT_EQ(plDrawCreateClipper(d, &clip), PL_OK);
    plClipperSetPresenter(clip, p);
    plSurfaceSetClipper(primary, clip);
    plClipperRelease(clip);   // the primary keeps it

    // A 4 x 3 back buffer with a distinct colour per pixel, stretched to the 8 x 6 client area.
    plSurface_t *back = makeSurface(d, PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE, 4, 3, PL_FMT_R5G6B5);
    plSurfaceDesc_t ld;
    ASSERT_EQ(plSurfaceLock(back, &ld), PL_OK);
    // Red encodes x and green encodes y. The largest values, 24 in five bits and 32 in six, do not
    // spill into a neighbouring field, so the twelve colours stay distinct. Rows are stepped in
    // bytes by the pitch before the cast to 16-bit pixels.
    for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 4; x++)
            ((uint16_t *)((uint8_t *)ld.pixels + y * ld.pitch))[x] = (uint16_t)(((x * 8) << 11) | ((y * 16) << 5));
    plSurfaceUnlock(back);
    plRect_t screen = {100, 50, 108, 56};
    ASSERT_EQ(plSurfaceBlt(primary, &screen, back, nullptr), PL_OK);
    uint32_t w = 0, h = 0;
    const uint32_t *frame = plPresenterLastFrame(p, &w, &h);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 6u);
    for (uint32_t y = 0; y < 6; y++)
        for (uint32_t x = 0; x < 8; x++)
            EXPECT_EQ(frame[y * 8 + x], plSurfaceReadPixel(back, x / 2, y / 2)) << x << "," << y;

    // A rectangle partly outside the client area is clipped to it.
    plRect_t shifted = {104, 53, 112, 59};
    // The rectangle keeps its 8 x 6 size, so the scale is still two. It starts 4 columns and 3
    // rows into the client area, hence source pixel (0, 0) lands at frame[3 * 8 + 4] and whatever
    // passes column 7 or row 5 is cut off.
    ASSERT_EQ(plSurfaceBlt(primary, &shifted, back, nullptr), PL_OK);
    frame = plPresenterLastFrame(p, &w, &h);
    EXPECT_EQ(frame[3 * 8 + 4], plSurfaceReadPixel(back, 0, 0));
    EXPECT_EQ(frame[0], plSurfaceReadPixel(back, 0, 0));   // left from the first blit
    EXPECT_EQ(plPresenterFrameCount(p), 2u);

    plSurfaceRelease(back);
    plSurfaceRelease(primary);
    plDrawRelease(d);
    // The presenter goes last, after the primary whose clipper was pointed at it.
    plPresenterDestroy(p);
}

// The present test only needs a window with an image, so its messages go straight to the default
// handling.
intptr_t windowProc(plWindow_t w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plDefWindowProc(w, m, wp, lp);
}

// For each case, fills a back buffer with a pattern, presents it with one and with four threads,
// and compares the 70 x 50 window pixels with values computed here from the source surface.
TEST(DeviceSurfaces, PresentsLandInTheWindowImageAsBeforeAtEveryThreadCount)
{
    // Unscaled 32-bit back buffers go straight into the window's image in one pass; scaled or
    // 16-bit ones through the sampled copy. Every case, with the device on one thread or several,
    // must show exactly what the presenter used to show: the source pixel, through the gamma ramp.
    ASSERT_TRUE(plWindowInit(PL_WINDOW_DOUBLE));
    plWindow_t win = plWindowCreate("present", 70, 50, windowProc);
    ASSERT_NE(win, 0u);
    plDraw_t *d = openNormal();
    plPresenter_t *p = plPresenterCreateForWindow(win);
    plPresenterSetClientOrigin(p, 100, 50);
    plSurfaceDesc_t desc = {};
    desc.fields = PL_SD_CAPS;
    desc.caps = PL_SCAPS_PRIMARY;
    plSurface_t *primary = nullptr;
    ASSERT_EQ(plDrawCreateSurface(d, &desc, &primary), PL_OK);
    plClipper_t *clip = nullptr;
    ASSERT_EQ(plDrawCreateClipper(d, &clip), PL_OK);
    plClipperSetPresenter(clip, p);
    plSurfaceSetClipper(primary, clip);
    plClipperRelease(clip);
    plGammaRamp_t ramp;
    // The three channels get different curves so that a swapped channel shows. Entry 200 yields 55
    // for red, 100 for green and 156 for blue in the high byte. Green's low byte is filled with
    // ones, which must not affect the result, as only the high byte counts.
    for (int i = 0; i < 256; i++) {
        ramp.red[i] = (uint16_t)((255 - i) << 8);
        ramp.green[i] = (uint16_t)((i / 2) << 8 | 0xFF);
        ramp.blue[i] = (uint16_t)(i * i / 255 << 8);
    }

    struct Case {
        plFormatId_t format;
        uint32_t w, h;         // back buffer
        plRect_t screen;       // where it goes: the client area starts at (100, 50), 70 x 50
        bool gamma;
    } cases[] = {
        // Without a ramp first: once set, a primary's ramp stays.
        {PL_FMT_X8R8G8B8, 70, 50, {100, 50, 170, 100}, false},   // the whole client area
        {PL_FMT_X8R8G8B8, 41, 37, {90, 40, 131, 77}, false},     // clipped left and above
        {PL_FMT_X8R8G8B8, 70, 50, {100, 50, 170, 100}, true},
        {PL_FMT_A8R8G8B8, 41, 37, {120, 70, 161, 107}, true},    // clipped right and below
        {PL_FMT_X8R8G8B8, 35, 25, {100, 50, 170, 100}, true},    // stretched: sampled
        {PL_FMT_R5G6B5, 70, 50, {100, 50, 170, 100}, true},      // 16-bit: widened first
    };
    for (const Case &c : cases) {
        plSurface_t *back = makeSurface(d, PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE, c.w, c.h, c.format);
        plSurfaceDesc_t ld;
        ASSERT_EQ(plSurfaceLock(back, &ld), PL_OK);
        for (uint32_t y = 0; y < c.h; y++)
            for (uint32_t x = 0; x < c.w; x++) {
                // Neighbouring pixels differ in colour, and odd columns also flip bits in the top
                // byte, which must not reach the window. Pixel (1, 0) is 0x5A254A6F; a 16-bit
                // buffer stores its low half, 0x4A6F.
                uint32_t v = (x * 37 + y * 11) * 0x010203u ^ (y * 0x51u << 16) ^ 0x5A000000u * (x & 1);
                uint8_t *row = (uint8_t *)ld.pixels + y * ld.pitch;
                if (c.format == PL_FMT_R5G6B5)
                    ((uint16_t *)row)[x] = (uint16_t)v;
                else
                    ((uint32_t *)row)[x] = v;
            }
        plSurfaceUnlock(back);
        if (c.gamma) {
            ASSERT_EQ(plSurfaceSetGammaRamp(primary, &ramp), PL_OK);
        }
        const plGammaRamp_t &g = ramp;
        // The pixels must not depend on how the work is divided, so the expected values are the
        // same for both thread counts.
        for (uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.w << " x " << c.h << ", gamma "
                                            << c.gamma << ", " << threads << " threads");
            plWorkersSetThreads(threads);
            // Black first, so that pixels the present leaves alone are known.
            std::vector<uint32_t> black(70 * 50, 0);
            ASSERT_TRUE(plWindowPresent(win, black.data(), 70, 50, 70 * 4, 0, 0));
            ASSERT_EQ(plSurfaceBlt(primary, &c.screen, back, nullptr), PL_OK);
            uint32_t sw = c.screen.right - c.screen.left, sh = c.screen.bottom - c.screen.top;
            int differ = 0;
            for (int y = 0; y < 50; y++)
                for (int x = 0; x < 70; x++) {
                    // Turns a window pixel into an offset inside the target rectangle. With the
                    // rectangle at (90, 40), window pixel (0, 0) is offset (10, 10); with it at
                    // (120, 70) the offset is (-20, -20), so the pixel must stay black.
                    int dx = x + 100 - c.screen.left, dy = y + 50 - c.screen.top;
                    uint32_t want = 0;
                    if (dx >= 0 && dy >= 0 && dx < (int)sw && dy < (int)sh) {
                        // Nearest sampling, rounded down: in the stretched case offset 69 becomes
                        // 69 * 35 / 70 = 34, the last source column. The range check has to come
                        // first, because multiplying by the unsigned width would turn a negative
                        // offset into a huge number.
                        uint32_t src = plSurfaceReadPixel(back, dx * c.w / sw, dy * c.h / sh);
                        want = c.gamma ? (uint32_t)(g.red[src >> 16 & 0xFF] >> 8) << 16 |
                                             (uint32_t)(g.green[src >> 8 & 0xFF] >> 8) << 8 | g.blue[src & 0xFF] >> 8
                                       : src & 0xFFFFFF;
                    }
                    uint32_t got = 0xDEAD;
                    ASSERT_TRUE(plWindowReadPixel(win, x, y, &got));
                    // Mismatches are counted and checked once, so a broken path gives one failure
                    // with its trace rather than up to 3500.
                    differ += got != want;
                }
            EXPECT_EQ(differ, 0);
            // The presenter's kept frame is the window's image, alpha 255.
            uint32_t fw = 0, fh = 0;
            const uint32_t *frame = plPresenterLastFrame(p, &fw, &fh);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(fw, 70u);
            EXPECT_EQ(fh, 50u);
            uint32_t px = 0;
            plWindowReadPixel(win, 69, 49, &px);
            EXPECT_EQ(frame[70 * 50 - 1], px | 0xFF000000u);
        }
        plSurfaceRelease(back);
    }
    // The thread count is not tied to this draw object, so it is set back to one for the tests
    // that follow.
    plWorkersSetThreads(1);
    plSurfaceRelease(primary);
    plDrawRelease(d);
    plPresenterDestroy(p);
    plWindowDestroy(win);
    plWindowShutdown();
}

// Runs full-screen chains with one, two and three back buffers on one shared presenter. Setting a
// display mode requires exclusive mode first, and the primary then takes its size and format from
// that mode.
TEST(DeviceSurfaces, FullScreenFlipChainsShowTheBackBuffer)
{
    plPresenter_t *p = plPresenterCreateHeadless(0, 0, 1280, 1024);
    for (uint32_t backs : {1u, 2u, 3u}) {
        plDraw_t *d = nullptr;
        ASSERT_EQ(plDrawCreate(nullptr, &d), PL_OK);
        EXPECT_EQ(plDrawSetDisplayMode(d, 640, 480, 16), PL_ERR_NOEXCLUSIVEMODE);
        ASSERT_EQ(plDrawSetCooperativeLevel(d, p, PL_COOP_FULLSCREEN | PL_COOP_EXCLUSIVE | PL_COOP_ALLOWREBOOT), PL_OK);
        // 320 x 240 is not among the enumerated modes, so it is refused even with exclusive
        // access.
        EXPECT_EQ(plDrawSetDisplayMode(d, 320, 240, 16), PL_ERR_INVALIDMODE);
        ASSERT_EQ(plDrawSetDisplayMode(d, 640, 480, 16), PL_OK);
        plSurfaceDesc_t desc = {};
        desc.fields = PL_SD_CAPS | PL_SD_BACKBUFFERCOUNT;
        desc.caps = PL_SCAPS_PRIMARY | PL_SCAPS_FLIP | PL_SCAPS_COMPLEX | PL_SCAPS_3DDEVICE | PL_SCAPS_VIDEOMEMORY;
        desc.backBufferCount = backs;
        plSurface_t *front = nullptr;
        plResult_t r = plDrawCreateSurface(d, &desc, &front);
        // Two back buffers are the most a chain accepts. After the refusal there is no surface to
        // release, only the draw object.
        if (backs == 3) {
            EXPECT_EQ(r, PL_ERR_INVALIDPARAMS);
            plDrawRelease(d);
            continue;
        }
        ASSERT_EQ(r, PL_OK);
        plSurface_t *back = nullptr;
        ASSERT_EQ(plSurfaceGetAttached(front, PL_SCAPS_BACKBUFFER, &back), PL_OK);
        plSurfaceDesc_t bd;
        plSurfaceGetDesc(back, &bd);
        EXPECT_EQ(bd.width, 640u);
        EXPECT_EQ(plPixelFormatId(&bd.format), PL_FMT_R5G6B5);

        // Each frame drawn into the back buffer is the one shown after the flip.
        for (uint16_t colour : {(uint16_t)0xF800, (uint16_t)0x07E0, (uint16_t)0x001F}) {
            plSurfaceDesc_t ld;
            ASSERT_EQ(plSurfaceLock(back, &ld), PL_OK);
            for (uint32_t y = 0; y < 480; y++)
                for (uint32_t x = 0; x < 640; x++)
                    ((uint16_t *)((uint8_t *)ld.pixels + y * ld.pitch))[x] = colour;
            plSurfaceUnlock(back);
            ASSERT_EQ(plSurfaceFlip(front), PL_OK);
            uint32_t w, h;
            const uint32_t *frame = plPresenterLastFrame(p, &w, &h);
            EXPECT_EQ(w, 640u);
            // The last pixel of the frame is compared, which a partly copied frame would leave
            // wrong. The presenter was made 1280 x 1024, but the frame has the width of the
            // display mode.
            EXPECT_EQ(frame[w * h - 1], plPixelUnpackArgb(&bd.format, colour));
        }
        plSurfaceInjectLoss(front);
        EXPECT_EQ(plSurfaceFlip(front), PL_ERR_SURFACELOST);
        EXPECT_EQ(plSurfaceIsLost(back), PL_ERR_SURFACELOST);   // one chain
        // Release order does not matter: the chain lives while any member is referenced.
        plSurfaceRelease(front);
        // The front reference is already gone, so the chain is restored through the back buffer.
        // Releasing that then returns 0, and the draw object also reaches 0, which shows that no
        // reference was left behind.
        plSurfaceRestore(back);
        EXPECT_EQ(plSurfaceRelease(back), 0u);
        EXPECT_EQ(plDrawRelease(d), 0u);
    }
    plPresenterDestroy(p);
}

// Uses the call recorder together with fault injection. A fault names a call, the result to return
// and how often: 1 fails just the next such call, -1 goes on failing until the faults are cleared.
TEST(DeviceTestAids, RecorderKeepsCallsAndFaultsFailNamedCalls)
{
    plDraw_t *d = openNormal();
    plDevRecordStart();
    plDevFailCall("CreateSurface", PL_ERR_OUTOFVIDEOMEMORY, 1);
    plResult_t r;
    EXPECT_EQ(makeSurface(d, PL_SCAPS_OFFSCREENPLAIN, 4, 4, PL_FMT_X8R8G8B8, 0, &r), nullptr);
    EXPECT_EQ(r, PL_ERR_OUTOFVIDEOMEMORY);
    plSurface_t *s = makeSurface(d, PL_SCAPS_OFFSCREENPLAIN, 4, 4, PL_FMT_X8R8G8B8, 0, &r);
    EXPECT_EQ(r, PL_OK);
    plDevFailCall("Blt", PL_ERR_WASSTILLDRAWING, -1);
    EXPECT_EQ(plSurfaceBlt(s, nullptr, s, nullptr), PL_ERR_WASSTILLDRAWING);
    EXPECT_EQ(plSurfaceBlt(s, nullptr, s, nullptr), PL_ERR_WASSTILLDRAWING);
    plDevFailClear();
    EXPECT_EQ(plSurfaceBlt(s, nullptr, s, nullptr), PL_OK);
    plDevRecordStop();
    std::vector<std::string> calls = plDevRecordTake();
    // Two creates and three blits: calls that failed by injection are recorded too. Recording
    // stops before the releases, so they do not appear, and calls[2] is the first blit.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "CreateSurface caps=0x20 4x4 mips=0 backs=0");
    // rfind with position 0 can only match at the start, so this asks whether the entry begins
    // with the call name.
    EXPECT_EQ(calls[2].rfind("Blt ", 0), 0u);
    plSurfaceRelease(s);
    plDrawRelease(d);
}

// Loads a two-level system-memory texture into a video-memory copy, draws from the copy, and
// checks that later edits of the source stay unseen until it is loaded again.
TEST(DeviceSurfaces, LoadMakesAConvertedDeviceCopy)
{
    DevRig rig(8, 8);
    plSurface_t *sys = rig.texture(
        4, 4, 2, [](int x, int y, int l) { return l ? 0xFF0000FFu : (x == y ? 0xFFFF0000u : 0xFF00FF00u); },
        PL_FMT_A1R5G5B5);
    plSurfaceDesc_t desc;
    plSurfaceGetDesc(sys, &desc);
    // Only the caps are replaced; size, format and mip count stay as read from the source.
    // plDeviceLoad refuses a source of another shape, as the 8 x 8 texture further down shows.
    desc.caps = PL_SCAPS_TEXTURE | PL_SCAPS_VIDEOMEMORY | PL_SCAPS_ALLOCONLOAD | PL_SCAPS_MIPMAP | PL_SCAPS_COMPLEX;
    plSurface_t *copy = nullptr;
    ASSERT_EQ(plDrawCreateSurface(rig.draw, &desc, &copy), PL_OK);
    ASSERT_EQ(plDeviceLoad(rig.dev, copy, sys), PL_OK);
    EXPECT_EQ(plSurfaceReadPixel(copy, 1, 1), 0xFFFF0000u);
    // Level 1 is solid blue while level 0 is red and green, so this proves that the load copied
    // the smaller level as well.
    EXPECT_EQ(plSurfaceReadPixel(plSurfaceGetLevel(copy, 1), 0, 0), 0xFF0000FFu);

    // The device draws from the copy; changing the source shows only after the next load.
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    ASSERT_EQ(plDeviceSetTexture(rig.dev, 0, copy), PL_OK);
    // The quad covers 4 x 4 pixels with a 4 x 4 texture, one texel to a pixel. Pixel (2, 2)
    // therefore shows the red diagonal and (3, 2) the green beside it.
    std::vector<plTLVertex_t> q = {tlv(0, 0, 0.5f, ~0u, 0, 0), tlv(4, 0, 0.5f, ~0u, 1, 0), tlv(4, 4, 0.5f, ~0u, 1, 1),
                                   tlv(0, 4, 0.5f, ~0u, 0, 1)};
    ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
    EXPECT_EQ(rig.pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(rig.pixel(3, 2), 0xFF00FF00u);
    plSurfaceDesc_t ld;
    ASSERT_EQ(plSurfaceLock(sys, &ld), PL_OK);
    // Clears level 0 only, since the lock covers a single level. The quad is drawn at texture
    // size, so that is the level the following pixel checks look at.
    memset(ld.pixels, 0, ld.pitch * ld.height);
    plSurfaceUnlock(sys);
    ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
    EXPECT_EQ(rig.pixel(3, 2), 0xFF00FF00u);
    ASSERT_EQ(plDeviceLoad(rig.dev, copy, sys), PL_OK);
    ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
    EXPECT_EQ(rig.pixel(3, 2), 0xFF000000u);   // black (the target keeps no alpha)

    plSurfaceInjectLoss(copy);
    EXPECT_EQ(plDeviceLoad(rig.dev, copy, sys), PL_ERR_SURFACELOST);
    plSurfaceRestore(copy);
    plSurface_t *other = rig.texture(8, 8, 1, [](int, int, int) { return 0u; });
    EXPECT_EQ(plDeviceLoad(rig.dev, copy, other), PL_ERR_INVALIDPARAMS);
    // The copy is unbound from the stage before its reference is dropped.
    plDeviceSetTexture(rig.dev, 0, nullptr);
    plSurfaceRelease(other);
    plSurfaceRelease(copy);
    plSurfaceRelease(sys);
}
