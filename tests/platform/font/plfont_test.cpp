// Fonts: Windows face names find the packaged faces, metrics and widths at 96 dpi, kerning pairs,
// and one-bit drawing that lands where the ABC widths say.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/font/plfont.h"
#include "tests/support/ytestsupport.h"

namespace {

// Columns and rows of surface pixels that are set, and a check that every pixel is 0 or white.
struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0;
    bool onlyWhite = true;
};

Ink inkOf(const plFontSurface_t *s)
{
    Ink ink;
    for (int y = 0; y < plFontSurfaceHeight(s); y++) {
        const uint32_t *row = plFontSurfaceRow(s, y);
        for (int x = 0; x < plFontSurfaceWidth(s); x++) {
            if (row[x] != 0 && row[x] != 0x00ffffffu)
                ink.onlyWhite = false;
            if (!row[x])
                continue;
            ink.count++;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

int pointsToPixels(int points)
{
    return (points * plFontScreenDpi() + 36) / 72;
}

}  // namespace

TEST(Font, WindowsFaceNamesFindThePackagedFaces)
{
    const struct {
        const char *name;
        const char *file;
        const char *family;
    } cases[] = {
        {"Arial", "/LiberationSans-Regular.ttf", "Liberation Sans"},
        {"MS Sans Serif", "/LiberationSans-Regular.ttf", "Liberation Sans"},
        {"arial", "/LiberationSans-Regular.ttf", "Liberation Sans"},
        {"Courier", "/LiberationMono-Regular.ttf", "Liberation Mono"},
        {"Arial Black", "/DejaVuSans-Bold.ttf", "DejaVu Sans Bold"},
        {"DejaVu Sans Mono", "/DejaVuSansMono.ttf", "DejaVu Sans Mono"},
    };
    for (const auto &c : cases) {
        std::string why;
        plFont_t *f = plFontCreate(c.name, 16, &why);
        ASSERT_NE(f, nullptr) << c.name << ": " << why;
        std::string file = plFontFile(f);
        EXPECT_EQ(file.substr(file.rfind('/')), c.file) << c.name;
        EXPECT_STREQ(plFontFamily(f), c.family) << c.name;
        plFontFree(f);
    }
    // A name nobody knows still gives a face (fontconfig's best), so text shows.
    plFont_t *f = plFontCreate("No Such Face 1997", 16, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STRNE(plFontFile(f), "");
    plFontFree(f);

    std::string why;
    EXPECT_EQ(plFontCreate(nullptr, 16, &why), nullptr);
    EXPECT_EQ(why, "no face name");
    EXPECT_EQ(plFontCreate("", 16, &why), nullptr);
    EXPECT_EQ(plFontCreate("Arial", 0, &why), nullptr);
    EXPECT_NE(why.find("not 1..2048"), std::string::npos);
    EXPECT_EQ(plFontCreate("Arial", 4096, &why), nullptr);
}

TEST(Font, MetricsAndWidthsAt96Dpi)
{
    EXPECT_EQ(plFontScreenDpi(), 96);
    EXPECT_EQ(pointsToPixels(12), 16);
    // Pinned to the packaged Liberation Sans 1.07 at a 16-pixel em: 2048 units, Windows ascent
    // 1854, descent 434, line gap 67.
    plFont_t *sans = plFontCreate("Arial", 16, nullptr);
    ASSERT_NE(sans, nullptr);
    plFontMetrics_t m;
    ASSERT_EQ(plFontGetMetrics(sans, &m), 0);
    EXPECT_EQ(m.height, 18);
    EXPECT_EQ(m.ascent, 15);
    EXPECT_EQ(m.descent, 3);
    EXPECT_EQ(m.internalLeading, 2);
    EXPECT_EQ(m.externalLeading, 1);
    EXPECT_GE(m.maxCharWidth, 16);

    plFontABC_t abc[256];
    ASSERT_EQ(plFontGetABCWidths(sans, 0, 255, abc), 0);
    auto adv = [&](unsigned char c) { return abc[c].a + (int)abc[c].b + abc[c].c; };
    EXPECT_GT(adv('W'), adv('i'));
    EXPECT_GT(adv(' '), 0);
    EXPECT_EQ(adv('e'), adv(0xe9));   // é is an e with an accent
    EXPECT_GT(abc[0x80].b, 0u);       // the euro sign of the code page
    for (int c = 33; c < 127; c++)
        EXPECT_GT(abc[c].b, 0u) << c;
    EXPECT_EQ(plFontGetABCWidths(sans, 10, 256, abc), -1);
    EXPECT_EQ(plFontGetABCWidths(sans, 20, 10, abc), -1);

    // A monospaced face gives every printable character the same advance.
    plFont_t *mono = plFontCreate("Courier", 16, nullptr);
    ASSERT_EQ(plFontGetABCWidths(mono, 32, 126, abc), 0);
    for (int c = 0; c <= 126 - 32; c++)
        EXPECT_EQ(abc[c].a + (int)abc[c].b + abc[c].c, abc[0].a + (int)abc[0].b + abc[0].c) << c + 32;
    plFontFree(mono);
    plFontFree(sans);
}

TEST(Font, KerningPairsComeFromTheFaceTable)
{
    plFont_t *f = plFontCreate("Arial", 64, nullptr);
    ASSERT_NE(f, nullptr);
    std::vector<plFontKerningPair_t> pairs = plFontGetKerningPairs(f);
    ASSERT_FALSE(pairs.empty());
    auto find = [&](char a, char b) -> const plFontKerningPair_t * {
        for (const auto &p : pairs)
            if (p.first == (uint16_t)a && p.second == (uint16_t)b)
                return &p;
        return nullptr;
    };
    const plFontKerningPair_t *av = find('A', 'V');
    ASSERT_NE(av, nullptr);
    EXPECT_LT(av->amount, 0);
    EXPECT_EQ(find('H', 'H'), nullptr);
    for (const auto &p : pairs) {
        EXPECT_NE(p.amount, 0);
        EXPECT_GE(p.first, 32);
        EXPECT_LE(p.second, 255);
    }
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }));
    // The same pair shrinks with the size.
    plFont_t *small = plFontCreate("Arial", 16, nullptr);
    for (const auto &p : plFontGetKerningPairs(small))
        if (p.first == 'A' && p.second == 'V') {
            EXPECT_GT(p.amount, av->amount);
        }
    plFontFree(small);
    plFontFree(f);
}

// The pairs come from the face's kerning table and the widths from the glyphs' loaded outlines,
// not from asking the face for every one of the 50176 pairs and drawing every glyph: the figures
// below were taken when they were asked and drawn (the pairs' count, the sum of their amounts and
// a digest of the pairs in order; the sum of the advances and a digest of the widths), for the
// packaged faces, with and without a kerning table, at text sizes and at the sizes antialiased
// fonts are measured at.
TEST(Font, PairsAndWidthsAreThoseOfEveryPairAskedAndEveryGlyphDrawn)
{
    const struct {
        const char *name;
        int pixels;
        size_t pairs;
        long amounts;
        uint32_t pairDigest;
        long advances;
        uint32_t widthDigest;
    } cases[] = {
        {"Arial", 11, 15, -15, 0x595b8c55, 1298, 0xcdad9e4e},
        {"Arial", 16, 65, -65, 0x6d70017e, 1887, 0x3a4d77e7},
        {"Arial", 88, 116, -573, 0x2edc5f71, 10647, 0x76968abd},
        {"Arial Black", 11, 93, -93, 0x64770a12, 1679, 0xb3fc6fc7},
        {"Arial Black", 64, 837, -2841, 0x530a568d, 9570, 0xbb09c618},
        {"Courier", 16, 0, 0, 0x0, 2239, 0x6289c645},
        {"Courier", 88, 0, 0, 0x0, 11873, 0x7a705b97},
    };
    for (const auto &c : cases) {
        plFont_t *f = plFontCreate(c.name, c.pixels, nullptr);
        ASSERT_NE(f, nullptr) << c.name;
        std::vector<plFontKerningPair_t> pairs = plFontGetKerningPairs(f);
        long amounts = 0;
        unsigned long digest = 0;
        for (const auto &p : pairs) {
            amounts += p.amount;
            digest = digest * 1000003u + (p.first * 256u + p.second) * 131u + (unsigned)p.amount;
        }
        EXPECT_EQ(pairs.size(), c.pairs) << c.name << " " << c.pixels;
        EXPECT_EQ(amounts, c.amounts) << c.name << " " << c.pixels;
        EXPECT_EQ((uint32_t)digest, c.pairDigest) << c.name << " " << c.pixels;
        plFontABC_t abc[224];
        ASSERT_EQ(plFontGetABCWidths(f, 32, 255, abc), 0);
        long advances = 0;
        unsigned long widths = 0;
        for (const plFontABC_t &w : abc) {
            advances += w.a + (long)w.b + w.c;
            widths = widths * 31 + (unsigned)(w.a * 7 + (int)w.b * 3 + w.c);
        }
        EXPECT_EQ(advances, c.advances) << c.name << " " << c.pixels;
        EXPECT_EQ((uint32_t)widths, c.widthDigest) << c.name << " " << c.pixels;
        plFontFree(f);
    }
}

TEST(Font, GlyphsAreDrawnOneBitDeepWhereTheWidthsSay)
{
    plFont_t *f = plFontCreate("Arial", 32, nullptr);
    ASSERT_NE(f, nullptr);
    plFontMetrics_t m;
    plFontGetMetrics(f, &m);
    plFontABC_t abc[256];
    plFontGetABCWidths(f, 0, 255, abc);
    plFontSurface_t *s = plFontSurfaceCreate(64, m.height);
    ASSERT_NE(s, nullptr);

    // Each glyph drawn at x 0 on the baseline inks exactly the columns A .. A+B-1.
    int baseline = m.ascent;
    for (int ci : {(int)'I', (int)'W', (int)'g', (int)'j', (int)'.', 0xc5, 0xe9}) {
        unsigned char c = (unsigned char)ci;
        plFontSurfaceClear(s);
        ASSERT_EQ(plFontTextOut(f, s, 0, baseline, (const char *)&c, 1), 0);
        Ink ink = inkOf(s);
        ASSERT_GT(ink.count, 0) << c;
        EXPECT_TRUE(ink.onlyWhite) << c;
        EXPECT_EQ(ink.left, std::max(0, abc[c].a)) << c;
        EXPECT_EQ(ink.right, abc[c].a + (int)abc[c].b - 1) << c;
        EXPECT_GE(ink.top, 0) << c;
    }
    // A space inks nothing; capitals sit on the baseline; a descender goes below it.
    plFontSurfaceClear(s);
    plFontTextOut(f, s, 0, baseline, " ", 1);
    EXPECT_EQ(inkOf(s).count, 0);
    plFontSurfaceClear(s);
    plFontTextOut(f, s, 0, baseline, "I", 1);
    EXPECT_EQ(inkOf(s).bottom, baseline - 1);
    plFontSurfaceClear(s);
    plFontTextOut(f, s, 0, baseline, "g", 1);
    EXPECT_GT(inkOf(s).bottom, baseline);

    // A string advances by A + B + C per character: "II" is "I" twice, one advance apart.
    plFontSurfaceClear(s);
    plFontTextOut(f, s, 0, baseline, "II", 2);
    Ink two = inkOf(s);
    int advI = abc[(unsigned char)'I'].a + (int)abc[(unsigned char)'I'].b + abc[(unsigned char)'I'].c;
    EXPECT_EQ(two.right, advI + abc[(unsigned char)'I'].a + (int)abc[(unsigned char)'I'].b - 1);

    // Into rows the caller owns: the same pixels as on a surface.
    plFontSurfaceClear(s);
    plFontTextOut(f, s, 3, baseline, "Wg\xe9", 3);
    std::vector<uint32_t> own((size_t)64 * m.height, 0);
    ASSERT_EQ(plFontDrawText(f, own.data(), 64, m.height, 3, baseline, "Wg\xe9", 3), 0);
    for (int y = 0; y < m.height; y++)
        ASSERT_EQ(memcmp(own.data() + (size_t)y * 64, plFontSurfaceRow(s, y), 64 * 4), 0) << y;
    EXPECT_EQ(plFontDrawText(f, nullptr, 64, m.height, 0, 0, "W", 1), -1);
    EXPECT_EQ(plFontDrawText(f, own.data(), 0, m.height, 0, 0, "W", 1), -1);

    // Drawing off the surface's edges drops those pixels and nothing else.
    plFontSurfaceClear(s);
    EXPECT_EQ(plFontTextOut(f, s, -5, baseline, "W", 1), 0);
    EXPECT_EQ(inkOf(s).left, 0);
    plFontSurfaceClear(s);
    EXPECT_EQ(plFontTextOut(f, s, 60, 4, "Wg", 2), 0);
    EXPECT_EQ(plFontTextOut(f, s, 0, -100, "W", 1), 0);
    EXPECT_EQ(plFontTextOut(f, s, 0, 0, nullptr, 1), -1);
    EXPECT_EQ(plFontTextOut(nullptr, s, 0, 0, "W", 1), -1);
    EXPECT_EQ(plFontSurfaceRow(s, m.height), nullptr);
    EXPECT_EQ(plFontSurfaceCreate(0, 10), nullptr);
    plFontSurfaceFree(s);
    plFontFree(f);
}
