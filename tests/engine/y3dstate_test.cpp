// Render-state cache: the default table, one flush for an effective change and none for an
// unchanged state, the presets' mappings, uncached ids, texture binding and translucency.
#include "tests/engine/y3denginefixture.h"

namespace {

// Compares three views of the state: the engine's cached values, what the device holds, and the
// recorded list of device calls. plDevRecordTake() hands over the calls made since the last take
// and recording goes on, so a test can take several times after one start.
class StateTest : public EngineTest {
protected:
    // Queues one fan so that a flush shows up as a draw call.
    void pendFan()
    {
        // The fan stays in the batch until something flushes it, so a draw call in the record
        // marks the moment a state change forced it out.
        Y3DTLVERTEX *v = Y3D_BatchFan(nullptr, 4);
        ASSERT_NE(v, nullptr);
        quad(v, 0, 0, 4, 4, 0.5f, 0xFFFFFFFFu);
    }
    // Asks the device directly, so a filter check shows what really arrived there and not just
    // what the engine stored.
    static uint32_t tss(uint32_t stage, uint32_t type)
    {
        uint32_t v = 0;
        plDeviceGetTextureStageState(Y3D_Context.device, stage, type, &v);
        return v;
    }
};

// Creates the context by hand instead of through open(), so that recording already runs when the
// default states are sent.
TEST_F(StateTest, DefaultTableAndDerivedSettings)
{
    start();
    window = plPresenterCreateHeadless(0, 0, 64, 48);
    plDevRecordStart();
    ASSERT_EQ(Y3D_CreateContext(window, 0, 64, 48, 32, 0, 0, 0), Y3D_OK);
    auto calls = plDevRecordTake();
    // 29 table entries, states 30..39, lighting and 32 stipple patterns, each sent once at least.
    EXPECT_EQ(count(calls, "SetRenderState 137 0"), 1);
    // Values are recorded as unsigned decimals: 4294967295 is 0xFFFFFFFF.
    EXPECT_EQ(count(calls, "SetRenderState 13 4294967295"), 1);
    EXPECT_EQ(count(calls, "SetRenderState 95 0"), 1);
    EXPECT_EQ(count(calls, "SetRenderState 24 32896"), 1);   // alpha reference 0x8080
    const struct {
        uint32_t state, value;
    } want[] = {{PL_RS_ZENABLE, 1},       {PL_RS_ZWRITEENABLE, 1}, {PL_RS_ZFUNC, PL_CMP_LESSEQUAL},
                {PL_RS_CULLMODE, 1},      {PL_RS_SHADEMODE, 2},    {PL_RS_TEXTUREPERSPECTIVE, 1},
                {PL_RS_SUBPIXEL, 1},      {PL_RS_DITHERENABLE, 0}, {PL_RS_ALPHAREF, 0x8080},
                {PL_RS_ROP2, 13},         {PL_RS_FOGENABLE, 0},    {PL_RS_SPECULARENABLE, 1}};
    // Cache and device must agree on each value. If they differed after creation, a later call
    // could be skipped as unchanged while the device held something else.
    for (auto w : want) {
        EXPECT_EQ(Y3D_GetRenderState(w.state), w.value) << w.state;
        uint32_t dev = 0;
        plDeviceGetRenderState(Y3D_Context.device, w.state, &dev);
        EXPECT_EQ(dev, w.value) << w.state;
    }
    EXPECT_EQ(Y3D_Context.pointSupport, 1);
    EXPECT_EQ(Y3D_Context.translucencyMode, 1);
    EXPECT_EQ(Y3D_Context.translucentSrc, (uint32_t)PL_BLEND_SRCALPHA);
    EXPECT_EQ(Y3D_Context.fogMethod, 2);
    EXPECT_EQ(tss(1, PL_TSS_MAGFILTER), (uint32_t)PL_TFG_LINEAR);
    EXPECT_EQ(tss(0, PL_TSS_MIPFILTER), (uint32_t)PL_TFP_POINT);
}

// The fan is pending throughout the first part, so a needless flush by any of the three calls
// would show as a draw call in the record.
TEST_F(StateTest, UnchangedStateCostsNothingAndAChangedPresetFlushesOnce)
{
    open();
    Y3D_BeginFrame(0, 0);
    pendFan();
    plDevRecordStart();
    Y3D_SetBlendOpaque();   // already the defaults
    Y3D_SetZWrite(1);
    Y3D_SetCullMode(0);
    EXPECT_TRUE(plDevRecordTake().empty());

    Y3D_SetBlendAlpha();
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 4u);
    // The draw must come first, since the fan was queued under the old blending and would
    // otherwise be drawn with the new. Three states change but the fan is flushed once, as the
    // batch is empty after the first. rfind with position 0 is a test for the beginning of the
    // string.
    EXPECT_EQ(calls[0].rfind("DrawIndexedPrimitive", 0), 0u);
    EXPECT_EQ(calls[1], "SetRenderState 27 1");
    EXPECT_EQ(calls[2], "SetRenderState 19 5");
    EXPECT_EQ(calls[3], "SetRenderState 20 6");
    Y3D_EndFrame(0);
}

TEST_F(StateTest, PresetMappingsAndStageChoice)
{
    open();
    const struct {
        int mode;
        uint32_t cull;
    } culls[] = {{1, PL_CULL_CW}, {2, PL_CULL_CCW}, {0, PL_CULL_NONE}, {5, PL_CULL_NONE}, {-1, PL_CULL_NONE}};
    // Modes other than 1 and 2, negative ones included, turn culling off.
    for (auto c : culls) {
        Y3D_SetCullMode(c.mode);
        EXPECT_EQ(Y3D_GetRenderState(PL_RS_CULLMODE), c.cull) << c.mode;
    }
    // Three components from 0 to 1 become bytes under a full alpha: (1, 0, 1) gives FF, 00, FF
    // after the leading FF.
    Y3D_SetTextureFactor(1, 0, 1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_TEXTUREFACTOR), 0xFFFF00FFu);
    Y3D_SetWireframe(1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_FILLMODE), (uint32_t)PL_FILL_WIREFRAME);
    // The setter returns the value it replaces, which lets a caller put the old state back later.
    EXPECT_EQ(Y3D_SetRenderState(PL_RS_FILLMODE, PL_FILL_SOLID), (uint32_t)PL_FILL_WIREFRAME);

    Y3DTEXTURE *t = solidTexture(0xFFFFFFFFu);
    // Stage 7 lands in slot 1 and leaves slot 0 alone. Asking for stage 1 with the same texture is
    // therefore a repeat, and the switch counter stays at 1.
    Y3D_SetTexture(7, t);
    EXPECT_EQ(Y3D_Context.stageTexture[1], t);
    EXPECT_EQ(Y3D_Context.stageTexture[0], nullptr);
    plDevRecordStart();
    Y3D_SetTexture(1, t);   // already bound: not even the residency step
    EXPECT_TRUE(plDevRecordTake().empty());
    EXPECT_EQ(Y3D_FrameStats.textureSwitches, 1u);

    // Only stage 1 is set to point filtering. Forcing point filtering must not overwrite the
    // stored settings: restoring brings stage 0 back to linear and leaves stage 1 on point.
    Y3D_SetTextureFilter(1, 0);
    Y3D_SetFilterPoint();
    Y3D_RestoreFilter();
    EXPECT_EQ(tss(0, PL_TSS_MAGFILTER), (uint32_t)PL_TFG_LINEAR);
    EXPECT_EQ(tss(1, PL_TSS_MAGFILTER), (uint32_t)PL_TFG_POINT);
    EXPECT_EQ(tss(1, PL_TSS_MINFILTER), (uint32_t)PL_TFN_POINT);
}

// Both identical calls send their four stage states, 8 in all, unlike render states, where a
// repeated value is dropped.
TEST_F(StateTest, TextureStagePresetsAreNeverCached)
{
    open();
    plDevRecordStart();
    Y3D_SetColorModulate();
    Y3D_SetColorModulate();
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "SetTextureStageState"), 8);
    EXPECT_EQ(calls[2], "SetTextureStageState 0 1 4");   // COLOROP = MODULATE
    EXPECT_EQ(calls[3], "SetTextureStageState 1 1 1");   // stage 1 COLOROP = DISABLE

    Y3D_SetAlphaModulate();
    calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SetTextureStageState 0 5 0");   // ALPHAARG1 = DIFFUSE
    EXPECT_EQ(calls[2], "SetTextureStageState 0 4 4");   // ALPHAOP = MODULATE

    // With the workaround on, alpha is taken from the texture alone instead of being multiplied by
    // the diffuse alpha; the number of calls stays at four.
    Y3D_Context.alphaModulateWorkaround = 1;
    Y3D_SetAlphaModulate();
    calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SetTextureStageState 0 5 2");   // ALPHAARG1 = TEXTURE
    EXPECT_EQ(calls[2], "SetTextureStageState 0 4 2");   // ALPHAOP = SELECTARG1
}

// There is no cache slot for these ids, so the previous value is reported as 0 and a repeated
// value is sent again. A flush is still needed because the state may affect the pending fan; only
// the first call finds one to draw.
TEST_F(StateTest, StateIdsBeyondTheCacheAreSentUncached)
{
    open();
    Y3D_BeginFrame(0, 0);
    pendFan();
    plDevRecordStart();
    EXPECT_EQ(Y3D_SetRenderState(PL_RS_LIGHTING, 1), 0u);
    EXPECT_EQ(Y3D_SetRenderState(PL_RS_LIGHTING, 1), 0u);
    EXPECT_EQ(Y3D_SetRenderState(5000, 1), 0u);   // refused by the device, no harm done
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "DrawIndexedPrimitive"), 1);
    EXPECT_EQ(count(calls, "SetRenderState 137 1"), 2);
    EXPECT_EQ(Y3D_GetRenderState(5000), 0u);
    Y3D_EndFrame(0);
}

// No open() here, so the setters must return quietly and report 0. The filter choice is the
// exception: it is kept in the context even though nothing can be sent.
TEST_F(StateTest, NothingWithoutADeviceButTheFilterSetting)
{
    plDevRecordStart();
    Y3D_SetBlendAdd();
    Y3D_SetColorModulate();
    Y3D_SetTextureFilter(1, 0);
    EXPECT_EQ(Y3D_SetRenderState(PL_RS_ZFUNC, 2), 0u);
    EXPECT_EQ(Y3D_BeginTranslucent(), 0);
    EXPECT_TRUE(plDevRecordTake().empty());
    EXPECT_EQ(Y3D_Context.filter[1], 0);
}

// Begin picks the method by what the device can do and returns 0 if there is none. End must put
// back the opaque states, so the checks after it look at the defaults again.
TEST_F(StateTest, TranslucencyModes)
{
    open();
    EXPECT_EQ(Y3D_BeginTranslucent(), 1);
    EXPECT_EQ(Y3D_IsTranslucent(), 1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_DESTBLEND), (uint32_t)PL_BLEND_INVSRCALPHA);
    Y3D_EndTranslucent();
    EXPECT_EQ(Y3D_IsTranslucent(), 0);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_SRCBLEND), (uint32_t)PL_BLEND_ONE);

    // Stippled on a device without blended alpha; nothing at all on one without either.
    Y3D_Close();
    // The capabilities are changed while no context is open, so that the next open() creates its
    // device from the edited profile.
    profile.drivers[0].devices[0].desc.triCaps.shadeCaps = PL_PSHADECAPS_ALPHAGOURAUDSTIPPLED;
    plPresenterDestroy(window);
    window = nullptr;
    open();
    EXPECT_EQ(Y3D_BeginTranslucent(), 1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_STIPPLEDALPHA), 1u);
    Y3D_EndTranslucent();
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_STIPPLEDALPHA), 0u);

    Y3D_Close();
    profile.drivers[0].devices[0].desc.triCaps.shadeCaps = 0;
    plPresenterDestroy(window);
    window = nullptr;
    open();
    plDevRecordStart();
    EXPECT_EQ(Y3D_BeginTranslucent(), 0);
    // Callers may pair End with a Begin that returned 0: it must send nothing.
    Y3D_EndTranslucent();
    EXPECT_TRUE(plDevRecordTake().empty());
}

}  // namespace
