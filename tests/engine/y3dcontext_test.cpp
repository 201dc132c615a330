// Rendering context: window-sized back buffers, the Z-buffer choices and the engine error file,
// full-screen fallbacks, per-card workarounds, the projection remap and textures that outlive a
// context close.
#include <cmath>
#include <cstdio>

#include "engine/y3ddraw.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Each case builds a rendering context on a headless presenter and reads the result back from the
// global Y3D_Context, the device or the presented pixels. The engine has to be started before a
// context can be created, so a case calls start(), makes its presenter and creates the context, or
// uses the fixture's open() instead. Driver failures are injected by call name with plDevFailCall
// just before the creation they should break. A case may create again over an open or failed
// context, so creation also has to cope with what the previous attempt left.
class ContextTest : public EngineTest {};

TEST_F(ContextTest, WindowedBackBufferTakesTheClientArea)
{
    start();
    window = plPresenterCreateHeadless(30, 40, 800, 573);
    // The request says 640 by 480 while the client area is 800 by 573, so the sizes checked below
    // can only have come from the window.
    ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 32, 0, 0, 0), Y3D_OK);
    int w = 0, h = 0;
    Y3D_GetContextSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 573);
    plSurfaceDesc_t d = {};
    plSurfaceGetDesc(Y3D_Context.backBuffer, &d);
    EXPECT_EQ(d.width, 800u);
    EXPECT_EQ(d.height, 573u);
    plViewport_t vp = {};
    plDeviceGetViewport(Y3D_Context.device, &vp);
    EXPECT_EQ(vp.width, 800u);
    EXPECT_EQ(vp.height, 573u);
    EXPECT_EQ(Y3D_Context.clientX, 30);
    EXPECT_EQ(Y3D_Context.clientY, 40);
    EXPECT_EQ(Y3D_Context.windowed, 1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ZENABLE), 1u);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ZWRITEENABLE), 1u);

    Y3D_CloseContext();
    Y3D_GetContextSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(Y3D_Context.currentDevice, nullptr);
}

TEST_F(ContextTest, RefusalsBeforeAndOutsideTheDeviceList)
{
    window = plPresenterCreateHeadless(0, 0, 64, 48);
    // The presenter already exists here, so the engine not being started is the one reason left
    // for the refusal.
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3DERR_NOTINITIALIZED);
    start();
    EXPECT_EQ(Y3D_CreateContext(window, 1, 64, 48, 32, 0, 0, 0), Y3DERR_INVALIDDEVICE);
    EXPECT_EQ(Y3D_CreateContext(window, -1, 64, 48, 32, 0, 0, 0), Y3DERR_INVALIDDEVICE);
    EXPECT_EQ(Y3D_CreateContext(nullptr, 0, 64, 48, 32, 0, 0, 0), Y3DERR_DDCREATEFAILED);
    // Each injected failure is spent by one call, so the two attempts stop at different steps of
    // creation and return different codes.
    plDevFailCall("SetCooperativeLevel", PL_ERR_GENERIC, 1);
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3DERR_EXCLUSIVEMODE);
    plDevFailCall("CreateDevice", PL_ERR_GENERIC, 1);
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3DERR_CREATEDEVICE);
    // A failed creation must leave no half-built state behind; the successful attempt at the end
    // depends on that.
    EXPECT_EQ(Y3D_Context.currentDevice, nullptr);
    EXPECT_EQ(Y3D_Context.ddraw, nullptr);
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3D_OK);
}

TEST_F(ContextTest, ZIndexNoneAndOutOfRange)
{
    // A Z index of -1 is a valid request for no Z-buffer, so the context opens with depth testing
    // and depth writes both off.
    open(64, 48, -1);
    EXPECT_EQ(Y3D_Context.zBuffer, nullptr);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ZENABLE), 0u);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ZWRITEENABLE), 0u);

    // Valid indices run from 0 to count - 1, so the count itself is the first one out of range.
    // The refusal also leaves the context opened above closed.
    int formats = Y3D_GetDevice(0)->zFormats->count;
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, formats, 0), Y3DERR_NOZBUFFER);
    EXPECT_EQ(Y3D_Context.currentDevice, nullptr);
    EXPECT_EQ(Y3D_Context.device, nullptr);
    EXPECT_FALSE(dir.exists("y3derr.txt"));
}

TEST_F(ContextTest, FailedZBufferWritesTheErrorFile)
{
    start();
    window = plPresenterCreateHeadless(0, 0, 64, 48);
    // Two old lines go in and one new line is expected back, which shows that the file is replaced
    // and not appended to.
    dir.write("y3derr.txt", "old line one\nold line two\n");
    // A format record the driver does not offer makes the device refuse the Z surface.
    void *data = nullptr;
    Y3D_ListNth(Y3D_GetDevice(0)->zFormats, nullptr, &data, 0);
    ((Y3DZFORMAT *)data)->format.bitCount = 12;
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3DERR_CREATEZBUFFER);
    EXPECT_EQ(dir.read("y3derr.txt"),
              "_Y3D_CreateContext: IDirectDraw7_CreateSurface returned PL_ERR_INVALIDPIXELFORMAT...\n");
    EXPECT_EQ(Y3D_Context.device, nullptr);

    // Only the Z-buffer failure writes it.
    dir.write("y3derr.txt", "kept\n");
    // Format record 0 still carries the 12-bit change, so this attempt takes Z format 1 and leaves
    // the injected device failure as the only cause.
    plDevFailCall("CreateDevice", PL_ERR_GENERIC, 1);
    EXPECT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 1, 0), Y3DERR_CREATEDEVICE);
    EXPECT_EQ(dir.read("y3derr.txt"), "kept\n");
}

TEST_F(ContextTest, FullScreenTripleBufferFallsBackToOneBackBuffer)
{
    start();
    window = plPresenterCreateHeadless(0, 0, 640, 480);
    // Only the first surface request fails. The triple-buffered attempt uses up the failure and
    // the retry with a single back buffer succeeds.
    plDevFailCall("CreateSurface", PL_ERR_OUTOFVIDEOMEMORY, 1);
    ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 16, 1, 0, 1), Y3D_OK);
    EXPECT_EQ(Y3D_Context.windowed, 0);
    plSurfaceDesc_t d = {};
    plSurfaceGetDesc(Y3D_Context.primary, &d);
    EXPECT_EQ(d.backBufferCount, 1u);
    // The fallback chain must still present: one frame gives a count of exactly one.
    Y3D_BeginFrame(1, 1);
    Y3D_EndFrame(1);
    EXPECT_EQ(plPresenterFrameCount(window), 1u);

    // Full screen needs a mode the device lists, and 500 by 400 is not one; windowed contexts take
    // their size from the client area instead.
    EXPECT_EQ(Y3D_CreateContext(window, 0, 500, 400, 16, 1, 0, 0), Y3DERR_INVALIDMODE);
}

TEST_F(ContextTest, PerCardWorkaroundsFromAdapterIds)
{
    const struct {
        uint32_t vendor, device;
        int fails;
        int alphaModulate;
        float pixelCentre, texel;
    } cards[] = {
        {0x12D2, 0x0018, 0, 0, 0.0f, 0.5f}, {0x104C, 0x3D07, 0, 0, 0.0f, 0.0f}, {0x8086, 0x7125, 0, 1, 0.5f, 0.0f},
        {0x5333, 0x8A22, 0, 1, 0.5f, 0.0f}, {0x1091, 0x0780, 0, 1, 0.5f, 0.0f}, {0x1234, 0x5678, 0, 0, 0.5f, 0.0f},
        {0x12D2, 0x0018, 1, 0, 0.5f, 0.0f},   // ids that cannot be read: no workaround
    };
    start();
    window = plPresenterCreateHeadless(0, 0, 64, 48);
    // The ids are changed in the profile and installed again before each creation, because the
    // workarounds are chosen while the context is created. The last row repeats the first row's
    // ids with the read failing and expects the same defaults as the unknown pair: no alpha
    // workaround, centre 0.5, texel 0.
    for (const auto &c : cards) {
        profile.drivers[0].adapter.vendorId = c.vendor;
        profile.drivers[0].adapter.deviceId = c.device;
        profile.drivers[0].adapterFails = c.fails;
        plDrawSetProfile(&profile);
        ASSERT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3D_OK);
        EXPECT_EQ(Y3D_Context.alphaModulateWorkaround, c.alphaModulate) << std::hex << c.vendor;
        EXPECT_EQ(Y3D_Context.pixelCentreOffset, c.pixelCentre) << std::hex << c.vendor;
        EXPECT_EQ(Y3D_Context.texelOffset, c.texel) << std::hex << c.vendor;
    }
}

TEST_F(ContextTest, ProjectionMapsNearAndFarToDepthZeroAndOne)
{
    open();
    float m[16] = {};
    m[0] = 1.5f;
    m[5] = 2.0f;
    // This is a projection for near 1 and far 1000 with depth from -1 to 1. At z = -1 it gives
    // (1001 - 2000) / 999 = -1 over w = 1, and at z = -1000 it gives 1000 over w = 1000.
    m[10] = -1001.0f / 999.0f;
    m[11] = -2000.0f / 999.0f;
    m[14] = -1.0f;
    Y3D_SetProjectionTransform(m);
    float p[16];
    ASSERT_EQ(plDeviceGetTransform(Y3D_Context.device, PL_TS_PROJECTION, p), PL_OK);
    for (float z : {-1.0f, -1000.0f}) {
        // The device matrix multiplies row vectors, so the z terms are read from p[10] and p[14]
        // and the w terms from p[11] and p[15].
        float zz = z * p[10] + p[14], w = z * p[11] + p[15];
        EXPECT_NEAR(zz / w, z == -1.0f ? 0.0f : 1.0f, 1e-5f) << z;
    }
    EXPECT_EQ(p[0], 1.5f);
    EXPECT_EQ(p[5], 2.0f);

    // World transforms go to the device transposed.
    float world[16] = {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1};
    Y3D_SetWorldTransform(world);
    ASSERT_EQ(plDeviceGetTransform(Y3D_Context.device, PL_TS_WORLD, p), PL_OK);
    // The translation sat in the fourth column, at indices 3, 7 and 11, and arrives in the fourth
    // row.
    EXPECT_EQ(p[12], 7.0f);
    EXPECT_EQ(p[13], 8.0f);
    EXPECT_EQ(p[14], 9.0f);
}

// A texture its owner still holds is drawn right after the context is closed and opened again.
TEST_F(ContextTest, TextureSurvivesCloseAndReopen)
{
    open(32, 32);
    Y3DTEXTURE *t = solidTexture(0xFF20C040u);
    Y3DTLVERTEX v[4];
    quad(v, 0, 0, 32, 32, 0.5f, 0xFFFFFFFFu);
    Y3D_BeginFrame(1, 1);
    Y3D_DrawPolygon(t, v, 4);
    Y3D_EndFrame(1);
    EXPECT_EQ(pixel(5, 5), 0xFF20C040u);

    Y3D_CloseContext();
    // Closing drops only the copy tied to the device. The texture's own surface stays, so the
    // owner need not supply the image again.
    EXPECT_EQ(t->deviceCopy, nullptr);
    EXPECT_NE(t->surface, nullptr);
    ASSERT_EQ(Y3D_CreateContext(window, 0, 32, 32, 32, 0, 0, 0), Y3D_OK);
    // A blue clear makes the reopened buffer differ from the green texture, so the last pixel
    // check cannot pass on the image of the first context.
    Y3D_SetClearColor(0, 0, 1);
    Y3D_BeginFrame(1, 1);
    EXPECT_EQ(pixel(5, 5), 0xFF0000FFu);
    Y3D_DrawPolygon(t, v, 4);
    Y3D_EndFrame(1);
    EXPECT_EQ(pixel(5, 5), 0xFF20C040u);
    Y3D_TextureFree(t);
    Y3D_TextureFree(t);   // no longer a texture: nothing happens
}

}  // namespace
