// Textures and pixel formats: colour packing, format descriptions and search, loads only when
// changed, least-recently-used eviction under a video-memory budget, sizing, mip building.
#include <cmath>
#include <cstring>

#include "tests/engine/y3denginefixture.h"

namespace {

// Checks textures by their effects: pixels read back under a lock, loads seen in the device's call
// record, and copies that come and go in video memory. The tests of packing and descriptions need
// no engine; the others open one, and change profile before open() where they need a small memory
// budget or a software device. The path behind much of it is that writing pixels marks a texture
// dirty, the next bind loads it into a device copy, and eviction drops that copy and marks the
// texture dirty again.
class TextureTest : public EngineTest {};

// Sets only the raw format and lets the describer derive the rest of the record, such as the
// channels and bytesPerPixel that the pack and unpack calls need. The caller's text buffer must
// hold 96 bytes.
Y3DPIXELFORMAT describe(plFormatId_t id, char *text)
{
    Y3DPIXELFORMAT pf = {};
    pf.format = plPixelFormatOf(id);
    Y3D_PixelFormatDescribe(&pf, text, 96);
    return pf;
}

TEST(Y3DPixel, PackAndUnpackRepeatTopBitsOnce)
{
    char text[96];
    Y3DPIXELFORMAT p565 = describe(PL_FMT_R5G6B5, text);
    EXPECT_STREQ(text, "RGB 5-6-5\t(16-bit)");
    uint32_t r, g, b, a;
    // Five set bits are 31, widened to 31 << 3 | 31 >> 2 = 255. The raw form further down only
    // shifts and stops at 248. Alpha has no bits in this format and reads as 0.
    Y3D_PixelUnpack(&p565.channels, 0xFFFF, &r, &g, &b, &a);
    EXPECT_EQ(r, 255u);
    EXPECT_EQ(g, 255u);
    EXPECT_EQ(b, 255u);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(Y3D_PixelPack(&p565.channels, 255, 255, 255, 255), 0xFFFFu);
    Y3D_PixelUnpackRaw(&p565.channels, 0xFFFF, &r, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 248u);

    Y3DPIXELFORMAT p1555 = describe(PL_FMT_A1R5G5B5, text);
    EXPECT_STREQ(text, "RGB 5-5-5-1\t(16-bit)");
    // The top bits are repeated once and no more, so a single alpha bit gives 128 + 64 = 192 and
    // does not reach 255.
    Y3D_PixelUnpack(&p1555.channels, 0x8000, &r, &g, &b, &a);
    EXPECT_EQ(a, 192u);
    EXPECT_EQ(r, 0u);

    Y3DPIXELFORMAT p8888 = describe(PL_FMT_A8R8G8B8, text);
    EXPECT_STREQ(text, "RGB 8-8-8-8\t(32-bit)");
    EXPECT_EQ(Y3D_PixelPack(&p8888.channels, 0x12, 0x34, 0x56, 0x78), 0x78123456u);
    Y3D_PixelUnpack(&p8888.channels, 0x78123456u, &r, &g, &b, &a);
    EXPECT_EQ(r, 0x12u);
    EXPECT_EQ(a, 0x78u);
    EXPECT_EQ(p8888.bytesPerPixel, 4u);
    // The pixel is still 32 bits wide, but without an alpha mask the fourth number drops out of
    // the text.
    Y3DPIXELFORMAT px = describe(PL_FMT_X8R8G8B8, text);
    EXPECT_STREQ(text, "RGB 8-8-8\t(32-bit)");
    EXPECT_EQ(px.channels.c[3].bits, 0u);
}

TEST(Y3DPixel, DescriptionsOfOtherKinds)
{
    // The numbers in the text are the widths of the masks: 0xFF00, 0xF0 and 0xF give 8-4-4.
    // Palette wins where the RGB flag is set too. The DXT1 row has a bit count of 0 and must still
    // read 16-bit, so its depth cannot come from that field. A kind of 0 goes with a format the
    // describer does not support.
    const struct {
        plPixelFormat_t f;
        uint32_t kind;
        const char *text;
    } cases[] = {
        {{PL_PF_RGB | PL_PF_PALETTE8, 0, 8, {0, 0, 0, 0}, 0}, Y3D_PF_PALETTE8, "Palette 8-bit"},
        {{PL_PF_YUV, 0, 16, {0xFF00, 0xF0, 0xF, 0}, 0}, Y3D_PF_YUV, "YUV 8-4-4\t(16-bit)"},
        {{PL_PF_BUMPDUDV | PL_PF_BUMPLUMINANCE, 0, 16, {0x1F, 0x3E0, 0xFC00, 0}, 0}, Y3D_PF_BUMPDUDV,
         "BUMP 5-5-6\t(16-bit)"},
        {{PL_PF_LUMINANCE, 0, 16, {0xFF, 0, 0, 0xFF00}, 0}, Y3D_PF_LUMINANCE, "LUMA 8-8\t(16-bit)"},
        {{PL_PF_FOURCC, 'D' | 'X' << 8 | 'T' << 16 | '1' << 24, 0, {0, 0, 0, 0}, 0}, Y3D_PF_FOURCC,
         "FourCC (DXT1)\t(16-bit)"},
        {{PL_PF_ZBUFFER, 0, 16, {0xFFFF, 0, 0, 0}, 0}, 0, "[unsupported]"},
    };
    for (const auto &c : cases) {
        Y3DPIXELFORMAT pf = {};
        pf.format = c.f;
        char text[96];
        Y3D_PixelFormatDescribe(&pf, text, sizeof text);
        EXPECT_EQ(pf.kind, c.kind) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(TextureTest, FormatListOfTheContext)
{
    EXPECT_EQ(Y3D_PixelFormatFind(6, 5, 5, 5, 1), nullptr);   // no context
    open();
    Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 1);
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(plPixelFormatId(&pf->format), PL_FMT_A1R5G5B5);
    EXPECT_EQ(Y3D_ListFindName(Y3D_Context.pixelFormatList, "RGB 5-5-5-1\t(16-bit)", nullptr, nullptr), 2);
    // The match is exact: a near format such as 8-8-8-8 is not offered in place of 8-8-8-1.
    EXPECT_EQ(Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 1), nullptr);
    EXPECT_EQ(Y3D_TextureCreate(nullptr, 0), nullptr);
    Y3D_CloseContext();
    EXPECT_EQ(Y3D_Context.pixelFormatList, nullptr);   // the records go with the context
    EXPECT_EQ(Y3D_TextureCreate(nullptr, 0), nullptr);
}

TEST_F(TextureTest, LoadedOnlyWhenChangedSinceTheLastBind)
{
    open();
    Y3DTEXTURE *a = solidTexture(0xFF0000FFu);
    Y3DTEXTURE *b = solidTexture(0xFF00FF00u);
    plDevRecordStart();
    Y3D_SetTexture(0, a);
    Y3D_SetTexture(0, b);
    Y3D_SetTexture(0, a);
    // Three binds cost two loads, since a still has its copy when it comes back. Taking the record
    // also empties it and leaves recording on, so each count below covers only the calls since the
    // last one.
    EXPECT_EQ(count(plDevRecordTake(), "Load "), 2);
    EXPECT_FALSE(a->dirty);

    // A read lock changes nothing; a write lock makes the next bind load again.
    void *p;
    int pitch;
    ASSERT_EQ(Y3D_TextureLockRead(a, 0, &p, &pitch), 1);
    Y3D_TextureUnlock(a, 0);
    // Binding b first makes the following bind of a a real change of texture.
    Y3D_SetTexture(0, b);
    Y3D_SetTexture(0, a);
    EXPECT_EQ(count(plDevRecordTake(), "Load "), 0);
    fill(a, 0xFFFFFFFFu);
    Y3D_SetTexture(0, b);
    Y3D_SetTexture(0, a);
    EXPECT_EQ(count(plDevRecordTake(), "Load "), 1);
    EXPECT_EQ(Y3D_FrameStats.textureLoads, 3u);
    // Every bind above changes the texture: 3 + 2 + 2 = 7 switches, against 2 + 0 + 1 = 3 loads.
    EXPECT_EQ(Y3D_FrameStats.textureSwitches, 7u);
}

TEST_F(TextureTest, SoftwareDeviceSamplesTheSystemSurface)
{
    plDrawProfileSoftware(&profile);
    open();
    Y3DTEXTURE *a = solidTexture(0xFF0000FFu);
    plDevRecordStart();
    // The frame counters are the process's: an earlier test's loads may still stand.
    const uint32_t loads = Y3D_FrameStats.textureLoads;
    Y3D_SetTexture(0, a);
    EXPECT_EQ(count(plDevRecordTake(), "Load "), 0);
    // The device copy is the system surface itself, so there is nothing to load and no second set
    // of pixels.
    EXPECT_EQ(a->deviceCopy, a->surface);
    EXPECT_EQ(Y3D_FrameStats.textureLoads, loads);
}

TEST_F(TextureTest, LeastRecentlyUsedCopyGoesFirst)
{
    // The budget is read from the profile on opening, so it is set first. One copy takes 16 * 16 *
    // 4 = 1024 bytes, and a third does not fit in 2048.
    profile.textureMemoryBytes = 2 * 16 * 16 * 4;   // two 16 x 16 copies
    open();
    Y3DTEXTURE *a = solidTexture(0xFFFF0000u), *b = solidTexture(0xFF00FF00u), *c = solidTexture(0xFF0000FFu);
    auto resident = [](Y3DTEXTURE *t) { return t->resident != nullptr; };
    Y3D_SetTexture(0, a);
    Y3D_SetTexture(0, b);
    Y3D_SetTexture(0, c);
    EXPECT_FALSE(resident(a));
    EXPECT_TRUE(resident(b));
    EXPECT_TRUE(resident(c));
    // Both copies are resident, so these two binds only renew their use and leave b older than c.
    // Loading a must then push out b, even though c was also there before it.
    Y3D_SetTexture(0, b);
    Y3D_SetTexture(0, c);
    Y3D_SetTexture(0, a);
    EXPECT_FALSE(resident(b));
    EXPECT_TRUE(resident(c));
    // Losing its copy marks b dirty, which is what makes its next bind load it again.
    EXPECT_TRUE(a->dirty == 0 && b->dirty == 1);
    // Going round A, B, C the copies leave in that order too.
    Y3D_SetTexture(0, b);
    // Before b came back the copies were c and a, with c used longer ago.
    EXPECT_FALSE(resident(c));
    Y3D_SetTexture(0, c);
    EXPECT_FALSE(resident(a));
}

// A batch queued with a texture is drawn with it even when binding the next one evicts it.
TEST_F(TextureTest, EvictingTheBoundTextureDrawsItsPendingBatchFirst)
{
    profile.textureMemoryBytes = 16 * 16 * 4;   // one copy
    open(32, 32);
    Y3DTEXTURE *a = solidTexture(0xFFFF0000u), *b = solidTexture(0xFF0000FFu);
    Y3DTLVERTEX v[4];
    Y3D_BeginFrame(1, 1);
    quad(v, 0, 0, 16, 32, 0.5f, 0xFFFFFFFFu);
    Y3D_DrawTexturedFan(a, v, 4);
    quad(v, 16, 0, 32, 32, 0.5f, 0xFFFFFFFFu);
    // There is room for one copy, so binding b throws out a while the first fan may still be
    // waiting. That fan must reach the device before the copy goes, or the left half would not
    // come out red.
    Y3D_DrawTexturedFan(b, v, 4);
    Y3D_EndFrame(0);
    EXPECT_EQ(pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(pixel(20, 4), 0xFF0000FFu);
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 4u);
}

TEST_F(TextureTest, SizingKeepsPixelsOnlyForTheSameShape)
{
    open();
    Y3DTEXTURE *t = solidTexture(0xFF123456u, 8, 8);
    uint32_t *p;
    int pitch;
    ASSERT_EQ(Y3D_TextureSetSize(t, 8, 8, 0), 1);
    ASSERT_EQ(Y3D_TextureLockRead(t, 0, (void **)&p, &pitch), 1);
    EXPECT_EQ(p[0], 0xFF123456u);
    EXPECT_EQ(Y3D_TextureLockRead(t, 0, (void **)&p, &pitch), 0);   // one lock at a time
    Y3D_TextureUnlock(t, 0);
    EXPECT_EQ(Y3D_TextureLockRead(t, 1, (void **)&p, &pitch), 0);   // no such level
    // A new shape gets a new surface: the old pixels are not carried over and the first one reads
    // 0.
    ASSERT_EQ(Y3D_TextureSetSize(t, 8, 4, 0), 1);
    ASSERT_EQ(Y3D_TextureLockRead(t, 0, (void **)&p, &pitch), 1);
    EXPECT_EQ(p[0], 0u);
    Y3D_TextureUnlock(t, 0);
    EXPECT_EQ(t->lockCount, 0);
    Y3D_TextureUnlock(t, 0);   // nothing locked: nothing happens
    EXPECT_EQ(t->lockCount, 0);

    Y3D_TextureReleaseSurface(t);
    EXPECT_EQ(t->surface, nullptr);
    // Without a surface, locking and uploading report 0 and do not make a new one.
    EXPECT_EQ(Y3D_TextureLockWrite(t, 0, (void **)&p, &pitch), 0);
    EXPECT_EQ(Y3D_TextureUpload(t), 0);
}

TEST_F(TextureTest, MipLevelsAverageTheOriginalPixels)
{
    open();
    Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    Y3DTEXTURE *t = Y3D_TextureCreate(pf, 0);
    ASSERT_EQ(Y3D_TextureSetSize(t, 64, 16, 0), 1);
    uint32_t *p;
    int pitch;
    ASSERT_EQ(Y3D_TextureLockWrite(t, 0, (void **)&p, &pitch), 1);
    // Red depends only on x and blue only on y, so a mix-up of the axes shows. The largest values,
    // 63 * 4 = 252 and 15 * 16 = 240, fit a byte without wrapping.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++)
            ((uint32_t *)((uint8_t *)p + y * pitch))[x] = 0xFF000000u | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 16);
    Y3D_TextureUnlock(t, 0);

    ASSERT_EQ(Y3D_TextureBuildMipmaps(t), 1);
    // The chain ends while the shorter side is still 2: 16, 8, 4, 2 makes four levels, and there
    // is none with a side of 1.
    EXPECT_EQ(t->levels, 4u);
    const uint32_t sizes[4][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}};
    for (uint32_t L = 0; L < 4; L++) {
        plSurface_t *s = plSurfaceGetLevel(t->surface, L);
        ASSERT_NE(s, nullptr) << L;
        plSurfaceDesc_t d;
        plSurfaceGetDesc(s, &d);
        EXPECT_EQ(d.width, sizes[L][0]);
        EXPECT_EQ(d.height, sizes[L][1]);
    }
    EXPECT_EQ(plSurfaceGetLevel(t->surface, 4), nullptr);
    // Level 3 pixel (1, 1): the 8 x 8 block at (8, 8): red = mean of 4x over x 8..15 = 46,
    // blue = mean of 16y over y 8..15 = 184.
    ASSERT_EQ(Y3D_TextureLockRead(t, 3, (void **)&p, &pitch), 1);
    // 0x2E is 46 and 0xB8 is 184, the two means above.
    EXPECT_EQ(((uint32_t *)((uint8_t *)p + pitch))[1], 0xFF2E00B8u);
    Y3D_TextureUnlock(t, 3);
    ASSERT_EQ(Y3D_TextureLockRead(t, 0, (void **)&p, &pitch), 1);
    EXPECT_EQ(((uint32_t *)((uint8_t *)p + 3 * pitch))[5], 0xFF140030u);   // level 0 kept
    Y3D_TextureUnlock(t, 0);

    // A one-pixel side gives no levels but keeps the pixels.
    Y3DTEXTURE *line = solidTexture(0xFF445566u, 8, 1);
    ASSERT_EQ(Y3D_TextureBuildMipmaps(line), 1);
    EXPECT_EQ(line->levels, 0u);
    ASSERT_EQ(Y3D_TextureLockRead(line, 0, (void **)&p, &pitch), 1);
    EXPECT_EQ(p[7], 0xFF445566u);
    Y3D_TextureUnlock(line, 0);
}

// Hit tests of models and the world ask whether the texel under a point has colour: coordinates
// from 0 to 1 over the texture, held at its edges however far off (or not a number) they are.
TEST_F(TextureTest, TexelLitReadsLevelZeroHeldAtTheEdges)
{
    open();
    Y3DTEXTURE *t = solidTexture(0xFF000000u, 4, 4);   // black: no colour anywhere
    uint32_t *p;
    int pitch;
    // One step of blue is enough to count as colour, while the full alpha of the black texels does
    // not count.
    ASSERT_EQ(Y3D_TextureLockWrite(t, 0, (void **)&p, &pitch), 1);
    ((uint32_t *)((uint8_t *)p + 3 * pitch))[3] = 0xFF000001u;   // the far corner has a trace of blue
    Y3D_TextureUnlock(t, 0);
    const float nan = std::nanf("");
    // The results fit a coordinate scaled by size - 1 and cut: 0.99 * 3 = 2.97 gives texel 2, so
    // only 1 and above reach the lit texel 3. Huge values must be held to the edge before they
    // become integers, as converting a float outside the integer's range is undefined; the same
    // goes for NaN, which must not end up at the far corner.
    const struct {
        float u, v;
        bool lit;
    } cases[] = {{1, 1, true},     {0, 0, false},      {0.99f, 0.99f, false}, {5, 7, true},    {1e30f, 1e30f, true},
                 {-3, 1, false},   {1, -1e30f, false}, {nan, 1, false},       {1, nan, false}, {0.5f, 1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(Y3D_TextureTexelLit(t, c.u, c.v), c.lit) << c.u << ", " << c.v;
    EXPECT_EQ(t->lockCount, 0);   // every read gives its lock back
    EXPECT_FALSE(Y3D_TextureTexelLit(nullptr, 1, 1));
    Y3D_TextureReleaseSurface(t);
    EXPECT_FALSE(Y3D_TextureTexelLit(t, 1, 1));   // pixels that cannot be read
}

TEST_F(TextureTest, OpaqueRectNeedsFullAlphaHeldAndWrapped)
{
    open();
    // 8 x 8, opaque but for one half-transparent texel at (6, 1) and a transparent one at (0, 7).
    Y3DTEXTURE *t = solidTexture(0xFF102030u, 8, 8);
    uint32_t *p;
    int pitch;
    // An alpha of 0xFE, one step below full, is already enough to make a rectangle fail.
    ASSERT_EQ(Y3D_TextureLockWrite(t, 0, (void **)&p, &pitch), 1);
    ((uint32_t *)((uint8_t *)p + 1 * pitch))[6] = 0xFE102030u;
    ((uint32_t *)((uint8_t *)p + 7 * pitch))[0] = 0x00000000u;
    Y3D_TextureUnlock(t, 0);
    // The right and bottom ends are exclusive: x from 1 to 6 covers columns 1 to 5. A texel
    // outside the texture must be opaque both held at the edge and wrapped round. Row 9, for
    // example, is held to row 7, opaque at columns 5 and 6, but wraps to row 1, where (6, 1)
    // fails. An empty rectangle counts as not opaque.
    const struct {
        int x0, y0, x1, y1, opaque;
        const char *why;
    } cases[] = {
        {1, 2, 6, 6, 1, "opaque inside"},
        {1, 1, 6, 6, 1, "ends just left of (6, 1)"},
        {1, 1, 7, 6, 0, "takes (6, 1)"},
        {-1, 2, 3, 5, 1, "column -1: column 0 held, column 7 wrapped, both opaque on rows 2..4"},
        {7, 6, 9, 8, 0, "column 8 wraps to column 0, whose row 7 is not opaque"},
        {0, -1, 1, 1, 0, "row -1 wraps to row 7"},
        {2, 5, 6, 10, 1, "rows past the bottom held to 7 and wrapped to 0 and 1"},
        {5, 9, 7, 10, 0, "row 9 wraps to row 1, where (6, 1) is"},
        {3, 3, 3, 5, 0, "empty"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Y3D_TextureOpaqueRect(t, c.x0, c.y0, c.x1, c.y1), c.opaque) << c.why;
    EXPECT_EQ(t->lockCount, 0);
    // The answer is kept, and follows the pixels once they are written.
    EXPECT_EQ(Y3D_TextureOpaqueRect(t, 1, 2, 6, 6), 1);
    // Texel (3, 3) lies inside the rectangle just asked about, so an answer kept across this write
    // would be wrong.
    ASSERT_EQ(Y3D_TextureLockWrite(t, 0, (void **)&p, &pitch), 1);
    ((uint32_t *)((uint8_t *)p + 3 * pitch))[3] = 0x7F102030u;
    Y3D_TextureUnlock(t, 0);
    EXPECT_EQ(Y3D_TextureOpaqueRect(t, 1, 2, 6, 6), 0);
    // A format without alpha, and a chain of mip levels, are never taken for opaque.
    Y3DPIXELFORMAT *rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
    ASSERT_NE(rgb, nullptr);
    Y3DTEXTURE *noAlpha = Y3D_TextureCreate(rgb, 0);
    ASSERT_EQ(Y3D_TextureSetSize(noAlpha, 8, 8, 0), 1);
    EXPECT_EQ(Y3D_TextureOpaqueRect(noAlpha, 0, 0, 4, 4), 0);
    Y3DTEXTURE *chain = solidTexture(0xFFFFFFFFu, 8, 8);
    ASSERT_EQ(Y3D_TextureSetSize(chain, 8, 8, 4), 1);
    // Going from one level to four changes the shape and so loses the pixels; they are filled
    // again so that alpha is not what fails the check.
    fill(chain, 0xFFFFFFFFu);
    EXPECT_EQ(Y3D_TextureOpaqueRect(chain, 0, 0, 4, 4), 0);
    EXPECT_EQ(Y3D_TextureOpaqueRect(nullptr, 0, 0, 4, 4), 0);
    Y3D_TextureFree(noAlpha);
    Y3D_TextureFree(chain);
    Y3D_TextureFree(t);
}

TEST_F(TextureTest, EvictAllAndShutdownFreeEverything)
{
    open();
    Y3DTEXTURE *a = solidTexture(0xFF0000FFu);
    Y3D_SetTexture(0, a);
    // The same texture sits on two stages, and both must let go of it when its copy is dropped.
    Y3D_SetTexture(1, a);
    Y3D_TextureEvictAll();
    EXPECT_EQ(a->resident, nullptr);
    EXPECT_EQ(Y3D_Context.stageTexture[0], nullptr);
    EXPECT_EQ(Y3D_Context.stageTexture[1], nullptr);
    EXPECT_TRUE(a->dirty);
    Y3D_SetTexture(0, a);
    Y3D_TextureShutdown();
    EXPECT_EQ(Y3D_Context.textureList, nullptr);
    // The texture is still bound when everything is shut down. A stage left pointing at it would
    // refer to a texture that is no longer in the list.
    EXPECT_EQ(Y3D_Context.stageTexture[0], nullptr);
}

}  // namespace
