// Fonts and text over a scripted rasteriser: the atlas layout and uv of every cell, measured widths
// and their fall-backs, kerning, the supersampling weights read back from the texels, drawing and
// measuring strings, the font cache and bitmap font files.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/ydir.h"
#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// The scripted face: metrics and widths as the test sets them, in raster pixels.
struct FakeFace {
    int opens = 0, closes = 0, lastEm = 0, abcCalls = 0, kerningCalls = 0;
    std::string described = "Scripted (fake.ttf)";
    std::string lastName;
    Y3DFONTMETRICS metrics = {10, 2, 1, 9};
    Y3DFONTABC abc[256];
    bool abcFails = false, charWidthsFail = false, extentFails = false, metricsFail = false;
    std::vector<Y3DKERNINGPAIR> pairs;
    // Draws character c; the default lights one pixel per glyph at (pen + c % 3, baseline - 1).
    std::function<void(uint32_t *, int, int, int, int, unsigned char)> draw;
} fake;

int fDpi(void) { return 96; }
void *fOpen(const char *name, int em, char *why, int whySize)
{
    fake.lastName = name;
    fake.lastEm = em;
    if (strcmp(name, "Missing") == 0) {
        snprintf(why, (size_t)whySize, "no such face");
        return nullptr;
    }
    fake.opens++;
    return &fake;
}
void fClose(void *) { fake.closes++; }
const char *fDescribe(void *) { return fake.described.c_str(); }
int fMetrics(void *, Y3DFONTMETRICS *m)
{
    *m = fake.metrics;
    return !fake.metricsFail;
}
int fABC(void *, unsigned first, unsigned last, Y3DFONTABC *out)
{
    fake.abcCalls++;
    if (fake.abcFails)
        return 0;
    for (unsigned c = first; c <= last; c++)
        out[c - first] = fake.abc[c];
    return 1;
}
int fCharWidths(void *, unsigned first, unsigned last, int *out)
{
    if (fake.charWidthsFail)
        return 0;
    for (unsigned c = first; c <= last; c++)
        out[c - first] = fake.abc[c].a + (int)fake.abc[c].b + fake.abc[c].c + 3;   // marks the source
    return 1;
}
int fExtent(void *, const char *text, int, int *w)
{
    unsigned c = (unsigned char)text[0];
    *w = (int)fake.abc[c].b + 6;
    return !fake.extentFails;
}
int fKerning(void *, Y3DKERNINGPAIR *out, int max)
{
    fake.kerningCalls++;
    if (!out)
        return (int)fake.pairs.size();
    int n = 0;
    for (; n < max && n < (int)fake.pairs.size(); n++)
        out[n] = fake.pairs[n];
    return n;
}
void fDraw(void *, uint32_t *px, int w, int h, int x, int y, unsigned char c)
{
    if (fake.draw) {
        fake.draw(px, w, h, x, y, c);
        return;
    }
    int col = x + c % 3, row = y - 1;
    if (col >= 0 && col < w && row >= 0 && row < h)
        px[row * w + col] = 0x00FFFFFFu;
}
const Y3DFONTRASTER fakeRaster = {fDpi, fOpen, fClose, fDescribe, fMetrics, fABC, fCharWidths, fExtent, fKerning, fDraw};

class FontTest : public EngineTest {
protected:
    void SetUp() override
    {
        ytInit();
        dir.write("engine.log", "");
        ASSERT_EQ(ylLogOpen(4, "engine.log"), 0);
        fake = FakeFace();
        setWidths(1, 6, 1);   // advance 8 everywhere
        Y3D_FontSetRaster(&fakeRaster);
        open(64, 48);
        Y3D_ClearClipRect();
        Y3D_FontSetColorARGB(0xFFFFFFFFu);
    }
    void TearDown() override
    {
        ygFontDeferCells(0);
        ygFontFreeAll();
        Y3D_FontSetRaster(nullptr);
        ylLogReset();
        ytDestroy();
    }
    static void setWidths(int a, unsigned b, int c)
    {
        for (auto &w : fake.abc)
            w = Y3DFONTABC{a, b, c};
    }
    std::string log() const { return dir.read("engine.log"); }
    bool logHas(const std::string &t) const { return log().find(t) != std::string::npos; }
    // The alpha of texel (x, y) of the font's texture.
    static uint32_t alphaAt(const Y3DFONT *f, int x, int y)
    {
        void *p = nullptr;
        int pitch = 0;
        EXPECT_EQ(Y3D_TextureLockRead(f->texture, 0, &p, &pitch), 1);
        uint32_t v = 0, r, g, b, a;
        const uint32_t bytes = f->texture->pixelFormat.bytesPerPixel;
        memcpy(&v, (const uint8_t *)p + (size_t)y * pitch + (size_t)x * bytes, bytes);
        Y3D_TextureUnlock(f->texture, 0);
        Y3D_PixelUnpack(&f->texture->pixelFormat.channels, v, &r, &g, &b, &a);
        return a;
    }
    static int pending()
    {
        int n = 0;
        Y3D_BatchPending(&n, nullptr);
        return n;
    }
};

TEST_F(FontTest, AtlasLayoutCellsAndUv)
{
    // Line height R = (10 + 1) = 11; '!' is 20 wide, every other character 8.
    fake.abc[(unsigned char)'!'] = Y3DFONTABC{2, 16, 2};
    Y3DFONT *f = Y3D_FontCreate("Arial", 12, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fake.lastEm, 16);   // 12 points at 96 dpi
    EXPECT_EQ(fake.opens, fake.closes);
    EXPECT_EQ(f->lineHeight, 11);
    EXPECT_EQ(f->pointSize, 12);
    EXPECT_EQ(f->antialiased, 0);
    // 33..255 at 8 wide after a 20-wide '!' take eight rows of 11 at 256 and do not fit 128.
    ASSERT_EQ(f->texture->width, 256u);
    EXPECT_EQ(f->texture->pixelFormat.channels.c[3].bits, 8u);   // A8R3G3B2 first
    EXPECT_EQ(f->texture->pixelFormat.channels.c[0].bits, 3u);
    struct Cell {
        int c, x, y;
    } cells[] = {
        {'!', 0, 0}, {'"', 20, 0}, {'>', 20 + 28 * 8, 0},   // 252 wide: the next one does not fit
        {'?', 0, 11}, {'?' + 31, 248, 11}, {'?' + 32, 0, 22}, {0xE9, (0xE9 - '?') % 32 * 8, (0xE9 - '?') / 32 * 11 + 11},
        {0xFF, (0xFF - '?') % 32 * 8, (0xFF - '?') / 32 * 11 + 11},
    };
    for (const Cell &k : cells) {
        const Y3DGLYPH &g = f->glyphs[k.c];
        EXPECT_FLOAT_EQ(g.ua, k.x / 256.0f) << k.c;
        EXPECT_FLOAT_EQ(g.va, k.y / 256.0f) << k.c;
        EXPECT_FLOAT_EQ(g.ub, (k.x + g.width) / 256.0f) << k.c;
        EXPECT_FLOAT_EQ(g.vb, (k.y + 11) / 256.0f) << k.c;
        EXPECT_EQ(g.height, 11);
        EXPECT_EQ(g.left, 0);
        EXPECT_EQ(g.right, 0);
        // The one lit raster pixel lands in the cell at (c % 3, baseline 10 - 2 + 1, less 1).
        EXPECT_EQ(alphaAt(f, k.x + k.c % 3, k.y + 8), 255u) << k.c;
        EXPECT_EQ(alphaAt(f, k.x + (k.c + 1) % 3, k.y + 8), 0u) << k.c;
    }
    EXPECT_EQ(f->glyphs[(unsigned char)'!'].width, 20);
    EXPECT_EQ(f->glyphs[(unsigned char)' '].width, 8);     // measured, but no cell
    EXPECT_FLOAT_EQ(f->glyphs[(unsigned char)' '].ub, 0.0f);
    EXPECT_EQ(f->glyphs[10].width, 9);      // unmeasured: the widest
    EXPECT_FLOAT_EQ(f->glyphs[10].ub, 0.0f);
    EXPECT_TRUE(logHas("INFO: Y3D_FontCreate: \"Arial\" 12 points: Scripted (fake.ttf)"));
    Y3D_FontFree(f);
}

TEST_F(FontTest, AtlasFallsBackToAsciiCellsThenFails)
{
    // 16 wide, R 20: 223 cells need 14 rows of 16 at 256 (12 fit); the 95 ASCII cells fit.
    setWidths(0, 16, 0);
    fake.metrics = {20, 4, 0, 16};
    Y3DFONT *f = Y3D_FontCreate("Arial", 12, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->texture->width, 256u);
    EXPECT_FLOAT_EQ(f->glyphs[(unsigned char)'~'].ua, ('~' - 33) % 16 * 16 / 256.0f);
    EXPECT_FLOAT_EQ(f->glyphs[(unsigned char)'~'].va, ('~' - 33) / 16 * 20 / 256.0f);
    EXPECT_FLOAT_EQ(f->glyphs[0xE9].ub, 0.0f);
    EXPECT_EQ(f->glyphs[0xE9].width, 16);
    Y3D_FontFree(f);

    // 223 cells of 1 x 1 fit the smallest atlas, 32 x 32.
    setWidths(0, 1, 0);
    fake.metrics = {1, 0, 0, 1};
    f = Y3D_FontCreate("Arial", 12, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->texture->width, 32u);
    Y3D_FontFree(f);

    // Too large even for the ASCII cells: the front logs the failure and caches nothing.
    setWidths(0, 40, 0);
    fake.metrics = {40, 8, 0, 40};
    EXPECT_EQ(ygFontCreate("Arial", 40, 0), nullptr);
    EXPECT_TRUE(logHas("ygFontCreate: Arial 40 create failed"));
    EXPECT_TRUE(logHas("the glyphs do not fit a 256 x 256 texture"));
    EXPECT_EQ(ygFontCacheCount(), 0);
    EXPECT_EQ(fake.opens, fake.closes);

    // Other failures: the face, its metrics.
    EXPECT_EQ(ygFontCreate("Missing", 12, 0), nullptr);
    EXPECT_TRUE(logHas("Y3D_FontCreate: Missing 12: ?no such face..."));
    fake.metricsFail = true;
    EXPECT_EQ(Y3D_FontCreate("Arial", 12, 0), nullptr);
    EXPECT_EQ(ygFontCreate(nullptr, 12, 0), nullptr);
    EXPECT_TRUE(logHas("ygFontCreate: no font name specified"));
}

// A font whose cells cannot fit is refused before the work of a font that can: rows taller than
// the largest atlas before any width is measured, cells too wide before the kerning pairs.
TEST_F(FontTest, FontsThatCannotFitFailBeforeWidthsOrKerning)
{
    fake.pairs = {{'T', 'o', -1}};
    fake.metrics = {300, 60, 0, 40};
    EXPECT_EQ(Y3D_FontCreate("Arial", 12, 0), nullptr);
    EXPECT_TRUE(logHas("Y3D_FontCreate: Arial 12: ?the glyphs do not fit a 256 x 256 texture..."));
    EXPECT_EQ(fake.abcCalls, 0);
    EXPECT_EQ(fake.kerningCalls, 0);
    setWidths(0, 40, 0);
    fake.metrics = {40, 8, 0, 40};
    EXPECT_EQ(Y3D_FontCreate("Arial", 12, 0), nullptr);
    EXPECT_EQ(fake.abcCalls, 1);
    EXPECT_EQ(fake.kerningCalls, 0);
    EXPECT_EQ(fake.opens, fake.closes);
    // One that fits asks for both.
    setWidths(0, 8, 0);
    fake.metrics = {10, 2, 0, 8};
    Y3DFONT *f = Y3D_FontCreate("Arial", 12, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kerningCount, 1);
    Y3D_FontFree(f);
}

TEST_F(FontTest, WidthsFallBackFromAbcToCharWidthsToExtent)
{
    setWidths(1, 6, 1);
    const struct {
        bool abc, charWidths, extent;
        int width;
    } cases[] = {
        {false, false, false, 8},   // A + B + C
        {true, false, false, 11},   // the char widths
        {true, true, false, 12},    // the extent of the one character
        {true, true, true, 9},      // none: the widest
    };
    for (const auto &k : cases) {
        fake.abcFails = k.abc;
        fake.charWidthsFail = k.charWidths;
        fake.extentFails = k.extent;
        fake.metrics = {10, 2, 1, 9};
        Y3DFONT *f = Y3D_FontCreate("Arial", 12, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->glyphs[(unsigned char)'A'].width, k.width);
        Y3D_FontFree(f);
    }
}

TEST_F(FontTest, SupersamplingWeightsSumsAndCoverage)
{
    int w[64];
    ASSERT_EQ(Y3D_FontSampleWeights(2, w), 6);
    EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{1, 1, 2, 2}));
    ASSERT_EQ(Y3D_FontSampleWeights(4, w), 97);
    EXPECT_EQ(std::vector<int>(w, w + 16), (std::vector<int>{1, 2, 2, 2, 4, 6, 6, 6, 6, 8, 8, 8, 8, 10, 10, 10}));
    EXPECT_EQ(Y3D_FontSampleWeights(1, w), 1);
    EXPECT_EQ(Y3D_FontSampleWeights(3, w), 0);

    // Character 33 + n lights only sub-sample n of output pixel (0, 0) with the byte value of the
    // weight sum (255 when larger): the texel's alpha is then that sample's weight (scaled).
    const struct {
        int points, F, sum;
    } cases[] = {{40, 2, 6}, {20, 4, 97}, {10, 8, Y3D_FontSampleWeights(8, w)}};
    for (const auto &k : cases) {
        int weights[64];
        Y3D_FontSampleWeights(k.F, weights);
        fake.metrics = {10 * k.F, 2 * k.F, 0, 4 * k.F};
        setWidths(0, (unsigned)(4 * k.F), 0);
        const int value = k.sum > 255 ? 255 : k.sum;
        const int F = k.F;
        fake.draw = [value, F](uint32_t *px, int w, int, int x, int, unsigned char c) {
            int n = c - 33;
            if (n >= 0 && n < F * F)
                px[(n / F) * w + x + n % F] = (uint32_t)value * 0x010101u;
        };
        Y3DFONT *f = Y3D_FontCreate("Arial", k.points, 1);
        ASSERT_NE(f, nullptr) << k.F;
        EXPECT_EQ(f->antialiased, 1);
        EXPECT_EQ(f->lineHeight, 10);
        EXPECT_EQ(fake.lastEm, (k.points * k.F * 96 + 36) / 72);
        for (int n = 0; n < k.F * k.F; n++) {
            const Y3DGLYPH &g = f->glyphs[33 + n];
            int x = (int)(g.ua * f->texture->width + 0.5f), y = (int)(g.va * f->texture->height + 0.5f);
            EXPECT_EQ(alphaAt(f, x, y), (uint32_t)(value * weights[n] / k.sum)) << "F " << k.F << " sample " << n;
            EXPECT_EQ(alphaAt(f, x + 1, y), 0u);
        }
        Y3D_FontFree(f);
    }
    // All samples full give full coverage.
    fake.metrics = {20, 4, 0, 8};
    setWidths(0, 8, 0);
    fake.draw = [](uint32_t *px, int w, int h, int, int, unsigned char) {
        for (int i = 0; i < w * h; i++)
            px[i] = 0x00FFFFFFu;
    };
    Y3DFONT *f = Y3D_FontCreate("Arial", 40, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(alphaAt(f, 0, 0), 255u);
    EXPECT_EQ(alphaAt(f, 3, 9), 255u);
    Y3D_FontFree(f);
}

TEST_F(FontTest, KerningWidthsAndDrawnQuads)
{
    // 40 points antialiased: F = 2, amounts (amount + 1) >> 1.
    fake.metrics = {20, 4, 0, 16};
    setWidths(0, 16, 0);
    fake.abc[(unsigned char)'V'] = Y3DFONTABC{0, 12, 0};
    fake.pairs = {{'A', 'V', -5}, {'A', 'V', -9}, {'V', 'A', 4}, {'A', 0x1E9, -7}};
    Y3DFONT *f = Y3D_FontCreate("Arial", 40, 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->kerningCount, 4);
    EXPECT_EQ(f->kerning[0].amount, -2);
    EXPECT_EQ(f->kerning[2].amount, 2);
    EXPECT_EQ(Y3D_FontKerning(f, 'A', 'V'), -2);   // the first of equal pairs
    EXPECT_EQ(Y3D_FontKerning(f, 'V', 'V'), 0);
    // Widths are 8 ('A') and 6 ('V').
    EXPECT_EQ(Y3D_FontTextWidth(f, "AV"), 8 + 6 - 2);
    EXPECT_EQ(Y3D_FontTextWidth(f, "AVA"), 8 + 6 + 8 - 2 + 2);
    EXPECT_EQ(Y3D_FontTextWidth(f, ""), 0);
    EXPECT_EQ(Y3D_FontTextWidth(f, " "), 8);
    EXPECT_EQ(Y3D_FontTextWidth(nullptr, "AV"), 0);
    EXPECT_EQ(ygTextGetWidth("AV", f), 12);
    EXPECT_EQ(ygTextGetWidth(nullptr, f), 0);
    EXPECT_EQ(ygTextGetWidth("AV", nullptr), 0);
    EXPECT_TRUE(logHas("ygTextGetWidth: no string"));
    EXPECT_TRUE(logHas("ygTextGetWidth: no font"));

    // "A VA": the space advances without a quad; kerning moves the next glyph.
    Y3D_BeginFrame(1, 1);
    Y3D_FontSetColor(10, 20, 30, 40);
    Y3D_FontDrawText(f, 5, 7, 0.5f, "A VA");
    ASSERT_EQ(pending(), 12);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    const float lefts[3] = {5, 5 + 8 + 8, 5 + 8 + 8 + 6 + 2};
    const float rights[3] = {5 + 8, 5 + 8 + 8 + 6, 5 + 8 + 8 + 6 + 2 + 8};
    for (int q = 0; q < 3; q++) {
        EXPECT_FLOAT_EQ(v[4 * q].x, lefts[q] - 0.5f) << q;
        EXPECT_FLOAT_EQ(v[4 * q + 1].x, rights[q] - 0.5f) << q;
        EXPECT_FLOAT_EQ(v[4 * q].y, 6.5f);
        EXPECT_FLOAT_EQ(v[4 * q + 2].y, 7 + 10 - 0.5f);
        EXPECT_FLOAT_EQ(v[4 * q].z, 0.5f);
        EXPECT_EQ(v[4 * q].diffuse, 0x280A141Eu);
    }
    EXPECT_FLOAT_EQ(v[4].tu, f->glyphs[(unsigned char)'V'].ua);
    EXPECT_FLOAT_EQ(v[6].tv, f->glyphs[(unsigned char)'V'].vb);
    Y3D_BatchDiscard();
    // One glyph at x + left; a space or a missing texture draws nothing.
    Y3D_FontDrawGlyph(f, 30, 0, 0, 'V');
    ASSERT_EQ(pending(), 4);
    EXPECT_FLOAT_EQ(Y3D_BatchVertices()[0].x, 29.5f);
    Y3D_FontDrawGlyph(f, 30, 0, 0, ' ');
    EXPECT_EQ(pending(), 4);
    Y3D_BatchDiscard();
    Y3D_EndFrame(0);

    uint8_t r, g, b, a;
    Y3D_FontGetColor(&r, &g, &b, &a);
    EXPECT_EQ(r * 1000000 + g * 10000 + b * 100 + a, 10 * 1000000 + 20 * 10000 + 30 * 100 + 40);
    ygTextSetColor(1, 2, 3, 4);
    EXPECT_EQ(Y3D_FontGetColorARGB(), 0x04010203u);
    EXPECT_EQ(Y3D_FontGetHeight(f), 10);
    EXPECT_EQ(Y3D_FontGetHeight(nullptr), 0);
    EXPECT_EQ(ygFontGetHeight(nullptr), 0);
    EXPECT_TRUE(logHas("ygFontGetHeight: no font"));
    Y3D_FontFree(f);
}

// Every texel's alpha of the font's texture, rows first.
static std::vector<uint32_t> s_Alphas(const Y3DFONT *f)
{
    void *p = nullptr;
    int pitch = 0;
    std::vector<uint32_t> out;
    if (!f->texture || Y3D_TextureLockRead(f->texture, 0, &p, &pitch) != 1)
        return out;
    const uint32_t bytes = f->texture->pixelFormat.bytesPerPixel;
    for (uint32_t y = 0; y < f->texture->height; y++)
        for (uint32_t x = 0; x < f->texture->width; x++) {
            uint32_t v = 0, r, g, b, a;
            memcpy(&v, (const uint8_t *)p + (size_t)y * pitch + (size_t)x * bytes, bytes);
            Y3D_PixelUnpack(&f->texture->pixelFormat.channels, v, &r, &g, &b, &a);
            out.push_back(a);
        }
    Y3D_TextureUnlock(f->texture, 0);
    return out;
}

TEST_F(FontTest, DeferredCellsAreDrawnAtFirstUseAsTheyWouldBeAtOnce)
{
    // Antialiased (F = 4) with a different sample lit per character, so that every cell differs.
    fake.metrics = {40, 8, 0, 16};
    setWidths(0, 16, 0);
    fake.abc[(unsigned char)'W'] = Y3DFONTABC{0, 28, 0};
    fake.pairs = {{'A', 'W', -4}};
    fake.draw = [](uint32_t *px, int w, int h, int x, int, unsigned char c) {
        for (int k = 0; k < 1 + c % 7; k++) {
            int col = x + (c * 3 + k) % 13, row = (c + 5 * k) % h;
            if (col < w)
                px[row * w + col] = 0x00FFFFFFu;
        }
    };
    Y3DFONT *now = Y3D_FontCreate("Arial", 20, 1);
    ASSERT_NE(now, nullptr);
    const std::vector<uint32_t> cells = s_Alphas(now);
    ASSERT_FALSE(cells.empty());
    const int opens = fake.opens;

    ygFontDeferCells(1);
    Y3DFONT *later = Y3D_FontCreate("Arial", 20, 1);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(fake.opens, opens + 1);
    // Measured at once, no texture yet.
    EXPECT_EQ(later->texture, nullptr);
    EXPECT_EQ(later->lineHeight, now->lineHeight);
    EXPECT_EQ(Y3D_FontTextWidth(later, "AWA"), Y3D_FontTextWidth(now, "AWA"));
    EXPECT_EQ(Y3D_FontKerning(later, 'A', 'W'), -1);
    // The first text drawn puts the cells in; the quads use them.
    Y3D_BeginFrame(1, 1);
    Y3D_FontDrawText(later, 5, 7, 0.5f, "AW");
    ASSERT_EQ(pending(), 8);
    EXPECT_FLOAT_EQ(Y3D_BatchVertices()[4].tu, now->glyphs[(unsigned char)'W'].ua);
    Y3D_BatchDiscard();
    Y3D_EndFrame(0);
    ASSERT_NE(later->texture, nullptr);
    EXPECT_EQ(s_Alphas(later), cells);
    for (int c = 33; c < 256; c++) {
        EXPECT_FLOAT_EQ(later->glyphs[c].ua, now->glyphs[c].ua) << c;
        EXPECT_FLOAT_EQ(later->glyphs[c].vb, now->glyphs[c].vb) << c;
    }
    EXPECT_EQ(fake.closes, fake.opens);   // the face is closed once the cells are in

    // A single glyph drawn first does the same; a font freed before any use closes its face.
    // (One at a time: the scripted face counts its closes without a lock.)
    Y3DFONT *glyph = Y3D_FontCreate("Arial", 20, 1);
    ASSERT_NE(glyph, nullptr);
    Y3D_BeginFrame(1, 1);
    Y3D_FontDrawGlyph(glyph, 30, 0, 0, 'W');
    EXPECT_EQ(pending(), 4);
    Y3D_BatchDiscard();
    Y3D_EndFrame(0);
    EXPECT_EQ(s_Alphas(glyph), cells);
    Y3DFONT *unused = Y3D_FontCreate("Arial", 20, 1);
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->texture, nullptr);
    Y3D_FontFree(unused);
    EXPECT_EQ(fake.closes, fake.opens);
    Y3D_FontFree(glyph);
    Y3D_FontFree(later);
    Y3D_FontFree(now);
}

TEST_F(FontTest, TextShowSetsPointFilterAndBlendingAroundTheGlyphs)
{
    Y3DFONT *f = ygFontCreate("Arial", 12, 0);
    ASSERT_NE(f, nullptr);
    Y3D_SetTextureFilter(0, 1);
    Y3D_BeginFrame(1, 1);
    plDevRecordStart();
    ygTextShow("Hi", f, 1, 1);
    Y3D_EndFrame(0);
    std::string all;
    for (const auto &c : plDevRecordTake())
        all += c + "\n";
    // The glyphs are drawn after point filtering, and linear filtering comes back after them.
    auto mag = [](int filter) {
        return "SetTextureStageState 0 " + std::to_string(PL_TSS_MAGFILTER) + " " + std::to_string(filter) + "\n";
    };
    size_t point = all.find(mag(PL_TFG_POINT)), draw = all.find("DrawIndexedPrimitive");
    ASSERT_NE(point, std::string::npos) << all;
    ASSERT_NE(draw, std::string::npos) << all;
    EXPECT_LT(point, draw);
    EXPECT_NE(all.find(mag(PL_TFG_LINEAR), draw), std::string::npos) << all;

    ygTextShow(nullptr, f, 0, 0);
    ygTextShow("x", nullptr, 0, 0);
    EXPECT_TRUE(logHas("ygTextShow: no string"));
    EXPECT_TRUE(logHas("ygTextShow: no font"));
}

TEST_F(FontTest, CacheSharesByNameSizeAndFlagsUpTo128)
{
    Y3DFONT *a = ygFontCreate("Arial", 12, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ygFontCreate("ARIAL", 12, 0), a);
    Y3DFONT *aa = ygFontCreate("Arial", 12, 1);
    EXPECT_NE(aa, a);
    EXPECT_EQ(aa->antialiased, 1);
    EXPECT_NE(ygFontCreate("Arial", 13, 0), a);
    EXPECT_EQ(ygFontCacheCount(), 3);
    ygFontRelease(a);   // cached: stays
    EXPECT_EQ(ygFontCreate("arial", 12, 0), a);

    for (int i = 0; ygFontCacheCount() < 128; i++)
        ASSERT_NE(ygFontCreate("Arial", 100 + i, 0), nullptr);
    int opens = fake.opens;
    Y3DFONT *extra = ygFontCreate("Arial", 99, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ygFontCacheCount(), 128);
    Y3DFONT *again = ygFontCreate("Arial", 99, 0);   // not cached: made again
    EXPECT_NE(again, extra);
    EXPECT_EQ(fake.opens, opens + 2);
    ygFontRelease(extra);   // freed (the sanitizer sees a leak otherwise)
    ygFontRelease(again);
    ygFontFreeAll();
    EXPECT_EQ(ygFontCacheCount(), 0);
}

// Any name the system lacks stands for its fall-back face: names the rasteriser describes alike
// share the fonts of that face, size and flags.
TEST_F(FontTest, CacheSharesTheFontsOfNamesThatStandForOneFace)
{
    Y3DFONT *a = ygFontCreate("Arial", 12, YG_FONT_ANTIALIAS);
    ASSERT_NE(a, nullptr);
    const int opens = fake.opens, abcCalls = fake.abcCalls;
    EXPECT_EQ(ygFontCreate("No Such Face", 12, YG_FONT_ANTIALIAS), a);
    EXPECT_EQ(fake.opens, opens + 1);   // opened to learn which face it is, and closed
    EXPECT_EQ(fake.opens, fake.closes);
    EXPECT_EQ(fake.abcCalls, abcCalls);
    EXPECT_EQ(ygFontCacheCount(), 1);
    EXPECT_NE(ygFontCreate("No Such Face", 13, YG_FONT_ANTIALIAS), a);
    EXPECT_NE(ygFontCreate("No Such Face", 12, 0), a);
    fake.described = "Other (other.ttf)";
    Y3DFONT *b = ygFontCreate("Courier", 12, YG_FONT_ANTIALIAS);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(ygFontCacheCount(), 4);
    // A cached font found through another name stays the cache's: its release does nothing.
    ygFontRelease(a);
    EXPECT_EQ(ygFontCreate("Arial", 12, YG_FONT_ANTIALIAS), a);
}

// Bitmap font files: 256 glyph records, four words, then the kerning pairs.
std::vector<uint8_t> fontFile(uint32_t pairCount, int pairsWritten)
{
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    auto f32 = [&u32](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        u32(u);
    };
    for (int c = 0; c < 256; c++) {
        u32((uint32_t)-1);
        u32(2);
        u32((uint32_t)(c % 7 + 3));
        u32(9);
        f32(c / 256.0f);
        f32(0.5f);
        f32(c / 256.0f + 0.01f);
        f32(0.75f);
    }
    u32(9);
    u32(10);
    u32(1);
    u32(pairCount);
    for (int i = 0; i < pairsWritten; i++) {
        u32('T' | 'o' << 16);
        u32((uint32_t)(-3 - i));
    }
    return b;
}

TEST_F(FontTest, BitmapFontFilesAreReadFieldByFieldAndChecked)
{
    // A 4 x 4 TGA (uncompressed, 32-bit).
    std::vector<uint8_t> tga(18 + 4 * 4 * 4, 0xFF);
    memset(tga.data(), 0, 18);
    tga[2] = 2, tga[12] = 4, tga[14] = 4, tga[16] = 32, tga[17] = 0x28;
    std::vector<uint8_t> good = fontFile(2, 2), shortPairs = fontFile(3, 2), shortGlyphs(good.begin(), good.begin() + 8000);
    YDIR *d = YDIR_CreateMemory(8);
    ASSERT_NE(d, nullptr);
    YDIR_SetDiskFallThrough(d, 0);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\small.tga", tga.data(), (uint32_t)tga.size()), YDIR_OK);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\small.fnt", good.data(), (uint32_t)good.size()), YDIR_OK);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\lying.tga", tga.data(), (uint32_t)tga.size()), YDIR_OK);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\lying.fnt", shortPairs.data(), (uint32_t)shortPairs.size()), YDIR_OK);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\cut.tga", tga.data(), (uint32_t)tga.size()), YDIR_OK);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\cut.fnt", shortGlyphs.data(), (uint32_t)shortGlyphs.size()), YDIR_OK);
    ASSERT_EQ(YDIR_AddMemoryFile(d, "fonts\\notga.fnt", good.data(), (uint32_t)good.size()), YDIR_OK);

    Y3DFONT *f = Y3D_FontLoad(d, "small");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->texture->width, 4u);
    EXPECT_EQ(f->texture->pixelFormat.channels.c[3].bits, 8u);
    EXPECT_EQ(f->glyphs[(unsigned char)'B'].left, -1);
    EXPECT_EQ(f->glyphs[(unsigned char)'B'].right, 2);
    EXPECT_EQ(f->glyphs[(unsigned char)'B'].width, 'B' % 7 + 3);
    EXPECT_FLOAT_EQ(f->glyphs[(unsigned char)'B'].ua, 'B' / 256.0f);
    EXPECT_FLOAT_EQ(f->glyphs[(unsigned char)'B'].vb, 0.75f);
    EXPECT_EQ(f->lineHeight, 9);
    EXPECT_EQ(f->pointSize, 10);
    EXPECT_EQ(f->antialiased, 1);
    ASSERT_EQ(f->kerningCount, 2);
    EXPECT_EQ(f->kerning[1].first, 'T');
    EXPECT_EQ(f->kerning[1].second, 'o');
    EXPECT_EQ(f->kerning[1].amount, -4);
    EXPECT_EQ(Y3D_FontKerning(f, 'T', 'o'), -3);
    // Pen: width + right - left per glyph.
    EXPECT_EQ(Y3D_FontTextWidth(f, "To"), ('T' % 7 + 3 + 3) + ('o' % 7 + 3 + 3) - 3);
    Y3D_FontFree(f);

    for (const char *bad : {"lying", "cut", "notga", "nothing"})
        EXPECT_EQ(Y3D_FontLoad(d, bad), nullptr) << bad;
    EXPECT_TRUE(logHas("Y3D_FontLoad: fonts\\lying.fnt: ?shorter than its kerning pairs..."));
    EXPECT_TRUE(logHas("Y3D_FontLoad: fonts\\cut.fnt: ?shorter than its glyph records..."));
    EXPECT_TRUE(logHas("Y3D_FontLoad: fonts\\notga.tga: ?cannot load the glyph texture..."));
    EXPECT_EQ(Y3D_FontLoad(d, nullptr), nullptr);

    // Pixel counts no screen has are refused: drawing or measuring with them would overflow the pen.
    const struct {
        size_t offset;   // of the word in the file
        uint32_t value;
    } huge[] = {
        {'B' * 32 + 8, 0x7FFFFFFFu},        // width
        {'A' * 32 + 0, 0x80000000u},        // left
        {'z' * 32 + 4, 40000u},             // right
        {'z' * 32 + 12, (uint32_t)-40000},  // height
        {256 * 32, 0x7FFFFFFFu},            // line height
        {256 * 32 + 16 + 8 + 4, 0x80000000u},   // the second kerning amount
    };
    for (const auto &h : huge) {
        std::vector<uint8_t> file = good;
        for (int i = 0; i < 4; i++)
            file[h.offset + i] = (uint8_t)(h.value >> (8 * i));
        YDIR *hd = YDIR_CreateMemory(2);
        ASSERT_NE(hd, nullptr);
        YDIR_SetDiskFallThrough(hd, 0);
        ASSERT_EQ(YDIR_AddMemoryFile(hd, "fonts\\huge.tga", tga.data(), (uint32_t)tga.size()), YDIR_OK);
        ASSERT_EQ(YDIR_AddMemoryFile(hd, "fonts\\huge.fnt", file.data(), (uint32_t)file.size()), YDIR_OK);
        EXPECT_EQ(Y3D_FontLoad(hd, "huge"), nullptr) << h.offset;
        EXPECT_EQ(YDIR_Close(hd), YDIR_OK);
    }
    EXPECT_TRUE(logHas("Y3D_FontLoad: fonts\\huge.fnt: ?glyph metrics out of range..."));
    EXPECT_EQ(YDIR_Close(d), YDIR_OK);
}

}  // namespace
