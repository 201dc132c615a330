// The render-state cache, the named presets over render and texture-stage states, texture binding
// per stage and the translucency switch.
#include "engine/y3dstate.h"

#include "engine/y3dbatch.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddraw.h"
#include "engine/y3dframe.h"
#include "engine/y3dtexture.h"

// Turns named presets into render-state, texture-stage and texture calls on the device, adding
// each call sent to a running digest. Render states pass through s_set, which drops a value equal
// to the one in s_cache; texture-stage states pass through s_tss without such a test. The cache is
// not read back from the device, so Y3D_ResetRenderStates has to run on a new device to bring the
// two into step. Filter choices, bound textures and the translucency mode are kept in Y3D_Context,
// where later calls look them up.
static uint32_t s_cache[Y3D_RENDERSTATE_CACHED];

// Compare, draw the batch, cache, send.
static void s_set(uint32_t state, uint32_t value)
{
    // Leaves before the cache is touched, so it does not record a value that was not sent.
    if (!Y3D_Context.device)
        return;
    // Ids beyond the cache have nothing to compare with, so they flush and send even when the
    // value is unchanged.
    if (state >= Y3D_RENDERSTATE_CACHED) {
        Y3D_BatchFlush();
        Y3D_DigestWord((uint64_t)(0x100 + state) << 32 | value);
        plDeviceSetRenderState(Y3D_Context.device, state, value);
        return;
    }
    // Leaving before the flush lets primitives with equal states stay in one batch.
    if (s_cache[state] == value)
        return;
    Y3D_BatchFlush();
    s_cache[state] = value;
    // The id plus 0x100 fills the high half and the value the low half: state 7 with value 1 gives
    // 0x0000010700000001.
    Y3D_DigestWord((uint64_t)(0x100 + state) << 32 | value);
    plDeviceSetRenderState(Y3D_Context.device, state, value);
}

// Does not test the device itself; the callers here do so first. The digest id leaves 64 types per
// stage, so stage 1 type 1 becomes 0x241.
static void s_tss(uint32_t stage, uint32_t type, uint32_t value)
{
    Y3D_BatchFlush();
    Y3D_DigestWord((uint64_t)(0x200 + stage * 64 + type) << 32 | value);
    plDeviceSetTextureStageState(Y3D_Context.device, stage, type, value);
}

// The int goes through unchanged, so pass 0 or 1: a 2 would be cached and sent as 2, and a
// following 1 would count as a change.
void Y3D_SetZWrite(int on) { s_set(PL_RS_ZWRITEENABLE, (uint32_t)on); }
void Y3D_SetZFuncAlways(void) { s_set(PL_RS_ZFUNC, PL_CMP_ALWAYS); }
void Y3D_SetZFuncLess(void) { s_set(PL_RS_ZFUNC, PL_CMP_LESS); }
void Y3D_SetZFuncLessEqual(void) { s_set(PL_RS_ZFUNC, PL_CMP_LESSEQUAL); }
void Y3D_SetAlphaTest(int on) { s_set(PL_RS_ALPHATESTENABLE, (uint32_t)on); }
uint32_t Y3D_GetAlphaTest(void) { return s_cache[PL_RS_ALPHATESTENABLE]; }
void Y3D_SetAlphaFuncAlways(void) { s_set(PL_RS_ALPHAFUNC, PL_CMP_ALWAYS); }
void Y3D_SetAlphaFuncGreater(void) { s_set(PL_RS_ALPHAFUNC, PL_CMP_GREATER); }

// Gives the same factors as Y3D_SetBlendReplace, but with blending switched off rather than left
// on.
void Y3D_SetBlendOpaque(void)
{
    s_set(PL_RS_SRCBLEND, PL_BLEND_ONE);
    s_set(PL_RS_DESTBLEND, PL_BLEND_ZERO);
    s_set(PL_RS_ALPHABLENDENABLE, 0);
}

// Each of the three states is compared on its own, so going from Y3D_SetBlendAdd to
// Y3D_SetBlendAlphaAdd sends just the source factor.
static void s_blend(uint32_t src, uint32_t dest)
{
    s_set(PL_RS_ALPHABLENDENABLE, 1);
    s_set(PL_RS_SRCBLEND, src);
    s_set(PL_RS_DESTBLEND, dest);
}

void Y3D_SetBlendReplace(void) { s_blend(PL_BLEND_ONE, PL_BLEND_ZERO); }
void Y3D_SetBlendAdd(void) { s_blend(PL_BLEND_ONE, PL_BLEND_ONE); }
void Y3D_SetBlendAlpha(void) { s_blend(PL_BLEND_SRCALPHA, PL_BLEND_INVSRCALPHA); }
// The source itself is weighted by zero and the destination by the source colour, so the result is
// their product.
void Y3D_SetBlendMultiply(void) { s_blend(PL_BLEND_ZERO, PL_BLEND_SRCCOLOR); }
void Y3D_SetBlendAlphaAdd(void) { s_blend(PL_BLEND_SRCALPHA, PL_BLEND_ONE); }

void Y3D_SetCullMode(int mode)
{
    s_set(PL_RS_CULLMODE, mode == 1 ? PL_CULL_CW : mode == 2 ? PL_CULL_CCW : PL_CULL_NONE);
}

void Y3D_SetWireframe(int on)
{
    s_set(PL_RS_FILLMODE, on ? PL_FILL_WIREFRAME : PL_FILL_SOLID);
}

void Y3D_SetAntialias(int on)
{
    s_set(PL_RS_ANTIALIAS, on ? PL_ANTIALIAS_SORTINDEPENDENT : PL_ANTIALIAS_NONE);
}

void Y3D_SetMipLodBias(uint32_t value) { s_set(PL_RS_MIPMAPLODBIAS, value); }

// The channels are switches, not intensities: a non-zero argument gives 255. (1, 0, 200) becomes
// 0xFFFF00FF, with alpha at 255 throughout.
void Y3D_SetTextureFactor(int r, int g, int b)
{
    uint32_t c = 0xFF000000u | (r ? 0xFF0000u : 0) | (g ? 0xFF00u : 0) | (b ? 0xFFu : 0);
    s_set(PL_RS_TEXTUREFACTOR, c);
}

uint32_t Y3D_SetRenderState(uint32_t state, uint32_t value)
{
    if (!Y3D_Context.device)
        return 0;
    // Read before s_set overwrites it, so that the caller can put the old value back later.
    uint32_t old = state < Y3D_RENDERSTATE_CACHED ? s_cache[state] : 0;
    s_set(state, value);
    return old;
}

uint32_t Y3D_GetRenderState(uint32_t state)
{
    return state < Y3D_RENDERSTATE_CACHED ? s_cache[state] : 0;
}

// Texture-stage presets: never cached, every call reaches the device.
void Y3D_SetColorModulate(void)
{
    if (!Y3D_Context.device)
        return;
    s_tss(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    s_tss(0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    s_tss(0, PL_TSS_COLOROP, PL_TOP_MODULATE);
    // Ends the chain after stage 0, which also switches off the second stage of an earlier light
    // map.
    s_tss(1, PL_TSS_COLOROP, PL_TOP_DISABLE);
}

// Stage 0 works as in Y3D_SetColorModulate; stage 1 then combines its own texture, addressed by
// the second coordinate set, with the result of stage 0. The alpha operations are left as they
// were.
static void s_lightMap(uint32_t stage1Op)
{
    if (!Y3D_Context.device)
        return;
    s_tss(0, PL_TSS_TEXCOORDINDEX, 0);
    s_tss(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    s_tss(0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    s_tss(0, PL_TSS_COLOROP, PL_TOP_MODULATE);
    s_tss(1, PL_TSS_TEXCOORDINDEX, 1);
    s_tss(1, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    s_tss(1, PL_TSS_COLORARG2, PL_TA_CURRENT);
    s_tss(1, PL_TSS_COLOROP, stage1Op);
}

void Y3D_SetLightMapModulate(void) { s_lightMap(PL_TOP_MODULATE); }
void Y3D_SetLightMapAdd(void) { s_lightMap(PL_TOP_ADD); }

// Takes the dot product of the texture colour and the texture factor, so Y3D_SetTextureFactor
// supplies the other vector. Stage 1 keeps its operation.
void Y3D_SetColorDot3(void)
{
    if (!Y3D_Context.device)
        return;
    s_tss(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    s_tss(0, PL_TSS_COLORARG2, PL_TA_TFACTOR);
    s_tss(0, PL_TSS_COLOROP, PL_TOP_DOTPRODUCT3);
}

static void s_alpha(uint32_t arg1, uint32_t arg2, uint32_t op)
{
    if (!Y3D_Context.device)
        return;
    s_tss(0, PL_TSS_ALPHAARG1, arg1);
    s_tss(0, PL_TSS_ALPHAARG2, arg2);
    s_tss(0, PL_TSS_ALPHAOP, op);
    s_tss(1, PL_TSS_ALPHAOP, PL_TOP_DISABLE);
}

// SELECTARG1 passes the first argument through, so the second has no effect on the result.
void Y3D_SetAlphaFromTexture(void) { s_alpha(PL_TA_TEXTURE, PL_TA_CURRENT, PL_TOP_SELECTARG1); }
void Y3D_SetAlphaFromDiffuse(void) { s_alpha(PL_TA_DIFFUSE, PL_TA_CURRENT, PL_TOP_SELECTARG1); }

void Y3D_SetAlphaModulate(void)
{
    // With the workaround on, diffuse alpha plays no part and the texture's alpha is used alone.
    if (Y3D_Context.alphaModulateWorkaround)
        Y3D_SetAlphaFromTexture();
    else
        s_alpha(PL_TA_DIFFUSE, PL_TA_TEXTURE, PL_TOP_MODULATE);
}

void Y3D_SetAlphaAdd(void) { s_alpha(PL_TA_DIFFUSE, PL_TA_TEXTURE, PL_TOP_ADD); }

void Y3D_SetTextureWrap(int stage)
{
    if (Y3D_Context.device)
        s_tss(stage ? 1 : 0, PL_TSS_ADDRESS, PL_TADDRESS_WRAP);
}

void Y3D_SetTextureClamp(int stage)
{
    if (Y3D_Context.device)
        s_tss(stage ? 1 : 0, PL_TSS_ADDRESS, PL_TADDRESS_CLAMP);
}

static void s_filter(uint32_t stage, int linear)
{
    s_tss(stage, PL_TSS_MAGFILTER, linear ? PL_TFG_LINEAR : PL_TFG_POINT);
    s_tss(stage, PL_TSS_MINFILTER, linear ? PL_TFN_LINEAR : PL_TFN_POINT);
    // Mip levels are picked, not blended, even when the other two filters are linear.
    s_tss(stage, PL_TSS_MIPFILTER, PL_TFP_POINT);
}

void Y3D_SetTextureFilter(int stage, int on)
{
    uint32_t s = stage ? 1 : 0;
    // Remembered even without a device, since Y3D_RestoreFilter works from this value.
    // Y3D_ResetRenderStates sets it back to 1.
    Y3D_Context.filter[s] = on;
    if (Y3D_Context.device)
        s_filter(s, on);
}

// Leaves Y3D_Context.filter alone, so Y3D_RestoreFilter can bring the chosen filters back
// afterwards.
void Y3D_SetFilterPoint(void)
{
    if (!Y3D_Context.device)
        return;
    s_filter(0, 0);
    s_filter(1, 0);
}

void Y3D_RestoreFilter(void)
{
    if (!Y3D_Context.device)
        return;
    // A stage remembered as point needs no call, because Y3D_SetFilterPoint has already left it
    // that way.
    for (uint32_t s = 0; s < 2; s++)
        if (Y3D_Context.filter[s])
            s_filter(s, 1);
}

int Y3D_SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (Y3D_Context.device)
        s_tss(stage, type, value);
    return 0;
}

void Y3D_SetTexture(int stage, Y3DTEXTURE *texture)
{
    if (!Y3D_Context.device)
        return;
    int s = stage ? 1 : 0;
    // The same pointer counts as bound already: no upload, no flush and no device call.
    if (texture == Y3D_Context.stageTexture[s])
        return;
    // The upload has to succeed before deviceCopy is read and bound.
    if (texture && Y3D_TextureUpload(texture)) {
        Y3D_BatchFlush();
        Y3D_DigestWord(0x300u + (uint64_t)s);
        Y3D_DigestWord((uint64_t)(uintptr_t)texture->deviceCopy);
        plDeviceSetTexture(Y3D_Context.device, (uint32_t)s, texture->deviceCopy);
        Y3D_Context.stageTexture[s] = texture;
        return;
    }
    // No texture, or one that cannot be made resident: the stage draws untextured.
    Y3D_BatchFlush();
    Y3D_DigestWord(0x300u + (uint64_t)s);
    Y3D_DigestWord(0);
    plDeviceSetTexture(Y3D_Context.device, (uint32_t)s, nullptr);
    // Null is stored, not the texture that failed, so the next call with that texture tries the
    // upload again.
    Y3D_Context.stageTexture[s] = nullptr;
}

// Returns 0 and changes nothing when translucency is unavailable. Mode 2 adds stippling to the
// blend states; Y3D_EndTranslucent tests the same mode, so it must not change in between.
int Y3D_BeginTranslucent(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device || c.translucencyMode == 0)
        return 0;
    if (c.translucencyMode == 2)
        s_set(PL_RS_STIPPLEDALPHA, 1);
    s_set(PL_RS_ALPHABLENDENABLE, 1);
    s_set(PL_RS_SRCBLEND, c.translucentSrc);
    s_set(PL_RS_DESTBLEND, c.translucentDest);
    c.translucentActive = 1;
    return 1;
}

void Y3D_EndTranslucent(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device || c.translucencyMode == 0)
        return;
    if (c.translucencyMode == 2)
        s_set(PL_RS_STIPPLEDALPHA, 0);
    // Goes back to opaque drawing, not to whatever blend was set before Y3D_BeginTranslucent.
    s_set(PL_RS_ALPHABLENDENABLE, 0);
    s_set(PL_RS_SRCBLEND, PL_BLEND_ONE);
    s_set(PL_RS_DESTBLEND, PL_BLEND_ZERO);
    c.translucentActive = 0;
}

int Y3D_IsTranslucent(void)
{
    return Y3D_Context.translucentActive;
}

// Sent unconditionally and cached, in this order.
static const struct {
    // Some of these are starting values that Y3D_ResetRenderStates replaces afterwards: ZENABLE
    // goes out as 0 here and becomes 1 when there is a depth buffer.
    uint32_t state, value;
} s_defaults[] = {
    {PL_RS_TEXTUREHANDLE, 0},    {PL_RS_ANTIALIAS, 0},         {PL_RS_TEXTUREADDRESS, 1},
    {PL_RS_TEXTUREPERSPECTIVE, 0}, {PL_RS_WRAPU, 0},           {PL_RS_WRAPV, 0},
    {PL_RS_ZENABLE, 0},          {PL_RS_FILLMODE, 3},          {PL_RS_SHADEMODE, 2},
    {PL_RS_LINEPATTERN, 0},      {PL_RS_MONOENABLE, 0},        {PL_RS_ROP2, 13},
    {PL_RS_PLANEMASK, 0xFFFFFFFFu}, {PL_RS_ZWRITEENABLE, 0},   {PL_RS_ALPHATESTENABLE, 0},
    {PL_RS_LASTPIXEL, 1},        {PL_RS_TEXTUREMAG, 1},        {PL_RS_TEXTUREMIN, 1},
    {PL_RS_SRCBLEND, 2},         {PL_RS_DESTBLEND, 1},         {PL_RS_TEXTUREMAPBLEND, 4},
    {PL_RS_CULLMODE, 1},         {PL_RS_ZFUNC, 4},             {PL_RS_ALPHAREF, 0},
    {PL_RS_ALPHAFUNC, 8},        {PL_RS_DITHERENABLE, 0},      {PL_RS_ALPHABLENDENABLE, 0},
    {PL_RS_FOGENABLE, 0},        {PL_RS_SPECULARENABLE, 1},
};

// Clears the cache, sends the defaults past the comparison, then adjusts them through s_set. The
// order matters: once the defaults are cached, s_set can tell which adjustments are real changes.
void Y3D_ResetRenderStates(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    plDevice_t *dev = c.device;
    if (!dev)
        return;
    for (uint32_t i = 0; i < Y3D_RENDERSTATE_CACHED; i++)
        s_cache[i] = 0;
    // Neither compares nor flushes. With the cache just zeroed, s_set would drop each default of 0
    // and the device would keep its old value.
    auto send = [&](uint32_t state, uint32_t value) {
        if (state < Y3D_RENDERSTATE_CACHED)
            s_cache[state] = value;
        Y3D_DigestWord((uint64_t)(0x100 + state) << 32 | value);
        plDeviceSetRenderState(dev, state, value);
    };
    for (const auto &d : s_defaults)
        send(d.state, d.value);
    for (uint32_t s = 30; s <= 39; s++)
        send(s, 0);
    send(PL_RS_LIGHTING, 0);
    for (uint32_t s = PL_RS_STIPPLEPATTERN00; s < PL_RS_STIPPLEPATTERN00 + 32; s++)
        send(s, 0);

    // Device-dependent states, through the cache.
    const plPrimCaps_t &tri = c.currentDevice->desc.triCaps;
    if (tri.rasterCaps & PL_PRASTERCAPS_DITHER)
        s_set(PL_RS_DITHERENABLE, 1);
    // The x-only variant is a fallback for devices that do not report full subpixel support.
    if (tri.rasterCaps & PL_PRASTERCAPS_SUBPIXEL)
        s_set(PL_RS_SUBPIXEL, 1);
    else if (tri.rasterCaps & PL_PRASTERCAPS_SUBPIXELX)
        s_set(PL_RS_SUBPIXELX, 1);
    if (c.zBuffer) {
        s_set(PL_RS_ZENABLE, 1);
        s_set(PL_RS_ZWRITEENABLE, 1);
        s_set(PL_RS_ZFUNC, PL_CMP_LESSEQUAL);
    } else {
        s_set(PL_RS_ZENABLE, 0);
        s_set(PL_RS_ZWRITEENABLE, 0);
    }
    s_set(PL_RS_CULLMODE, PL_CULL_NONE);
    s_set(PL_RS_SHADEMODE, PL_SHADE_GOURAUD);
    s_set(PL_RS_TEXTUREPERSPECTIVE, 1);
    s_set(PL_RS_TEXTUREMAPBLEND, 4);
    s_set(PL_RS_TEXTUREHANDLE, 0);

    // Engine choices from the capabilities.
    c.pointSupport = c.currentDevice->desc.lineCaps.shadeCaps ? 1 : 0;
    c.lineSwitch = 1;
    // Real alpha blending is preferred to stippling. Mode 0 turns Y3D_BeginTranslucent and
    // Y3D_EndTranslucent into no-ops.
    if (tri.shadeCaps & PL_PSHADECAPS_ALPHAGOURAUDBLEND)
        c.translucencyMode = 1;
    else if (tri.shadeCaps & PL_PSHADECAPS_ALPHAGOURAUDSTIPPLED)
        c.translucencyMode = 2;
    else
        c.translucencyMode = 0;
    c.translucentActive = 0;
    // Both factors must be supported for the usual pair; if either is missing, one combined mode
    // is used for source and destination.
    if ((tri.srcBlendCaps & PL_BLENDCAP(PL_BLEND_SRCALPHA)) && (tri.destBlendCaps & PL_BLENDCAP(PL_BLEND_INVSRCALPHA))) {
        c.translucentSrc = PL_BLEND_SRCALPHA;
        c.translucentDest = PL_BLEND_INVSRCALPHA;
    } else {
        c.translucentSrc = c.translucentDest = PL_BLEND_BOTHSRCALPHA;
    }
    c.fogFlag = 0;
    c.fogStartDepth = c.fogGuardDepth = 2.0f;
    c.fogMethod = (tri.rasterCaps & PL_PRASTERCAPS_FOGVERTEX) ? 2 : 0;
    // Records linear filtering for both stages as well as sending it, so that a later
    // Y3D_RestoreFilter agrees with the device.
    for (uint32_t s = 0; s < 2; s++) {
        c.filter[s] = 1;
        s_filter(s, 1);
    }
    s_set(PL_RS_ALPHATESTENABLE, 0);
    s_set(PL_RS_ALPHAREF, 0x8080);
}
