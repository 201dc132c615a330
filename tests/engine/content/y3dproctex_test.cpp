// Procedural fire and water textures: size and pixel-size validation, the two step kernels, the
// hot spot and its wrap through the buffer, rising, drops on the seeded generator, slope shading,
// refraction and the palette expanders.
#include "engine/content/y3dproctex.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/yrand.h"
#include "tests/engine/y3denginefixture.h"

class Y3DProcTex : public EngineTest {
protected:
    Y3DPALETTE *palette = nullptr;
    Y3DPIXELFORMAT *f565 = nullptr, *f1555 = nullptr, *f8888 = nullptr;

    void SetUp() override
    {
        open();
        f565 = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
        f1555 = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 1);
        f8888 = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        ASSERT_TRUE(f565 && f1555 && f8888);
        palette = Y3D_PaletteCreate(&f565->channels);
        // Entry i shows as 0x10000 + 3i: the 16-bit writers must keep only the low half.
        for (int i = 0; i < 256; i++)
            palette->device[i] = 0x10000u + 3u * (uint32_t)i;
    }
    void TearDown() override { Y3D_PaletteFree(palette); }

    // The texture's pixels, row by row, as 16- or 32-bit words.
    static std::vector<uint32_t> pixels(Y3DTEXTURE *t)
    {
        std::vector<uint32_t> out;
        void *p = nullptr;
        int pitch = 0;
        EXPECT_EQ(Y3D_TextureLockRead(t, 0, &p, &pitch), 1);
        for (uint32_t y = 0; y < t->height; y++) {
            const uint8_t *row = (const uint8_t *)p + (size_t)y * pitch;
            for (uint32_t x = 0; x < t->width; x++)
                out.push_back(t->pixelFormat.bytesPerPixel == 2 ? ((const uint16_t *)row)[x] : ((const uint32_t *)row)[x]);
        }
        Y3D_TextureUnlock(t, 0);
        return out;
    }
};

TEST_F(Y3DProcTex, CreationTakesTheSevenSidesAndThePixelSizesItWrites)
{
    struct Case {
        bool water;
        Y3DPIXELFORMAT **pf;
        int w, h;
        bool ok;
    } cases[] = {
        {false, &f565, 4, 4, true},     {false, &f8888, 256, 4, true}, {true, &f1555, 4, 256, true},
        {true, &f565, 128, 64, true},   {false, &f565, 3, 4, false},   {false, &f565, 4, 512, false},
        {true, &f565, 100, 64, false},  {true, &f565, 0, 0, false},
        {true, &f8888, 16, 16, false},  // water writes 16-bit pixels only
    };
    for (const Case &c : cases) {
        int before = Y3D_Context.textureList->count;
        Y3DPROCTEX *p = c.water ? Y3D_PTexWaterCreate(*c.pf, palette, c.w, c.h)
                                : Y3D_PTexFireCreate(*c.pf, palette, c.w, c.h);
        SCOPED_TRACE(testing::Message() << (c.water ? "water " : "fire ") << c.w << "x" << c.h);
        ASSERT_EQ(p != nullptr, c.ok);
        if (!p) {
            EXPECT_EQ(Y3D_Context.textureList->count, before);
            continue;
        }
        EXPECT_EQ(p->kind, c.water ? Y3D_PTEX_WATER : Y3D_PTEX_FIRE);
        EXPECT_EQ(p->texture->width, (uint32_t)c.w);
        EXPECT_EQ(p->texture->height, (uint32_t)c.h);
        EXPECT_EQ(p->bufferSize, c.w * c.h * (c.water ? 2 : 1));
        EXPECT_EQ(p->is16, (*c.pf)->bytesPerPixel == 2);
        int sw = __builtin_ctz((unsigned)c.w) - 2, sh = __builtin_ctz((unsigned)c.h) - 2;
        if (c.water)
            EXPECT_EQ(p->step.water, Y3D_PTexWaterStep[sh * 7 + sw]);
        else
            EXPECT_EQ(p->step.fire, Y3D_PTexFireStep[sh * 7 + sw]);
        // The other kind's free leaves it alone.
        if (c.water)
            Y3D_PTexFireFree(p);
        else
            Y3D_PTexWaterFree(p);
        EXPECT_EQ(Y3D_Context.textureList->count, before + 1);
        Y3D_ProcTexFree(p);
        EXPECT_EQ(Y3D_Context.textureList->count, before);
    }
    EXPECT_EQ(Y3D_PTexFireCreate(f565, nullptr, 16, 16), nullptr);
    EXPECT_EQ(Y3D_PTexWaterCreate(nullptr, palette, 16, 16), nullptr);
    Y3D_ProcTexUpdate(nullptr);
    Y3D_ProcTexFree(nullptr);
}

TEST(Y3DPTexKernel, FireAveragesTheFourWrappedNeighbours)
{
    // 4 x 4: the pixel itself does not take part.
    uint8_t a[16] = {255}, b[16];
    memset(b, 0xEE, sizeof b);
    Y3D_PTexFireStep[0](a, b);
    for (int i = 0; i < 16; i++) {
        bool neighbour = i == 1 || i == 3 || i == 4 || i == 12;
        EXPECT_EQ(b[i], neighbour ? 63 : 0) << "byte " << i;
    }
    // 8 wide, 4 high (entry 0 x 7 + 1): neighbours across both edges, sums truncated.
    uint8_t c[32] = {}, d[32];
    c[3 * 8 + 7] = 255;
    c[0] = 255;   // (0, 0) neighbours (7, 0) and (0, 3)
    c[2 * 8 + 0] = 255;
    Y3D_PTexFireStep[1](c, d);
    EXPECT_EQ(d[3 * 8 + 0], 191);   // (0, 3): (7, 3) to the left, (0, 0) below, (0, 2) above
    EXPECT_EQ(d[0 * 8 + 7], 127);   // (7, 0): (0, 0) and (7, 3) above it
    EXPECT_EQ(d[3 * 8 + 6], 63);
    EXPECT_EQ(d[2 * 8 + 7], 127);   // (7, 2): (0, 2) to the right and (7, 3) below
    EXPECT_EQ(d[3 * 8 + 7], 0);
}

TEST(Y3DPTexKernel, WaterStepsIn16BitsWithDamping)
{
    struct Case {
        int16_t current, previous, next;
    } cases[] = {
        {0, 0, 0},
        {100, 0, 194},          // n = 200, minus 200 >> 5
        {0, 100, -96},          // n = -100, -100 >> 5 = -4
        {20000, 0, 7006},       // 80000 wraps to 14464, halved to 7232, minus 226
        {-32768, 0, 0},         // 4 x -32768 wraps to 0
    };
    for (const Case &c : cases) {
        // 16 x 8 (entry 1 x 7 + 2), every height the same so every pixel gives the same value.
        std::vector<int16_t> a(128, c.current), b(128, c.previous);
        Y3D_PTexWaterStep[9](a.data(), b.data());
        for (int i = 0; i < 128; i++)
            ASSERT_EQ(b[i], c.next) << "current " << c.current << " previous " << c.previous << " at " << i;
    }
    // One raised height spreads to its four wrapped neighbours only.
    std::vector<int16_t> a(16, 0), b(16, 0);
    a[0] = 64;
    Y3D_PTexWaterStep[0](a.data(), b.data());
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(b[i], (i == 1 || i == 3 || i == 4 || i == 12) ? 31 : 0) << i;   // 32 - 1
}

TEST_F(Y3DProcTex, FireHotSpotCirclesAndWrapsThroughTheBuffer)
{
    // 4 x 4: radius 1, angle 0 puts the spot at (3, 2); its nine bytes run off the right edge into
    // the next rows and off the end of the buffer to its start.
    Y3DPROCTEX *p = Y3D_PTexFireCreate(f565, palette, 4, 4);
    ASSERT_NE(p, nullptr);
    Y3D_PTexFireUpdate(p);
    const uint8_t *field = (const uint8_t *)p->bufA;   // swapped in: the field just shown
    const bool hot[16] = {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1};
    std::vector<uint32_t> px = pixels(p->texture);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(field[i], hot[i] ? 255 : 0) << "byte " << i;
        EXPECT_EQ(px[i], (hot[i] ? 0x10000u + 3 * 255 : 0x10000u) & 0xffff) << "pixel " << i;
    }
    EXPECT_EQ(p->spotAngle, 48);
    for (int i = 1; i < 75; i++)
        Y3D_ProcTexUpdate(p);
    EXPECT_EQ(p->spotAngle, 0);   // 75 steps a circle
    Y3D_ProcTexFree(p);

    // 16 x 16 on 32-bit pixels: the spot at angle 0 is at (12, 8), 90 degrees later at (8, 4).
    p = Y3D_PTexFireCreate(f8888, palette, 16, 16);
    ASSERT_NE(p, nullptr);
    Y3D_PTexFireUpdate(p);
    px = pixels(p->texture);
    EXPECT_EQ(px[8 * 16 + 12], 0x10000u + 3 * 255);
    EXPECT_EQ(px[10 * 16 + 14], 0x10000u + 3 * 255);
    EXPECT_EQ(px[8 * 16 + 11], 0x10000u);
    memset(p->bufA, 0, (size_t)p->bufferSize);
    p->spotAngle = 900;
    Y3D_PTexFireUpdate(p);
    px = pixels(p->texture);
    EXPECT_EQ(px[4 * 16 + 8], 0x10000u + 3 * 255);
    EXPECT_EQ(px[6 * 16 + 10], 0x10000u + 3 * 255);
    EXPECT_EQ(px[3 * 16 + 8], 0x10000u);
    Y3D_ProcTexFree(p);
}

TEST_F(Y3DProcTex, RisingMovesTheFieldUpAndWrapsOnlyWhenAsked)
{
    for (int wrap = 0; wrap < 2; wrap++) {
        Y3DPROCTEX *p = Y3D_PTexFireCreate(f565, palette, 8, 4);
        ASSERT_NE(p, nullptr);
        p->rising = 1;
        p->riseWrap = wrap;
        for (int step = 0; step < 3; step++) {
            Y3D_PTexFireUpdate(p);
            const uint8_t *a = (const uint8_t *)p->bufA, *b = (const uint8_t *)p->bufB;
            EXPECT_EQ(memcmp(a, b + 8, 24), 0);   // rows 0..2 take rows 1..3
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(a[24 + x], wrap ? b[x] : 0) << "wrap " << wrap << " column " << x;
        }
        Y3D_ProcTexFree(p);
    }
}

TEST_F(Y3DProcTex, WaterDropFallsEvery32StepsFromTheGenerator)
{
    Y3DPROCTEX *p = Y3D_PTexWaterCreate(f565, palette, 8, 8);
    ASSERT_NE(p, nullptr);
    yrSrand(7);
    int x = (yrRand() & 7) - 2, y = (yrRand() & 7) - 2;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    yrSrand(7);
    for (int i = 0; i < 31; i++)
        Y3D_ProcTexUpdate(p);
    const int16_t *h = (const int16_t *)p->bufA;
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(h[i], 0);
    Y3D_ProcTexUpdate(p);   // the 32nd
    h = (const int16_t *)p->bufA;
    int raised = 0;
    for (int i = 0; i < 64; i++)
        raised += h[i] == 255;
    EXPECT_EQ(raised, 9);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(h[(y + j) * 8 + x + i], 255);
    EXPECT_EQ(p->dropCounter, 0);
    // The next drop takes the next two numbers, on the 64th step and not before.
    for (int i = 0; i < 31; i++)
        Y3D_ProcTexUpdate(p);
    uint32_t probe = 7;
    int sequence[5];
    for (int &v : sequence)
        v = yrRandNext(&probe);
    EXPECT_EQ(yrRand(), sequence[2]);
    yrSrand(7);
    for (int i = 0; i < 2; i++)
        yrRand();
    Y3D_ProcTexUpdate(p);   // the 64th
    EXPECT_EQ(yrRand(), sequence[4]);
    Y3D_ProcTexFree(p);
}

TEST_F(Y3DProcTex, WaterShadesSlopesThroughThePaletteWithTheTopBitSet)
{
    Y3DPROCTEX *p = Y3D_PTexWaterCreate(f1555, palette, 4, 4);
    ASSERT_NE(p, nullptr);
    const uint32_t flat = ((0x10000u + 3 * 128) & 0xffff) | 0x8000;
    Y3D_PTexWaterUpdate(p);
    for (uint32_t v : pixels(p->texture))
        EXPECT_EQ(v, flat);
    // Previous height -200 at (1, 0) and nothing current: the next field is 194 there alone.
    ((int16_t *)p->bufB)[1] = -200;
    Y3D_PTexWaterUpdate(p);
    ASSERT_EQ(((const int16_t *)p->bufA)[1], 194);
    std::vector<uint32_t> px = pixels(p->texture);
    EXPECT_EQ(px[0], ((0x10000u + 3 * 255) & 0xffff) | 0x8000);   // 194 + 128 clamped to 255
    EXPECT_EQ(px[1], ((0x10000u + 0) & 0xffff) | 0x8000);         // -194 + 128 clamped to 0
    EXPECT_EQ(px[2], flat);
    EXPECT_EQ(px[3], flat);   // the last column compares with column 0
    for (int i = 4; i < 16; i++)
        EXPECT_EQ(px[i], flat) << i;
    Y3D_ProcTexFree(p);
}

TEST_F(Y3DProcTex, WaterRefractsItsSourceAndIgnoresOneItCannotRead)
{
    Y3DTEXTURE *src = Y3D_TextureCreate(f1555, 0);
    Y3DTEXTURE *wide = Y3D_TextureCreate(f1555, 0);
    Y3DTEXTURE *deep = Y3D_TextureCreate(f8888, 0);
    ASSERT_EQ(Y3D_TextureSetSize(src, 4, 4, 1), 1);
    ASSERT_EQ(Y3D_TextureSetSize(wide, 8, 8, 1), 1);
    ASSERT_EQ(Y3D_TextureSetSize(deep, 4, 4, 1), 1);
    void *sp = nullptr;
    int pitch = 0;
    ASSERT_EQ(Y3D_TextureLockWrite(src, 0, &sp, &pitch), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            ((uint16_t *)((uint8_t *)sp + y * pitch))[x] = (uint16_t)(0x100 * y + x + 1);
    Y3D_TextureUnlock(src, 0);

    Y3DPROCTEX *p = Y3D_PTexWaterCreate(f1555, palette, 4, 4);
    ASSERT_NE(p, nullptr);
    p->source = src;
    ((int16_t *)p->bufB)[1] = -200;   // next field: 194 at (1, 0)
    Y3D_PTexWaterUpdate(p);
    std::vector<uint32_t> px = pixels(p->texture);
    // Row 0: offsets 0 + 194 = 2 (mod 4), 1 - 194 = 3 (mod 4), then 2 and 3 unmoved.
    const uint32_t row0[4] = {3, 4, 3, 4};
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(px[x], row0[x]) << x;
    for (int y = 1; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(px[y * 4 + x], 0x100u * y + x + 1);

    // A source of another size or pixel size is not read: the water shades instead.
    const uint32_t flat = ((0x10000u + 3 * 128) & 0xffff) | 0x8000;
    for (Y3DTEXTURE *bad : {wide, deep}) {
        memset(p->bufA, 0, (size_t)p->bufferSize);
        memset(p->bufB, 0, (size_t)p->bufferSize);
        p->source = bad;
        Y3D_PTexWaterUpdate(p);
        for (uint32_t v : pixels(p->texture))
            EXPECT_EQ(v, flat);
    }
    Y3D_ProcTexFree(p);
    Y3D_TextureFree(src);
    Y3D_TextureFree(wide);
    Y3D_TextureFree(deep);
}

TEST(Y3DPTexExpand, ContiguousAndPitchedRowsKeepTheGaps)
{
    uint32_t colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = 0xAB000000u + 0x10001u * (uint32_t)i;
    const uint8_t idx[6] = {1, 2, 3, 250, 251, 252};   // 3 wide, 2 high

    uint8_t out[64];
    memset(out, 0xCC, sizeof out);
    Y3D_PTexExpand16(idx, out, colours, 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(((uint16_t *)out)[i], (uint16_t)(0x10001u * idx[i]));
    EXPECT_EQ(out[12], 0xCC);

    memset(out, 0xCC, sizeof out);
    Y3D_PTexExpand16Pitch(idx, out, colours, 3, 2, 2);   // rows 8 bytes apart
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(((uint16_t *)(out + 8 * y))[x], (uint16_t)(0x10001u * idx[y * 3 + x]));
        EXPECT_EQ(out[8 * y + 6], 0xCC);
        EXPECT_EQ(out[8 * y + 7], 0xCC);
    }

    memset(out, 0xCC, sizeof out);
    Y3D_PTexExpand32(idx, out, colours, 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(((uint32_t *)out)[i], colours[idx[i]]);
    EXPECT_EQ(out[24], 0xCC);

    memset(out, 0xCC, sizeof out);
    Y3D_PTexExpand32Pitch(idx, out, colours, 3, 2, 4);   // rows 16 bytes apart
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(((uint32_t *)(out + 16 * y))[x], colours[idx[y * 3 + x]]);
        EXPECT_EQ(((uint32_t *)(out + 16 * y))[3], 0xCCCCCCCCu);
    }
}
