// Engine front: start with the software fallback, device info lists and mode queries, context
// creation with its formats, default stage, sound session and particle pool, refusals, switches.
#include <cstdlib>
#include <cstring>

#include "engine/content/y3dparticlepool.h"
#include "engine/y3dengine.h"
#include "engine/y3dfont.h"
#include "engine/y3dmodelrender.h"
#include "engine/y3dscreen.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Drives the engine front on a made-up display driver and a recording sound backend, and judges it
// by the ygEngine state, the log text and the recorded calls. The constructor brings up threads,
// log and recorder; init() then hands over the profile and starts the engine, and describe()
// builds a context description from the first device. That order matters: profile edits come
// before init(), and describe() needs a started engine because it takes its device and Z-buffer
// mode from the engine's lists. Tests then create, resize, close and re-create contexts from such
// descriptions.
class EngineFrontTest : public EngineTest {
protected:
    EngineFrontTest()
    {
        ytInit();
        dir.write("engine.log", "");
        EXPECT_EQ(ylLogOpen(4, "engine.log"), 0);
        // The recorder keeps sound calls as text lines; it is cleared so that lines from an
        // earlier test do not count.
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plSoundRecorderClear();
    }
    // The engine goes first, while the log, the threads and the sound recorder are still there.
    // Some tests have shut it down already, so a second shutdown has to be harmless.
    ~EngineFrontTest() override
    {
        ygEngineShutdown();
        ylLogReset();
        ytDestroy();
        plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
    }
    // A failed ASSERT in a helper ends just the helper: the failure is recorded, but the test runs
    // on.
    void init()
    {
        plDrawSetProfile(&profile);
        ASSERT_EQ(ygEngineInitialize(), 0);
    }
    std::string log() const { return dir.read("engine.log"); }
    // Looks through everything logged so far in the test, so a text from an earlier step also
    // counts.
    bool logHas(const std::string &text) const { return log().find(text) != std::string::npos; }
    // A windowed description on device 0 with its first Z-buffer mode.
    ygEngineContext describe(int w = 640, int h = 480)
    {
        ygDeviceInfo *dev = ygEngineGetDevice(0);
        EXPECT_NE(dev, nullptr);
        // Made once and kept: a later call with another size changes the description but not the
        // window.
        if (!window)
            window = plPresenterCreateHeadless(0, 0, (uint32_t)w, (uint32_t)h);
        // The device and the Z-buffer mode are pointers into the engine's lists, not copies, and
        // the checks on creation depend on that.
        ygEngineContext c = {dev, w, h, 16, dev ? (ygZBufferMode *)dev->zModes->item : nullptr, window, 0};
        return c;
    }
    // Drops one texture format from the machine's driver.
    void removeTextureFormat(plFormatId_t id)
    {
        plProfileDriver_t &d = profile.drivers[0];
        const plPixelFormat_t gone = plPixelFormatOf(id);
        // Closes the gap in place: n never runs ahead of i, so no entry is overwritten before it
        // is read, and the rest keep their order. Call this before init(), which hands the profile
        // over.
        uint32_t n = 0;
        for (uint32_t i = 0; i < d.textureFormatCount; i++)
            if (memcmp(&d.textureFormats[i], &gone, sizeof gone) != 0)
                d.textureFormats[n++] = d.textureFormats[i];
        d.textureFormatCount = n;
    }
};

TEST_F(EngineFrontTest, SoftwareOnlyMachineLogsTheHardwareFailureThenStartsSoftware)
{
    plDrawProfileSoftware(&profile);
    init();
    // The hardware start is tried first and its failure is logged as an error, yet the
    // initialization as a whole returns 0.
    EXPECT_TRUE(logHas("ERROR: ygEngineInitialize: Y3D_Init (hardware device): ?no devices...\n"));
    EXPECT_TRUE(logHas("ygEngineInitialize: software device initialized\n"));
    EXPECT_FALSE(logHas("hardware device initialized"));

    ygDeviceInfo *dev = ygEngineGetDevice(0);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(ygEngineGetDevice(1), nullptr);
    EXPECT_EQ(ygEngineGetDevice(-1), nullptr);
    EXPECT_EQ(dev->device, Y3D_GetDevice(0));
    // The full name has 42 characters and the record keeps 31, ending in "Yaro soft", so names
    // that differ only after that look the same here.
    EXPECT_EQ(strlen(dev->name), 31u);   // "[Yaro display driver] Yaro software device" cut
    EXPECT_EQ(strncmp(dev->name, Y3D_ListNth(Y3D_GetDeviceList(), nullptr, nullptr, 0), 31), 0);
    EXPECT_EQ(listLength(dev->videoModes), Y3D_GetDevice(0)->modes->count);
    EXPECT_EQ(listLength(dev->zModes), Y3D_GetDevice(0)->zFormats->count);
    ygVideoMode *first = (ygVideoMode *)dev->videoModes->item;
    EXPECT_EQ(first->width, 640);
    EXPECT_EQ(first->height, 480);
    EXPECT_EQ(first->bpp, 16);
}

TEST_F(EngineFrontTest, HardwareStartAndModeQueries)
{
    init();
    EXPECT_TRUE(logHas("ygEngineInitialize: hardware device initialized\n"));
    ygDeviceInfo *dev = ygEngineGetDevice(0);
    ASSERT_NE(dev, nullptr);

    // A zero field matches anything, so this asks for the first mode with 16 bits, whatever its
    // size.
    ygVideoMode any16 = {0, 0, 16};
    ygVideoMode *m = ygEngineGetVideoMode(dev, &any16);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, dev->videoModes->item);
    ygVideoMode exact = {800, 600, 32};
    m = ygEngineGetVideoMode(dev, &exact);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width * 10000 + m->height * 10 + m->bpp, 800 * 10000 + 600 * 10 + 32);
    ygVideoMode missing = {800, 601, 0};
    EXPECT_EQ(ygEngineGetVideoMode(dev, &missing), nullptr);
    EXPECT_EQ(ygEngineGetVideoMode(nullptr, &exact), nullptr);
    EXPECT_EQ(ygEngineGetVideoMode(dev, nullptr), nullptr);
    EXPECT_TRUE(logHas("ygEngineGetVideoMode:  looking for 800X600 32"));
    EXPECT_TRUE(logHas("ygEngineGetVideoMode:  testing 640X480 16"));
    EXPECT_TRUE(logHas("ygEngineGetVideoMode: ?mode not supported by device..."));
    EXPECT_TRUE(logHas("ygEngineGetVideoMode: ?invalid device..."));
    EXPECT_TRUE(logHas("ygEngineGetVideoMode: ?invalid video mode..."));

    // Any depth with 8 stencil bits, which finds the 24-bit format.
    ygZBufferMode stencil = {0, 8};
    ygZBufferMode *z = ygEngineGetZBufferMode(dev, &stencil);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->depth, 24);
    ygZBufferMode none = {15, 0};
    EXPECT_EQ(ygEngineGetZBufferMode(dev, &none), nullptr);
    EXPECT_TRUE(logHas("ygEngineGetZBufferMode: ?mode not supported by device...\n"));

    const struct {
        ygVideoMode mode;
        int valid;
    } cases[] = {{{500, 400, 16}, 0}, {{800, 600, 16}, 1}, {{640, 480, 32}, 1}, {{2000, 2000, 24}, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ygEngineIsValidVideoMode(dev, &c.mode), c.valid) << c.mode.width << "x" << c.mode.bpp;
    EXPECT_EQ(ygEngineIsValidVideoMode(nullptr, &cases[0].mode), 0);
}

TEST_F(EngineFrontTest, ContextHasFormatsDefaultStageSoundAndParticlePool)
{
    init();
    ygEngineContext c = describe();
    // The front's calls return 0 for success and 1 for refusal, while Y3D_TextureLockRead and
    // Y3D_TextureSetSize return 1 for success.
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    ASSERT_NE(ygEngine.context, nullptr);
    EXPECT_EQ(ygEngine.context->window, window);
    ASSERT_NE(ygEngine.rgbFormat, nullptr);
    ASSERT_NE(ygEngine.rgbaFormat, nullptr);
    ASSERT_NE(ygEngine.alphaTestFormat, nullptr);
    // Compared by address: the format records point at the entries that Y3D_PixelFormatFind
    // returns, not at copies.
    EXPECT_EQ(ygEngine.rgbFormat->pixelFormat, Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0));
    EXPECT_EQ(ygEngine.rgbaFormat->kind, YG_TEXFMT_RGBA);
    EXPECT_EQ(ygEngine.rgbaPixelFormat, Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8));
    EXPECT_EQ(ygEngine.alphaTestFormat->pixelFormat, Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 1));

    ASSERT_NE(ygEngine.defaultStage, nullptr);
    Y3DMATERIAL *mat = Y3D_StageFindMaterial(ygEngine.defaultStage, "DEFAULT");
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->texture, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(mat->selfIllum[i], 0.5f);
        EXPECT_FLOAT_EQ(mat->diffuse[i], 1.0f);
    }
    Y3DTEXTURE *white = Y3D_StageFindTexture(ygEngine.defaultStage, "white");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->width, 16u);
    EXPECT_EQ(white->height, 16u);
    EXPECT_EQ(white->levels, 1u);
    EXPECT_EQ(white->pixelFormat.bitsPerPixel, 16u);
    void *p = nullptr;
    int pitch = 0;
    // Rows lie pitch bytes apart, so the row offset is added in bytes before the cast to 16-bit
    // pixels. White has every bit set, 0xFFFF, and all 16 * 16 = 256 pixels must have it.
    ASSERT_EQ(Y3D_TextureLockRead(white, 0, &p, &pitch), 1);
    int whitePixels = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            whitePixels += ((const uint16_t *)((const uint8_t *)p + (size_t)y * pitch))[x] == 0xFFFF;
    Y3D_TextureUnlock(white, 0);
    EXPECT_EQ(whitePixels, 256);

    EXPECT_NE(Y3D_ParticlePool(), nullptr);
    ASSERT_NE(ygEngine.sound, nullptr);
    // The whole list is compared, so an extra sound call or another order fails too.
    std::vector<std::string> expected = {"InitEx 64 16", "Activate 1", "OpenChannel 0 1", "SetOptions 0 1"};
    EXPECT_EQ(plSoundRecorderLines(), expected);
    EXPECT_TRUE(logHas("ygEngineCreateContext: video vendorid="));

    // The drawing target follows resizes; without a context a resize is refused.
    EXPECT_EQ(ygEngineResizeContext(800, 600), 0);
    EXPECT_EQ(ygEngine.context->width, 800);
    EXPECT_EQ(ygEngineMoveContext(), 0);

    ygEngineCloseContext();
    // The close clears the pointers as well, so a null ygEngine.context tells that none is open.
    EXPECT_EQ(ygEngine.context, nullptr);
    EXPECT_EQ(ygEngine.defaultStage, nullptr);
    EXPECT_EQ(ygEngine.sound, nullptr);
    EXPECT_EQ(Y3D_ParticlePool(), nullptr);
    EXPECT_EQ(Y3D_Context.currentDevice, nullptr);
    EXPECT_EQ(plSoundRecorderLines().back(), "CloseSession");
    EXPECT_EQ(ygEngineResizeContext(800, 600), 1);
    ygEngineCloseContext();   // nothing open: nothing happens

    // Re-creating after a close opens everything again.
    c = describe();
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    EXPECT_NE(Y3D_StageFindTexture(ygEngine.defaultStage, "white"), nullptr);
}

TEST_F(EngineFrontTest, MissingFormatsFallBackOrRefuse)
{
    removeTextureFormat(PL_FMT_A8R8G8B8);
    init();
    ygEngineContext c = describe();
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    // Losing 8-8-8-8 is not fatal: RGBA goes on with 4 bits per channel.
    EXPECT_EQ(ygEngine.rgbaFormat->kind, YG_TEXFMT_RGBA4);
    EXPECT_EQ(ygEngine.rgbaPixelFormat, Y3D_PixelFormatFind(Y3D_PF_RGB, 4, 4, 4, 4));
    EXPECT_TRUE(logHas("ygCreateTextureFormat: 8888 format not supported"));
    // An unknown kind still gives a record, but one without a pixel format, so checking the
    // returned pointer alone is not enough. The record belongs to the caller, who releases it with
    // free.
    ygTextureFormat *odd = ygCreateTextureFormat(7);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->kind, 7);
    EXPECT_EQ(odd->pixelFormat, nullptr);
    free(odd);
    // The engine is shut down before the profile changes again. The earlier removal stays in
    // force, so both formats are gone for the second start.
    ygEngineShutdown();

    // Without 5-6-5 there is no RGB format: the engine front keeps no context.
    removeTextureFormat(PL_FMT_R5G6B5);
    init();
    c = describe();
    EXPECT_EQ(ygEngineCreateContext(&c), 1);
    EXPECT_EQ(ygEngine.context, nullptr);
    EXPECT_TRUE(logHas("ygCreateTextureFormat: 565 format not supported"));
    EXPECT_TRUE(logHas("ygEngineCreateContext: unable to create RGB format"));
}

TEST_F(EngineFrontTest, RefusedDescriptions)
{
    // An empty description before the start: the absence of devices is reported ahead of anything
    // wrong in the description itself.
    ygEngineContext c = {};
    EXPECT_EQ(ygEngineCreateContext(&c), 1);
    EXPECT_TRUE(logHas("ygEngineCreateContext: no devices...\n"));
    init();
    // Same contents at another address: the front knows a device by its pointer, so this copy is
    // refused.
    ygDeviceInfo other = *ygEngineGetDevice(0);
    ygZBufferMode copy = *(ygZBufferMode *)ygEngineGetDevice(0)->zModes->item;
    ygZBufferMode unknown = {15, 0};

    struct Case {
        const char *text;
        void (*change)(ygEngineContext &, ygDeviceInfo *, ygZBufferMode *, ygZBufferMode *);
    };
    const Case cases[] = {
        {"bad device for context...\n", [](ygEngineContext &d, ygDeviceInfo *o, ygZBufferMode *, ygZBufferMode *) { d.device = o; }},
        {"context not supported on device...\n",
         [](ygEngineContext &d, ygDeviceInfo *, ygZBufferMode *, ygZBufferMode *) { d.width = 500, d.height = 400; }},
        {"?no Z-buffer mode available...\n",
         [](ygEngineContext &d, ygDeviceInfo *, ygZBufferMode *, ygZBufferMode *) { d.zMode = nullptr; }},
        {"device doesn't support zbuffer mode...\n",
         [](ygEngineContext &d, ygDeviceInfo *, ygZBufferMode *, ygZBufferMode *u) { d.zMode = u; }},
        {"no display specified...\n",
         [](ygEngineContext &d, ygDeviceInfo *, ygZBufferMode *, ygZBufferMode *) { d.window = nullptr; }},
        // An equal copy passes the checks but is not in the list: the device layer refuses it.
        {"Y3D_CreateContext: ?",
         [](ygEngineContext &d, ygDeviceInfo *, ygZBufferMode *cp, ygZBufferMode *) { d.zMode = cp; }},
    };
    for (const Case &k : cases) {
        // A fresh, valid description each time, so that the one change is the reason for the
        // refusal.
        c = describe();
        k.change(c, &other, &copy, &unknown);
        EXPECT_EQ(ygEngineCreateContext(&c), 1) << k.text;
        EXPECT_TRUE(logHas(std::string("ygEngineCreateContext: ") + k.text)) << k.text;
        EXPECT_EQ(ygEngine.context, nullptr);
        // The device layer must not stay open either, even in the last case, where the refusal
        // comes from that layer.
        EXPECT_EQ(Y3D_Context.currentDevice, nullptr);
    }
    // The same size in a large enough window opens.
    c = describe();
    c.width = 800, c.height = 600;
    EXPECT_EQ(ygEngineCreateContext(&c), 0);
}

// The full-screen switch closes the context and opens another; a font and a texture that live on
// draw the same frame afterwards, also on a second device that lacks the font's texture format.
TEST_F(EngineFrontTest, ContextSwitchKeepsFontsAndTexturesDrawable)
{
    plProfileDriver_t &second = profile.drivers[1];
    // Copied first and altered afterwards; the GUID sets it apart from the first driver.
    second = profile.drivers[0];
    second.hasGuid = 1;
    second.guid.bytes[0] = 0x42;
    profile.driverCount = 2;
    // The second driver offers no A8R3G3B2 textures.
    const plPixelFormat_t gone = plPixelFormatOf(PL_FMT_A8R3G3B2);
    uint32_t n = 0;
    for (uint32_t i = 0; i < second.textureFormatCount; i++)
        if (memcmp(&second.textureFormats[i], &gone, sizeof gone) != 0)
            second.textureFormats[n++] = second.textureFormats[i];
    second.textureFormatCount = n;
    init();
    ASSERT_NE(ygEngineGetDevice(1), nullptr);
    // These windows belong to the test, not to the fixture. They stay alive until the engine is
    // shut down, so no context outlives the window it presents into.
    std::vector<plPresenter_t *> windows;
    auto openOn = [&](int device) {
        windows.push_back(plPresenterCreateHeadless(0, 0, 96, 32));
        ygDeviceInfo *dev = ygEngineGetDevice(device);
        // The back buffer takes the window's client size; the description names a mode the device has.
        ygEngineContext c = {dev, 640, 480, 32, (ygZBufferMode *)dev->zModes->item, windows.back(), 0};
        return ygEngineCreateContext(&c);
    };
    ASSERT_EQ(openOn(0), 0);
    Y3DFONT *font = ygFontCreate("Arial", 12, YG_FONT_ANTIALIAS);
    ASSERT_NE(font, nullptr);
    // Three bits of red show that the font chose A8R3G3B2, the format that the second driver
    // lacks.
    EXPECT_EQ(font->texture->pixelFormat.channels.c[0].bits, 3u);
    Y3DTEXTURE *tex = Y3D_TextureCreate(Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8), 0);
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(Y3D_TextureSetSize(tex, 4, 4, 1), 1);
    EngineTest::fill(tex, 0xFF30A050u);
    // Draws the texture and the text, and returns a copy of the presented pixels, so frames from
    // different windows can be compared. Without a presented frame the result is empty and equals
    // no real one.
    auto frame = [&]() {
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        Y3D_SetZFuncAlways();
        Y3D_DrawImagePart(tex, 0, 0, 4, 4, 60, 4, 30, 24, 255);
        ygTextShow("Text", font, 2, 6);
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *p = plPresenterLastFrame(windows.back(), &w, &h);
        return p ? std::vector<uint32_t>(p, p + w * h) : std::vector<uint32_t>();
    };
    const std::vector<uint32_t> first = frame();
    ASSERT_EQ(first.size(), 96u * 32u);
    // Columns 0 to 49 are counted; the image starts at 60 and cannot add to the number.
    int lit = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 50; x++)
            lit += first[y * 96 + x] != 0xFF000000u;
    EXPECT_GT(lit, 20);                           // the text
    EXPECT_EQ(first[10 * 96 + 70], 0xFF30A050u);   // the texture

    // Window to "full screen" and back: close, then open with another window.
    ygEngineCloseContext();
    ASSERT_EQ(openOn(0), 0);
    EXPECT_EQ(frame(), first);

    // A device without the font's format: the cells move to one it has, the frame stays.
    ASSERT_EQ(openOn(1), 0);
    // The creation just before this came without a close, so it also had to take over from a
    // context that was still open.
    EXPECT_EQ(Y3D_PixelFormatFind(Y3D_PF_RGB, 3, 3, 2, 8), nullptr);
    // The texture went from 3 bits of red to 8, and the converted cells must still give exactly
    // the pixels of the first frame.
    EXPECT_EQ(font->texture->pixelFormat.channels.c[0].bits, 8u);
    EXPECT_EQ(frame(), first);

    // Shutdown order: the engine, then the fonts, which by then hold no texture.
    ygEngineShutdown();
    // The font outlives the engine without its texture; measuring text still works because it
    // needs none.
    EXPECT_EQ(font->texture, nullptr);
    EXPECT_EQ(ygTextGetWidth("Text", font) > 0, true);
    ygFontFreeAll();
    for (plPresenter_t *w : windows)
        plPresenterDestroy(w);
}

TEST_F(EngineFrontTest, NoSoundDeviceIsNoFailure)
{
    // OpenAL Soft reads this variable to choose its drivers, and with an unknown name no device
    // opens. It has to be set before the sound is started.
    setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
    plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
    init();
    ygEngineContext c = describe();
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    // Creation succeeds with a null sound session, so code that uses the session has to allow for
    // null.
    EXPECT_EQ(ygEngine.sound, nullptr);
    EXPECT_TRUE(logHas("ygEngineCreateContext: couldn't init sound"));
    EXPECT_NE(ygEngine.defaultStage, nullptr);
}

TEST_F(EngineFrontTest, WireframeAndAlphaBlendSwitches)
{
    init();
    ygEngineContext c = describe();
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    // Recording starts after the creation, so the state calls made there stay out of the list.
    plDevRecordStart();
    ygEngineSetWireframe(1);
    // Repeating a setting sends nothing to the device: three calls give two state changes.
    ygEngineSetWireframe(1);
    ygEngineSetWireframe(0);
    std::vector<std::string> expected = {"SetRenderState 8 2", "SetRenderState 8 3"};
    EXPECT_EQ(plDevRecordTake(), expected);
    // The switch is kept and handed to the model layer, whose answer comes back.
    EXPECT_EQ(ygEngineSetAlphaBlend(1), 1);
    EXPECT_EQ(ygEngine.alphaBlend, 1);
    EXPECT_EQ(Y3D_ModelGetAlphaBlend(), 1);
    // Here 0 is the new state of the switch, not a success code.
    EXPECT_EQ(ygEngineSetAlphaBlend(0), 0);
    EXPECT_EQ(Y3D_ModelGetAlphaBlend(), 0);
}

}  // namespace
