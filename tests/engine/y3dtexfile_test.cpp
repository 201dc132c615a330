// Texture file loaders and writers over generated files, in memory directories and on disk.
#include "engine/y3dtexfile.h"

#include <cstring>

#include "engine/y3dpalette.h"
#include "tests/engine/y3denginefixture.h"
#include "tools/gen/ytexgen.h"

// Builds texture files in memory from a known picture, loads them and compares the pixels, or
// saves a texture and reads the bytes back. SetUp opens the engine and makes the texture tex
// before each test, load() passes bytes through a memory directory, and at() and argb() give the
// loaded and the expected pixel in the same 0xAARRGGBB form. Within a test tex is reused, so a
// load replaces the pixels of the one before.
class TexFileTest : public EngineTest {
protected:
    Y3DTEXTURE *tex = nullptr;
    void SetUp() override
    {
        open();
        // The format search finds nothing without an open context, so open() has to come first.
        // With 8-8-8-8 a pixel is one 32-bit word, which at() relies on.
        Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        ASSERT_NE(pf, nullptr);
        tex = Y3D_TextureCreate(pf, 0);
        ASSERT_NE(tex, nullptr);
    }
    // Loads bytes registered under name in an in-memory directory.
    Y3DRESULT load(const std::string &name, const std::string &bytes, int keyed = 0, int kr = 0, int kg = 0, int kb = 0)
    {
        YDIR *dir = YDIR_CreateMemory(1);
        std::string copy = bytes;
        YDIR_AddMemoryFile(dir, name.c_str(), copy.data(), (uint32_t)copy.size());
        Y3DRESULT r = keyed ? Y3D_TextureLoadKeyed(tex, dir, name.c_str(), kr, kg, kb)
                            : Y3D_TextureLoad(tex, dir, name.c_str());
        EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
        return r;
    }
    // Pixel (x, y) of a level as 0xAARRGGBB.
    uint32_t at(int x, int y, uint32_t level = 0)
    {
        void *p;
        int pitch;
        EXPECT_EQ(Y3D_TextureLockRead(tex, level, &p, &pitch), 1);
        // Rows are pitch bytes apart, so the row is found in bytes before the cast to pixels;
        // pitch need not be width * 4.
        uint32_t v = ((uint32_t *)((uint8_t *)p + (size_t)y * pitch))[x];
        Y3D_TextureUnlock(tex, level);
        return v;
    }
    static uint32_t argb(const ytgPicture_t &p, int x, int y, int alpha = -1)
    {
        const uint8_t *c = &p.rgba[((size_t)y * p.width + x) * 4];
        return (uint32_t)(alpha < 0 ? c[3] : alpha) << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
};

TEST_F(TexFileTest, ExtensionPicksTheLoader)
{
    ytgPicture_t p = ytgPattern(4, 2);
    for (const char *name : {"a.ppm", "b.PPM", "c.Ppm"}) {
        EXPECT_EQ(load(name, ytgPPM(p)), Y3D_OK) << name;
        EXPECT_EQ(at(3, 1), argb(p, 3, 1, 255));
    }
    // The bytes are a good PPM, yet the name alone decides: an unknown extension fails, and so
    // does "pm" below, which has no dot.
    EXPECT_EQ(load("d.jpg", ytgPPM(p)), Y3DERR_UNKNOWNFILETYPE);
    EXPECT_EQ(tex->surface, nullptr);   // the old pixels are gone
    EXPECT_EQ(load("pm", ytgPPM(p)), Y3DERR_UNKNOWNFILETYPE);
    EXPECT_EQ(Y3D_TextureLoad(tex, nullptr, "missing.tga"), Y3DERR_FILENOTFOUND);
    EXPECT_EQ(Y3D_TextureLoad(nullptr, nullptr, "x.tga"), Y3DERR_INVALIDTEXTURE);
    // Without a member the disk file of that name is read.
    dir.write("Textures/disk.tga", ytgTGA(p, 24, true));
    EXPECT_EQ(Y3D_TextureLoad(tex, nullptr, "Textures\\disk.tga"), Y3D_OK);
    EXPECT_EQ(at(1, 1), argb(p, 1, 1, 255));
}

TEST_F(TexFileTest, FormatsLoadTheSamePixels)
{
    ytgPicture_t p = ytgPattern(5, 3);
    struct {
        const char *name;
        // In comment.ppm the header ends in CR LF. Both bytes must be skipped, or the pixels would
        // be read one byte off.
        std::string bytes;
        bool fileAlpha;
    } cases[] = {
        {"p.ppm", ytgPPM(p), false},
        {"comment.ppm", ytgPPM(p, "P6\n# made by a test\n5 # width\n3\n255\r\n"), false},
        {"t24b.tga", ytgTGA(p, 24, false), false},
        {"t24t.tga", ytgTGA(p, 24, true), false},
        {"t32b.tga", ytgTGA(p, 32, false), true},
        {"t32t.tga", ytgTGA(p, 32, true), true},
        {"m3.mip", ytgMIP(p, 1, false), false},
        {"m4.mip", ytgMIP(p, 1, true), true},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(load(c.name, c.bytes), Y3D_OK) << c.name;
        ASSERT_EQ(tex->width, 5u);
        ASSERT_EQ(tex->height, 3u);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                ASSERT_EQ(at(x, y), argb(p, x, y, c.fileAlpha ? -1 : 255)) << c.name << " " << x << "," << y;
    }
    // 15 and 16 bits: five bits a channel widened by repeating the top bits.
    for (int depth : {15, 16})
        for (bool top : {false, true}) {
            ASSERT_EQ(load("t.tga", ytgTGA(p, depth, top)), Y3D_OK);
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 5; x++) {
                    const uint8_t *c = &p.rgba[((size_t)y * 5 + x) * 4];
                    // Keeps the top five bits and fills the low three with the top three of those:
                    // 200 gives 25, then 200 | 6 = 206, and 255 stays 255.
                    auto w = [](uint8_t v) { return (uint32_t)((v >> 3) << 3 | (v >> 3) >> 2); };
                    // A 15-bit pixel has no alpha and loads opaque; a 16-bit one has a single
                    // alpha bit, set from 128 up, which loads as 0 or 255.
                    uint32_t a = depth == 15 || c[3] >= 128 ? 255 : 0;
                    ASSERT_EQ(at(x, y), a << 24 | w(c[0]) << 16 | w(c[1]) << 8 | w(c[2]));
                }
        }
}

TEST_F(TexFileTest, SixteenBitAlphaAndColourKeys)
{
    std::string tga = ytgTGA(ytgPattern(2, 1), 16, true);
    // Pixels start after the 18-byte header, low byte first: 0x7FFF is white with the alpha bit
    // clear, 0xFFFF white with it set.
    tga[18] = (char)0xFF, tga[19] = 0x7F, tga[20] = (char)0xFF, tga[21] = (char)0xFF;
    ASSERT_EQ(load("a.tga", tga), Y3D_OK);
    EXPECT_EQ(at(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(at(1, 0), 0xFFFFFFFFu);

    // Keyed 32-bit file: magenta transparent, the rest opaque whatever the file's alpha.
    ytgPicture_t p = ytgPattern(2, 1);
    // The file's alphas are 200 for the magenta pixel and 0 for the other, the reverse of the
    // result, so a loader that kept them would fail.
    uint8_t px[8] = {255, 0, 255, 200, 10, 20, 30, 0};
    memcpy(p.rgba.data(), px, 8);
    ASSERT_EQ(load("k.tga", ytgTGA(p, 32, true), 1, 255, 0, 255), Y3D_OK);
    EXPECT_EQ(at(0, 0), 0x00FF00FFu);
    EXPECT_EQ(at(1, 0), 0xFF0A141Eu);

    // Keyed PCX: red 300 is clamped to index 255.
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; i++)
        pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = (uint8_t)i;
    // For a PCX the red argument is a palette index. Taken as a colour, (255, 9, 9) would match no
    // pixel, since entry 255 is (255, 255, 255).
    ASSERT_EQ(load("k.pcx", ytgPCX({255, 7}, 2, 1, 2, pal), 1, 300, 9, 9), Y3D_OK);
    // A keyed PCX pixel loses its colour as well, where the keyed TGA pixel above kept its
    // magenta.
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 0), 0xFF070707u);
}

TEST_F(TexFileTest, PCXOfOddWidthKeepsItsRows)
{
    std::vector<uint8_t> pal(768), idx;
    for (int i = 0; i < 256; i++)
        pal[i * 3] = (uint8_t)i;
    for (int i = 0; i < 3 * 3; i++)
        idx.push_back((uint8_t)(i * 20 + (i == 4 ? 190 : 0)));   // one index needs the run prefix
    // Three pixels a row are stored in four bytes. The spare byte must be dropped at each row's
    // end, or the next row would start with it.
    ASSERT_EQ(load("o.pcx", ytgPCX(idx, 3, 3, 4, pal)), Y3D_OK);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(at(x, y), 0xFF000000u | (uint32_t)idx[y * 3 + x] << 16);
}

TEST_F(TexFileTest, MipChains)
{
    ytgPicture_t p = ytgPattern(256, 256);
    ASSERT_EQ(load("n.mip", ytgMIP(p, 9, false)), Y3D_OK);
    EXPECT_EQ(tex->levels, 9u);
    for (uint32_t l = 0; l < 9; l++) {
        uint32_t last = (256u >> l) - 1;
        // The generator takes pixel (x, y) of level l from (x << l, y << l) of the picture and
        // adds l to each channel, wrapping at 256. For l = 3 the last pixel is 31 and its source
        // is 248.
        const uint8_t *c = &p.rgba[((size_t)(last << l) * 256 + (last << l)) * 4];
        EXPECT_EQ(at((int)last, (int)last, l), 0xFF000000u | (uint32_t)(uint8_t)(c[0] + l) << 16 |
                                                   (uint32_t)(uint8_t)(c[1] + l) << 8 | (uint8_t)(c[2] + l))
            << l;
    }
    std::string many = ytgMIP(ytgPattern(4, 4), 3, false);
    many[20] = 4;   // a 4 x 4 picture has three levels
    // Three bytes are just what a further 1 x 1 level of 24 bits takes, so the file is refused for
    // its level count and not for being short.
    many += std::string(3, '\0');
    EXPECT_EQ(load("m.mip", many), Y3DERR_FILECORRUPTED);
}

TEST_F(TexFileTest, ShortAndLyingFilesFail)
{
    ytgPicture_t p = ytgPattern(4, 4);
    std::vector<uint8_t> pal(768, 1), idx(16, 3);
    std::string ppm = ytgPPM(p), tga = ytgTGA(p, 24, true), pcx = ytgPCX(idx, 4, 4, 4, pal),
                mip = ytgMIP(p, 3, true);
    std::string bigTga = tga, rleTga = tga, depthTga = tga, bigPcx = pcx, bplPcx = pcx, mipMagic = mip,
                mipVersion = mip, mipZero = mip;
    // This is the high byte of the height: 4 rows become 0x4004, or 16388, far more than the file
    // holds.
    bigTga[15] = 0x40;
    rleTga[2] = 10;
    depthTga[16] = 8;
    bigPcx[10] = 100;
    bplPcx[66] = 2;
    mipMagic[0] = 'X';
    mipVersion[4] = 2;
    mipZero[20] = 0;
    // Each case spoils one thing. The P3 file, for example, still carries the 48 bytes that 4 x 4
    // pixels need, so it is not refused for its length.
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"short.ppm", ppm.substr(0, ppm.size() - 1)}, {"magic.ppm", "P3\n4 4\n255\n" + std::string(48, 'a')},
        {"nosize.ppm", "P6\n# only a comment\n"},     {"zero.ppm", "P6\n0 4\n255\n"},
        {"short.tga", tga.substr(0, tga.size() - 2)}, {"big.tga", bigTga},
        {"rle.tga", rleTga},                          {"depth.tga", depthTga},
        {"head.tga", tga.substr(0, 10)},              {"short.pcx", pcx.substr(0, 200)},
        {"big.pcx", bigPcx},                          {"bpl.pcx", bplPcx},
        {"short.mip", mip.substr(0, mip.size() - 1)}, {"magic.mip", mipMagic},
        {"version.mip", mipVersion},                  {"zero.mip", mipZero},
        {"empty.tga", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.name, c.bytes), Y3DERR_FILECORRUPTED) << c.name;
}

TEST_F(TexFileTest, SavedTexturesReadBack)
{
    ytgPicture_t p = ytgPattern(6, 4);
    ASSERT_EQ(load("p.tga", ytgTGA(p, 24, false)), Y3D_OK);
    ASSERT_EQ(Y3D_TextureSave(tex, "out.tga"), Y3D_OK);
    // The texture was loaded from the other row order, yet the saved file matches this one byte
    // for byte: the source's layout is not carried over.
    EXPECT_EQ(dir.read("out.tga"), ytgTGA(p, 24, true));
    ASSERT_EQ(Y3D_TextureSave(tex, "out.raw"), Y3D_OK);
    EXPECT_EQ(dir.read("out.raw").size(), 6u * 4 * 4);
    EXPECT_EQ(Y3D_TextureSave(tex, "no/such/folder/x.tga"), Y3DERR_FILECREATE);
    Y3D_TextureReleaseSurface(tex);
    EXPECT_EQ(Y3D_TextureSave(tex, "x.tga"), Y3DERR_INVALIDTEXTURE);
    EXPECT_EQ(Y3D_TextureSave(nullptr, "x.tga"), Y3DERR_INVALIDTEXTURE);
}

TEST_F(TexFileTest, ScreenshotAppliesGamma)
{
    // The window's picture: one colour, with a different top row.
    plSurfaceDesc_t d;
    memset(&d, 0, sizeof d);
    ASSERT_EQ(plSurfaceLock(Y3D_Context.backBuffer, &d), PL_OK);
    ASSERT_EQ(d.format.bitCount, 32u);
    for (uint32_t y = 0; y < d.height; y++)
        for (uint32_t x = 0; x < d.width; x++)
            ((uint32_t *)((uint8_t *)d.pixels + (size_t)y * d.pitch))[x] = y == 0 ? 0x00FFFFFF : 0x00402010;
    plSurfaceUnlock(Y3D_Context.backBuffer);
    ASSERT_EQ(Y3D_SaveScreenshot("x.tga", 1.0f), 0);
    std::string shot = dir.read("x.tga");
    ASSERT_EQ(shot.size(), 18u + 64 * 48 * 3);
    EXPECT_EQ((uint8_t)shot[12], 64);
    EXPECT_EQ((uint8_t)shot[14], 48);
    EXPECT_EQ(shot.substr(18, 3), std::string("\x10\x20\x40"));       // bottom row first, blue green red
    EXPECT_EQ(shot.substr(shot.size() - 3), std::string("\xff\xff\xff"));   // the top row last
    ASSERT_EQ(Y3D_SaveScreenshot("x.tga", 2.0f), 0);
    shot = dir.read("x.tga");
    // Red is the third byte of a pixel: (64/255)^0.5 * 255 + 0.5 = 128.2, cut to 128.
    EXPECT_EQ((uint8_t)shot[18 + 2], 128);   // 64 with gamma 2
    EXPECT_EQ((uint8_t)shot[18 + 1], 90);    // 32: (32/255)^0.5 * 255 + 0.5 = 90.8
    EXPECT_EQ(Y3D_SaveScreenshot("no/such/x.tga", 1.0f), -2);
    Y3D_Close();
    // With the engine closed there is no picture to save, which has its own code, apart from the
    // -2 for a file that cannot be created.
    EXPECT_EQ(Y3D_SaveScreenshot("x.tga", 1.0f), -1);
}
