// Palettes, the PCX reader and the PCX writer.
#include "engine/y3dpalette.h"

#include <cstdlib>
#include <cstring>

#include "tests/engine/y3denginefixture.h"
#include "tools/gen/ytexgen.h"

// Checks both forms of an entry, the packed device value and the float colour. In 5-6-5, red 255
// becomes 31 << 11 = 0xF800 and green 128 becomes 32 << 5 = 0x400, together 0xFC00. Alpha has no
// bits there and shows only in the float colour.
TEST(Y3DPalette, EntriesPackForTheFormat)
{
    Y3DPIXELFORMAT pf = {};
    pf.format = plPixelFormatOf(PL_FMT_R5G6B5);
    char text[128];
    // pf.channels is still all zero before this call, so it must come ahead of creating the
    // palette. The text itself is not checked.
    Y3D_PixelFormatDescribe(&pf, text, sizeof text);
    EXPECT_EQ(Y3D_PaletteCreate(nullptr), nullptr);
    Y3DPALETTE *p = Y3D_PaletteCreate(&pf.channels);
    ASSERT_NE(p, nullptr);
    Y3D_PaletteSetEntry(p, 3, 255, 128, 0, 255);
    EXPECT_EQ(p->device[3], 0xFC00u);
    EXPECT_FLOAT_EQ(p->colour[3][0], 1.0f);
    EXPECT_NEAR(p->colour[3][1], 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(p->colour[3][2], 0.0f);
    EXPECT_FLOAT_EQ(p->colour[3][3], 1.0f);
    // The copy is taken before the calls with index 256 and -1, so the comparison below shows both
    // that it is complete and that those calls changed nothing.
    Y3DPALETTE *c = Y3D_PaletteCopy(p);
    Y3D_PaletteSetEntry(p, 256, 1, 1, 1, 1);
    Y3D_PaletteSetEntry(p, -1, 1, 1, 1, 1);
    Y3D_PaletteSetEntry(nullptr, 0, 1, 1, 1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(memcmp(c, p, sizeof *p), 0);
    Y3D_PaletteFree(c);
    Y3D_PaletteFree(p);
    Y3D_PaletteFree(nullptr);
}

TEST(Y3DPalette, ReadPCX)
{
    ScratchDir dir;
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 768; i++)
        pal[i] = (uint8_t)(i * 3);
    std::vector<uint8_t> idx = {1, 2, 200, 4, 5, 6};
    std::string pcx = ytgPCX(idx, 3, 2, 4, pal);
    // A run byte of 192 (count 0) writes nothing.
    pcx.insert(128, std::string("\xC0\x63", 2));
    dir.write("odd.pcx", pcx);
    int w = 0, h = 0, pitch = 0;
    uint8_t got[768];
    uint8_t *px = Y3D_ReadPCX(nullptr, "odd.pcx", &w, &h, &pitch, got);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(pitch, 4);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(px[y * 4 + x], idx[y * 3 + x]);
    EXPECT_EQ(memcmp(got, pal.data(), 768), 0);
    free(px);
    EXPECT_EQ(Y3D_ReadPCX(nullptr, "missing.pcx", &w, &h, &pitch, nullptr), nullptr);

    // The second length is one byte less than the 128-byte header and 769-byte palette block need
    // together.
    std::string bad[] = {pcx.substr(0, 800), pcx.substr(0, 128 + 769 - 1)};
    std::string wide = pcx;
    wide[8] = (char)0xFF, wide[9] = 0x7F;   // 32768 wide
    std::string negative = pcx;
    // Read as a signed 16-bit number, the right edge is now -32768, which makes the width
    // negative.
    negative[8] = 0, negative[9] = (char)0x80;
    // Header and palette are intact, but only the empty run and one pixel byte remain between
    // them. The reader must fail here and not take palette bytes for pixels.
    std::string cut = pcx.substr(0, 128 + 3) + pcx.substr(pcx.size() - 769);   // rows missing
    for (const std::string &b : {bad[0], bad[1], wide, negative, cut}) {
        dir.write("bad.pcx", b);
        EXPECT_EQ(Y3D_ReadPCX(nullptr, "bad.pcx", &w, &h, &pitch, got), nullptr);
    }
}

TEST(Y3DPalette, WritePCXRunsAndRoundTrip)
{
    ScratchDir dir;
    std::vector<uint8_t> pal(768, 9);
    uint8_t row[104];
    memset(row, 7, 100);
    row[100] = 200;
    row[101] = 1;
    row[102] = row[103] = 0xEE;   // pitch padding, never written
    ASSERT_EQ(Y3D_WritePCX("w.pcx", pal.data(), row, 102, 1, 104), 1);
    std::string f = dir.read("w.pcx");
    ASSERT_EQ(f.size(), 128u + 7 + 769);
    EXPECT_EQ((uint8_t)f[0], 10);
    EXPECT_EQ((uint8_t)f[66], 102);
    // The hundred sevens split into runs of 62 and 38 (0xC0 + 62 = 0xFE, 0xC0 + 38 = 0xE6). The
    // value 200 would read as a run byte, so it needs a run of one, while 1 is stored as it is.
    EXPECT_EQ(f.substr(128, 7), std::string("\xFE\x07\xE6\x07\xC1\xC8\x01", 7));
    EXPECT_EQ((uint8_t)f[128 + 7], 12);

    std::vector<uint8_t> pic(5 * 3);
    // The seven equal pixels cross from the first row into the second, and the later values reach
    // past 192, so both row ends and escaped single pixels are covered.
    for (size_t i = 0; i < pic.size(); i++)
        pic[i] = (uint8_t)(i < 7 ? 250 : i * 17);
    for (int i = 0; i < 768; i++)
        pal[i] = (uint8_t)(255 - i);
    ASSERT_EQ(Y3D_WritePCX("r.pcx", pal.data(), pic.data(), 5, 3, 5), 1);
    int w, h, pitch;
    uint8_t back[768];
    uint8_t *px = Y3D_ReadPCX(nullptr, "r.pcx", &w, &h, &pitch, back);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(pitch, 8);
    // Rows are compared one by one because the reader pads 5 pixels to a pitch of 8, while pic is
    // packed.
    for (int y = 0; y < 3; y++)
        EXPECT_EQ(memcmp(px + y * 8, &pic[y * 5], 5), 0);
    EXPECT_EQ(memcmp(back, pal.data(), 768), 0);
    free(px);
    // The writer does not create missing directories and reports the failure as 0.
    EXPECT_EQ(Y3D_WritePCX("no/such/dir/x.pcx", pal.data(), pic.data(), 5, 3, 5), 0);
}
