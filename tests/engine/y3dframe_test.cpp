// Frames: clears and scenes, presentation and repaint, loss recovery with texture reloads,
// resizes and re-creation (also after a failure), the bounded blit wait and the gamma ramp.
#include <cmath>

#include "engine/y3ddraw.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class FrameTest : public EngineTest {};

TEST_F(FrameTest, ClearsFollowTheFlags)
{
    open(64, 48, -1);
    plDevRecordStart();
    Y3D_FrameStats.trisDrawn = 9;
    Y3D_BeginFrame(0, 0);
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "Clear"), 0);
    EXPECT_EQ(count(calls, "BeginScene"), 1);
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 0u);
    Y3D_EndFrame(0);

    Y3D_SetClearColor(2.0f, -1.0f, 0.5f);   // out of range saturates
    EXPECT_EQ(Y3D_Context.clearColour, 0xFFFF007Fu);
    Y3D_SetClearColor(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(Y3D_Context.clearColour, 0xFFFF7F00u);
    Y3D_BeginFrame(1, 1);   // no Z-buffer: the colour only
    calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "Clear 1 0x1 ffff7f00"), 1);
    Y3D_EndFrame(0);
    EXPECT_EQ(pixel(63, 47), 0xFFFF7F00u);
}

// The GUI's opaque panels over the scene: the scene skips what they cover, and the frame shows what
// it showed without the mask.
TEST_F(FrameTest, CoveredRectsAreSkippedByTheSceneAndTheFrameStaysTheSame)
{
    open(64, 48);
    // The second rectangle runs past the target's corner; the third holds no pixel.
    const int rects[3][4] = {{8, 6, 40, 30}, {56, 40, 80, 60}, {5, 5, 5, 9}};
    auto frame = [&](bool mask, std::vector<uint32_t> *scene) {
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        Y3D_SetCoveredRects(rects, 3);
        if (mask)
            Y3D_MaskCoveredRects();
        // The scene: land over the whole view at half depth, and a nearer object across the first
        // rectangle's edge.
        Y3D_SetZFuncLessEqual();
        Y3DTLVERTEX v[4];
        quad(v, -1, -1, 65, 49, 0.5f, 0xFFC02020u);
        Y3D_DrawPolygon(nullptr, v, 4);
        quad(v, 30, 20, 50, 40, 0.25f, 0xFF20C020u);
        Y3D_DrawPolygon(nullptr, v, 4);
        Y3D_BatchFlush();
        // What the scene left before the GUI: land and object, or the clear colour where masked.
        *scene = {pixel(2, 2), pixel(8, 6), pixel(39, 29), pixel(35, 25), pixel(45, 35), pixel(63, 47)};
        // The GUI: opaque panels over both rectangles, then a translucent mark across the first.
        Y3D_SetAlphaFromDiffuse();
        Y3D_SetBlendAlpha();
        Y3D_FillRect2D(8, 6, 32, 24, 64, 128, 192, 255);
        Y3D_FillRect2D(56, 40, 24, 20, 200, 200, 0, 255);
        Y3D_FillRect2D(4, 10, 20, 8, 255, 255, 255, 128);
        Y3D_SetBlendOpaque();
        Y3D_EndFrame(0);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++)
                pixels.push_back(pixel(x, y));
        return pixels;
    };
    std::vector<uint32_t> plainScene, maskedScene;
    std::vector<uint32_t> plain = frame(false, &plainScene);
    std::vector<uint32_t> masked = frame(true, &maskedScene);
    EXPECT_EQ(masked, plain);
    const uint32_t land = 0xFFC02020u, object = 0xFF20C020u, none = 0xFF000000u;
    EXPECT_EQ(plainScene, (std::vector<uint32_t>{land, land, object, object, object, land}));
    EXPECT_EQ(maskedScene, (std::vector<uint32_t>{land, none, none, none, object, none}));
    EXPECT_EQ(plain[10 * 64 + 2], 0xFFC02020u);
    EXPECT_EQ(plain[7 * 64 + 9], 0xFF4080C0u);
    // Given: the empty one dropped. Forgotten at the frame's end.
    int n = -1;
    Y3D_SetCoveredRects(rects, 3);
    const int(*kept)[4] = Y3D_CoveredRects(&n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(kept[1][2], 80);
    Y3D_BeginFrame(0, 0);
    Y3D_EndFrame(0);
    Y3D_CoveredRects(&n);
    EXPECT_EQ(n, 0);
}

TEST_F(FrameTest, CoveredRectsAreMaskedInTurnWithTheirStatesPutBack)
{
    const int rects[2][4] = {{-4, -4, 10, 6}, {60, 40, 90, 90}};
    open(64, 48);
    Y3D_BeginFrame(0, 1);
    plDevRecordStart();
    Y3D_SetCullMode(1);
    Y3D_SetBlendAlpha();
    Y3D_FrameStats.trisDrawn = 7;
    Y3D_MaskCoveredRects();   // none given
    Y3D_SetCoveredRects(rects, 2);
    Y3D_MaskCoveredRects();
    // Drawn in the queue (no clear), the rectangles taken in to the target: two quads.
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "Clear"), 0);
    EXPECT_EQ(count(calls, "DrawIndexedPrimitive 4 0x1c4 8 12"), 1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ZFUNC), (uint32_t)PL_CMP_LESSEQUAL);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_CULLMODE), (uint32_t)PL_CULL_CW);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 7u);
    Y3D_EndFrame(0);
    // The nearest depth inside both rectangles, the cleared one just outside.
    const uint32_t nearest = plSurfaceReadPixel(Y3D_Context.zBuffer, 9, 5);
    EXPECT_EQ(plSurfaceReadPixel(Y3D_Context.zBuffer, 0, 0), nearest);
    EXPECT_EQ(plSurfaceReadPixel(Y3D_Context.zBuffer, 63, 47), nearest);
    EXPECT_NE(plSurfaceReadPixel(Y3D_Context.zBuffer, 10, 5), nearest);
    EXPECT_NE(plSurfaceReadPixel(Y3D_Context.zBuffer, 9, 6), nearest);
    EXPECT_NE(plSurfaceReadPixel(Y3D_Context.zBuffer, 59, 47), nearest);
    Y3D_Close();
    if (window)
        plPresenterDestroy(window);
    window = nullptr;
    open(64, 48, -1);   // no depth buffer: nothing to mask
    plDevRecordTake();
    Y3D_BeginFrame(0, 0);
    Y3D_SetCoveredRects(rects, 2);
    Y3D_MaskCoveredRects();
    Y3D_EndFrame(0);
    EXPECT_EQ(count(plDevRecordTake(), "Draw"), 0);
}

TEST_F(FrameTest, PresentShowsTheBackBufferInTheClientArea)
{
    open(64, 48);
    Y3D_SetClearColor(0, 1, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_EndFrame(0);
    EXPECT_EQ(plPresenterFrameCount(window), 0u);
    Y3D_PresentRect(0, 0, 64, 48);
    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(f[47 * 64 + 63], 0xFF00FF00u);

    Y3D_SetClearColor(1, 0, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_EndFrame(1);
    f = plPresenterLastFrame(window, &w, &h);
    EXPECT_EQ(f[0], 0xFFFF0000u);
    EXPECT_EQ(plPresenterFrameCount(window), 2u);
}

TEST_F(FrameTest, LostPrimaryIsRestoredAndResidentCopiesReloaded)
{
    open();
    Y3DTEXTURE *a = solidTexture(0xFFFF0000u), *b = solidTexture(0xFF00FF00u);
    Y3D_SetTexture(0, a);
    Y3D_SetTexture(1, b);
    plSurfaceInjectLoss(Y3D_Context.primary);
    plDevRecordStart();
    Y3D_BeginFrame(1, 1);
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "Restore"), 4);   // primary, Z-buffer, two device copies
    EXPECT_EQ(count(calls, "Load "), 2);
    EXPECT_EQ(plSurfaceIsLost(Y3D_Context.primary), PL_OK);
    EXPECT_FALSE(a->dirty);
    Y3D_EndFrame(1);
    EXPECT_EQ(plPresenterFrameCount(window), 1u);
}

TEST_F(FrameTest, ResizeRecreatesAtTheNewSizeAndUploadsAgain)
{
    open(64, 48);
    Y3DTEXTURE *t = solidTexture(0xFF0000FFu);
    Y3D_SetTexture(0, t);
    plDevice_t *old = Y3D_Context.device;
    (void)old;
    plRect_t r = {10, 20, 10 + 80, 20 + 60};
    plPresenterSetClientRect(window, &r);
    Y3D_ResizeContext();
    int w, h;
    Y3D_GetContextSize(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(t->resident, nullptr);
    EXPECT_NE(t->surface, nullptr);
    EXPECT_EQ(Y3D_Context.stageTexture[0], nullptr);

    Y3DTLVERTEX v[4];
    quad(v, 0, 0, 80, 60, 0.5f, 0xFFFFFFFFu);
    Y3D_BeginFrame(1, 1);
    Y3D_DrawPolygon(t, v, 4);
    Y3D_EndFrame(1);
    EXPECT_EQ(Y3D_FrameStats.textureLoads, 1u);
    EXPECT_EQ(pixel(79, 59), 0xFF0000FFu);
    uint32_t fw = 0, fh = 0;
    plPresenterLastFrame(window, &fw, &fh);
    EXPECT_EQ(fw, 80u);

    // A move only reads the client area again.
    r = {200, 300, 280, 360};
    plPresenterSetClientRect(window, &r);
    Y3D_UpdateClientRect();
    EXPECT_EQ(Y3D_Context.clientX, 200);
    EXPECT_EQ(Y3D_Context.clientY, 300);
}

TEST_F(FrameTest, FullScreenResizeDoesNothing)
{
    start();
    window = plPresenterCreateHeadless(0, 0, 640, 480);
    ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 32, 1, 0, 0), Y3D_OK);
    plDevRecordStart();
    Y3D_ResizeContext();
    EXPECT_TRUE(plDevRecordTake().empty());
    // A lost chain in full screen is restored with the primary, not re-created.
    plSurfaceInjectLoss(Y3D_Context.primary);
    Y3D_BeginFrame(1, 1);
    Y3D_EndFrame(1);
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "CreateDevice"), 0);
    EXPECT_EQ(count(calls, "Flip"), 1);
}

TEST_F(FrameTest, LostBackBufferRecreatesTheWindowedDevice)
{
    open();
    plSurfaceInjectLoss(Y3D_Context.backBuffer);
    plDevRecordStart();
    Y3D_BeginFrame(1, 1);
    EXPECT_EQ(count(plDevRecordTake(), "CreateDevice"), 1);
    ASSERT_NE(Y3D_Context.device, nullptr);
    Y3D_EndFrame(1);
    EXPECT_EQ(plPresenterFrameCount(window), 1u);
}

TEST_F(FrameTest, FailedRecreationIsLoggedAndRetriedNextFrame)
{
    ytInit();
    dir.write("engine.log", "");
    ASSERT_EQ(ylLogOpen(4, "engine.log"), 0);
    open();
    Y3DTEXTURE *t = solidTexture(0xFF0000FFu);
    plDevFailCall("CreateDevice", PL_ERR_OUTOFMEMORY, 1);
    Y3D_ResizeContext();
    EXPECT_EQ(Y3D_Context.device, nullptr);
    EXPECT_EQ(Y3D_Context.recreatePending, 1);
    std::string log = dir.read("engine.log");
    ylLogReset();
    ytDestroy();
    EXPECT_NE(log.find("ERROR: Y3D_ResizeContext: re-creating the context failed: cannot create Direct3D device"),
              std::string::npos)
        << log;
    EXPECT_NE(t->surface, nullptr);   // textures are kept through the failure

    Y3D_BeginFrame(1, 1);
    ASSERT_NE(Y3D_Context.device, nullptr);
    EXPECT_EQ(Y3D_Context.recreatePending, 0);
    Y3DTLVERTEX v[4];
    quad(v, 0, 0, 64, 48, 0.5f, 0xFFFFFFFFu);
    Y3D_DrawPolygon(t, v, 4);
    Y3D_EndFrame(1);
    EXPECT_EQ(pixel(3, 3), 0xFF0000FFu);

    // Closing the context drops a pending retry.
    plDevFailCall("CreateDevice", PL_ERR_OUTOFMEMORY, 1);
    Y3D_ResizeContext();
    Y3D_CloseContext();
    EXPECT_EQ(Y3D_Context.recreatePending, 0);
    Y3D_BeginFrame(1, 1);
    EXPECT_EQ(Y3D_Context.device, nullptr);
}

TEST_F(FrameTest, BlitStatusWaitIsBounded)
{
    open();
    plDevFailCall("GetBltStatus", PL_ERR_GENERIC, -1);
    Y3D_BeginFrame(1, 1);
    Y3D_EndFrame(1);   // returns, and still presents
    EXPECT_EQ(plPresenterFrameCount(window), 1u);
    plDevFailCall("Blt", PL_ERR_WASSTILLDRAWING, -1);
    Y3D_BeginFrame(1, 1);
    Y3D_EndFrame(1);
    EXPECT_EQ(plPresenterFrameCount(window), 1u);
}

TEST_F(FrameTest, GammaRamps)
{
    EXPECT_EQ(Y3D_SetGamma(1.0f), 0);   // no device
    open();
    plGammaRamp_t ramp;
    for (float g : {0.0f, -1.0f}) {
        EXPECT_EQ(Y3D_SetGamma(g), 0);
        plSurfaceGetGammaRamp(Y3D_Context.primary, &ramp);
        EXPECT_EQ(ramp.red[1], 257);
        EXPECT_EQ(ramp.green[255], 65535);
        EXPECT_EQ(ramp.blue[128], 128 * 257);
    }
    Y3D_SetGamma(2.0f);
    plSurfaceGetGammaRamp(Y3D_Context.primary, &ramp);
    EXPECT_EQ(ramp.red[128], (uint16_t)(std::sqrt(128 / 255.0) * 65535 + 0.5));
    EXPECT_GT(ramp.red[128], 180 * 257);
    EXPECT_LT(ramp.red[128], 181 * 257);
}

}  // namespace

// ---- repeated frames ----

namespace {

// One frame of the repeat tests: a clear and a textured quad, shown or made dry.
struct RepeatFrame {
    uint32_t clear = 0xFF000080u;
    uint32_t diffuse = 0xFFFFFFFFu;
    int zWrite = 1;
    Y3DTEXTURE *texture = nullptr;
    float shift = 0;   // the world transform the frame sets moves by this much along x (0: none set)
};

class RepeatTest : public EngineTest {
protected:
    Y3DTEXTURE *t = nullptr;
    void SetUp() override
    {
        open(64, 48);
        t = solidTexture(0xFF00FF00u);
    }
    void draw(const RepeatFrame &f, int present = 1)
    {
        Y3D_Context.clearColour = f.clear;
        Y3D_BeginFrame(1, 1);
        if (f.shift != 0) {
            const float world[16] = {1, 0, 0, f.shift, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            Y3D_SetWorldTransform(world);
        }
        Y3D_SetZWrite(f.zWrite);
        Y3DTLVERTEX v[4];
        quad(v, 8, 8, 40, 30, 0.5f, f.diffuse);
        Y3D_DrawTexturedFan(f.texture ? f.texture : t, v, 4);
        Y3D_EndFrame(present);
    }
    // 1 when the frame made dry equals the one shown.
    int dry(const RepeatFrame &f)
    {
        Y3D_DryFrameBegin();
        draw(f);
        return Y3D_DryFrameEnd();
    }
};

TEST_F(RepeatTest, AFrameLikeTheShownOneIsFoundEqualAndNeitherDrawnNorShown)
{
    uint32_t drawn0 = 0, repeats0 = 0;
    Y3D_FrameCounts(&drawn0, &repeats0);
    RepeatFrame f;
    draw(f);
    EXPECT_FALSE(Y3D_FrameRepeated());   // nothing shown before it
    // The second frame finds the texture bound and resident that the first bound and loaded.
    draw(f);
    draw(f);
    EXPECT_TRUE(Y3D_FrameRepeated());
    uint32_t shown = plPresenterFrameCount(window);
    uint32_t inside = pixel(20, 20), outside = pixel(60, 40);

    plDevRecordStart();
    RepeatFrame red = f;
    red.clear = 0xFFFF0000u;
    red.diffuse = 0xFFFF0000u;
    EXPECT_EQ(dry(red), 0);
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "Clear"), 0);
    EXPECT_EQ(count(calls, "Draw"), 0);
    EXPECT_EQ(count(calls, "BeginScene"), 0);
    // The back buffer and the window keep the frame shown.
    EXPECT_EQ(pixel(20, 20), inside);
    EXPECT_EQ(pixel(60, 40), outside);
    EXPECT_EQ(plPresenterFrameCount(window), shown);

    EXPECT_EQ(dry(f), 1);
    EXPECT_EQ(dry(f), 1);
    EXPECT_EQ(plPresenterFrameCount(window), shown);
    uint32_t drawn = 0, repeats = 0;
    Y3D_FrameCounts(&drawn, &repeats);
    EXPECT_EQ(drawn - drawn0, shown);
    EXPECT_EQ(repeats - repeats0, 2u);
}

TEST_F(RepeatTest, EveryChangeOfWhatTheFrameDrawsMakesItDiffer)
{
    Y3DTEXTURE *other = solidTexture(0xFF00FF00u);   // the same pixels in another texture
    struct Case {
        const char *what;
        void (*change)(RepeatFrame *, Y3DTEXTURE *t, Y3DTEXTURE *other);
    } cases[] = {
        {"clear colour", [](RepeatFrame *f, Y3DTEXTURE *, Y3DTEXTURE *) { f->clear = 0xFF000081u; }},
        {"vertex colour", [](RepeatFrame *f, Y3DTEXTURE *, Y3DTEXTURE *) { f->diffuse = 0xFFFFFFFEu; }},
        {"render state", [](RepeatFrame *f, Y3DTEXTURE *, Y3DTEXTURE *) { f->zWrite = 0; }},
        {"transform", [](RepeatFrame *f, Y3DTEXTURE *, Y3DTEXTURE *) { f->shift = 1.5f; }},
        {"texture bound", [](RepeatFrame *f, Y3DTEXTURE *, Y3DTEXTURE *o) { f->texture = o; }},
        {"texture written", [](RepeatFrame *, Y3DTEXTURE *t, Y3DTEXTURE *) { fill(t, 0xFF00FF00u); }},
        {"gamma ramp", [](RepeatFrame *, Y3DTEXTURE *, Y3DTEXTURE *) { Y3D_SetGamma(1.25f); }},
        {"state left by calls between frames",
         [](RepeatFrame *, Y3DTEXTURE *, Y3DTEXTURE *) { Y3D_SetRenderState(PL_RS_DITHERENABLE, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RepeatFrame f;
        Y3D_SetRenderState(PL_RS_DITHERENABLE, 0);
        for (int i = 0; i < 3; i++)
            draw(f);
        ASSERT_TRUE(Y3D_FrameRepeated());
        ASSERT_EQ(dry(f), 1);
        RepeatFrame changed = f;
        c.change(&changed, t, other);
        EXPECT_EQ(dry(changed), 0);
        draw(changed);
        EXPECT_FALSE(Y3D_FrameRepeated());
    }
}

// A view coming to rest: the frame after the last move repeats it at once. The transforms the
// moving frames left on the device are not part of the still ones.
TEST_F(RepeatTest, AFrameSettingTheTransformsOfTheFrameBeforeRepeatsItWhateverCameEarlier)
{
    RepeatFrame moving, still, plain;
    moving.shift = 2.0f;
    still.shift = 3.0f;
    draw(moving);
    draw(still);
    draw(still);
    EXPECT_TRUE(Y3D_FrameRepeated());
    EXPECT_EQ(dry(still), 1);
    // A frame that sets none after one that did, and one with the transform of the frame before.
    draw(plain);
    EXPECT_EQ(dry(plain), 1);
    draw(moving);
    EXPECT_EQ(dry(moving), 1);
    draw(still);
    EXPECT_EQ(dry(moving), 0);
    // Each frame begins with the device's own transforms, whatever was set before it.
    Y3D_BeginFrame(0, 0);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t which = PL_TS_WORLD; which <= PL_TS_PROJECTION; which++) {
        std::vector<float> m(16);
        ASSERT_EQ(plDeviceGetTransform(Y3D_Context.device, which, m.data()), PL_OK);
        EXPECT_EQ(m, identity) << which;
    }
    Y3D_EndFrame(0);
}

TEST_F(RepeatTest, ARequestedFrameCaptureIsDrawnAlthoughTheViewRepeats)
{
    ScratchDir traces;
    ASSERT_EQ(setenv("YARO_DEVICE_TRACE", traces.path().c_str(), 1), 0);
    RepeatFrame f;
    for (int i = 0; i < 3; i++)
        draw(f);
    ASSERT_EQ(dry(f), 1);
    traces.write("request", "idle");
    // The request is taken at the next frame shown; the frame after it is captured.
    EXPECT_EQ(dry(f), 0);
    draw(f);
    EXPECT_EQ(dry(f), 0);
    draw(f);
    EXPECT_TRUE(traces.exists("idle.ytrace"));
    EXPECT_EQ(dry(f), 1);   // nothing wanted any more
    unsetenv("YARO_DEVICE_TRACE");
}

TEST_F(RepeatTest, ABackBufferNotShownOrRecreatedIsNeverTakenForTheShownFrame)
{
    RepeatFrame f;
    draw(f);
    draw(f);
    draw(f, 0);   // drawn, not shown: the back buffer no longer holds what the window shows
    EXPECT_EQ(dry(f), 0);
    draw(f);
    EXPECT_EQ(dry(f), 1);
    Y3D_ResizeContext();   // a new back buffer
    EXPECT_EQ(dry(f), 0);
}

}   // namespace
