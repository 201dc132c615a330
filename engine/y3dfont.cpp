// Fonts and text: glyph atlases rasterised through the font rasteriser (supersampled and weighted
// down when antialiased), bitmap fonts from files, kerning lookup, string drawing and measuring,
// the text colour and the yg front's font cache.
#include "engine/y3dfont.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/y3dcontext.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "engine/y3dtexfile.h"
#include "platform/font/plfont.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

// ---------------------------------------------------------------------------------------------
// The platform's rasteriser

namespace {
struct s_PlFace {
    plFont_t *font;
    std::string text;
    // The kerning pairs, read at the first call: a font is made by asking for their count, then
    // for the pairs.
    std::vector<plFontKerningPair_t> pairs;
    bool paired;
};
}  // namespace

static int s_plDpi(void) { return plFontScreenDpi(); }

static void *s_plOpen(const char *faceName, int emPixels, char *why, int whySize)
{
    std::string reason;
    plFont_t *f = plFontCreate(faceName, emPixels, &reason);
    if (!f) {
        if (why && whySize > 0)
            snprintf(why, (size_t)whySize, "%s", reason.c_str());
        return nullptr;
    }
    return new s_PlFace{f, std::string(plFontFamily(f)) + " (" + plFontFile(f) + ")", {}, false};
}

static void s_plClose(void *face)
{
    s_PlFace *p = (s_PlFace *)face;
    if (!p)
        return;
    plFontFree(p->font);
    delete p;
}

static const char *s_plDescribe(void *face) { return ((s_PlFace *)face)->text.c_str(); }

static int s_plMetrics(void *face, Y3DFONTMETRICS *out)
{
    plFontMetrics_t m;
    if (plFontGetMetrics(((s_PlFace *)face)->font, &m) != 0)
        return 0;
    out->height = m.height;
    out->descent = m.descent;
    out->externalLeading = m.externalLeading;
    out->maxCharWidth = m.maxCharWidth;
    return 1;
}

static int s_plABC(void *face, unsigned first, unsigned last, Y3DFONTABC *out)
{
    if (last < first || last > 255)
        return 0;
    plFontABC_t abc[256];
    if (plFontGetABCWidths(((s_PlFace *)face)->font, first, last, abc) != 0)
        return 0;
    for (unsigned i = 0; i <= last - first; i++)
        out[i] = Y3DFONTABC{abc[i].a, abc[i].b, abc[i].c};
    return 1;
}

static int s_plCharWidths(void *face, unsigned first, unsigned last, int *out)
{
    Y3DFONTABC abc[256];
    if (!s_plABC(face, first, last, abc))
        return 0;
    for (unsigned i = 0; i <= last - first; i++)
        out[i] = abc[i].a + (int)abc[i].b + abc[i].c;
    return 1;
}

static int s_plTextExtent(void *face, const char *text, int length, int *width)
{
    int sum = 0;
    for (int i = 0; i < length; i++) {
        int w = 0;
        unsigned c = (unsigned char)text[i];
        if (!s_plCharWidths(face, c, c, &w))
            return 0;
        sum += w;
    }
    *width = sum;
    return 1;
}

static int s_plKerning(void *face, Y3DKERNINGPAIR *out, int max)
{
    s_PlFace *p = (s_PlFace *)face;
    if (!p->paired) {
        p->pairs = plFontGetKerningPairs(p->font);
        p->paired = true;
    }
    const std::vector<plFontKerningPair_t> &pairs = p->pairs;
    if (!out)
        return (int)pairs.size();
    int n = 0;
    for (; n < max && n < (int)pairs.size(); n++)
        out[n] = Y3DKERNINGPAIR{pairs[n].first, pairs[n].second, pairs[n].amount};
    return n;
}

static void s_plDrawChar(void *face, uint32_t *pixels, int width, int height, int x, int y, unsigned char c)
{
    plFontDrawText(((s_PlFace *)face)->font, pixels, width, height, x, y, (const char *)&c, 1);
}

static const Y3DFONTRASTER s_platformRaster = {
    s_plDpi, s_plOpen, s_plClose, s_plDescribe, s_plMetrics, s_plABC, s_plCharWidths, s_plTextExtent,
    s_plKerning, s_plDrawChar,
};

static const Y3DFONTRASTER *s_raster = &s_platformRaster;

void Y3D_FontSetRaster(const Y3DFONTRASTER *raster) { s_raster = raster ? raster : &s_platformRaster; }

// ---------------------------------------------------------------------------------------------
// Live fonts and the text colour

static std::vector<Y3DFONT *> s_live;
static uint32_t s_colour = 0xFFFFFFFFu;

void Y3D_FontSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    s_colour = (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
}

void Y3D_FontGetColor(uint8_t *r, uint8_t *g, uint8_t *b, uint8_t *a)
{
    if (r) *r = (uint8_t)(s_colour >> 16);
    if (g) *g = (uint8_t)(s_colour >> 8);
    if (b) *b = (uint8_t)s_colour;
    if (a) *a = (uint8_t)(s_colour >> 24);
}

void Y3D_FontSetColorARGB(uint32_t argb) { s_colour = argb; }

uint32_t Y3D_FontGetColorARGB(void) { return s_colour; }

// ---------------------------------------------------------------------------------------------
// Kerning

// Orders the pairs of byte characters by first character, keeping the given order within a run.
static int s_BuildKernIndex(Y3DFONT *f)
{
    uint32_t count[257] = {0};
    int n = 0;
    for (int i = 0; i < f->kerningCount; i++)
        if (f->kerning[i].first < 256 && f->kerning[i].second < 256) {
            count[f->kerning[i].first + 1]++;
            n++;
        }
    for (int c = 0; c < 256; c++)
        count[c + 1] += count[c];
    memcpy(f->kernStart, count, sizeof count);
    f->kernSorted = n ? (Y3DKERNINGPAIR *)malloc((size_t)n * sizeof *f->kernSorted) : nullptr;
    if (n && !f->kernSorted)
        return 0;
    for (int i = 0; i < f->kerningCount; i++) {
        const Y3DKERNINGPAIR &p = f->kerning[i];
        if (p.first < 256 && p.second < 256)
            f->kernSorted[count[p.first]++] = p;
    }
    return 1;
}

int Y3D_FontKerning(const Y3DFONT *font, unsigned char first, unsigned char second)
{
    if (!font || !font->kernSorted)
        return 0;
    for (uint32_t i = font->kernStart[first]; i < font->kernStart[first + 1]; i++)
        if (font->kernSorted[i].second == second)
            return font->kernSorted[i].amount;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Rasterising a face

int Y3D_FontSampleWeights(int F, int *weights)
{
    if (F != 1 && F != 2 && F != 4 && F != 8)
        return 0;
    const int h = F > 1 ? F / 2 : 0;
    if (F == 1) {
        weights[0] = 1;
        return 1;
    }
    // The column weight carries over from row to row: the rows below the first weigh more.
    int r = 0, c = 0, sum = 0;
    for (int j = 0; j < F; j++) {
        if (j < h)
            r++;
        for (int i = 0; i < F; i++) {
            if (i < h)
                c++;
            weights[j * F + i] = r * c;
            sum += r * c;
            if (i > h)
                c--;
        }
        if (j > h)
            r--;
    }
    return sum;
}

static void s_Release(Y3DFONT *f)
{
    if (!f)
        return;
    if (f->texture)
        Y3D_TextureFree(f->texture);
    free(f->kerning);
    free(f->kernSorted);
    free(f);
}

// Places cells of the given widths left to right in rows of height R in an S x S square; the x, y
// of each cell into xs, ys when given. 1 when all fit.
static int s_Layout(int S, int R, const int *codes, int n, const Y3DGLYPH *glyphs, int *xs, int *ys)
{
    int x = 0, y = 0;
    for (int i = 0; i < n; i++) {
        int w = glyphs[codes[i]].width;
        if (x + w > S) {
            x = 0;
            y += R;
        }
        if (w > S || y + R > S)
            return 0;
        if (xs)
            xs[i] = x, ys[i] = y;
        x += w;
    }
    return 1;
}

static const Y3DPIXELFORMAT *s_FindFormat(const uint32_t (*bits)[4], int n)
{
    for (int i = 0; i < n; i++)
        if (const Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, bits[i][0], bits[i][1], bits[i][2], bits[i][3]))
            return pf;
    return nullptr;
}

static const uint32_t s_createFormats[3][4] = {{3, 3, 2, 8}, {4, 4, 4, 4}, {5, 5, 5, 1}};
static const uint32_t s_loadFormats[4][4] = {{3, 3, 2, 8}, {5, 5, 5, 1}, {4, 4, 4, 4}, {8, 8, 8, 8}};

static void s_PutTexel(uint8_t *row, int x, uint32_t bytes, uint32_t value)
{
    memcpy(row + (size_t)x * bytes, &value, bytes);
}

static Y3DFONT *s_CreateFail(const char *faceName, int pointSize, const char *why)
{
    ylLogWrite(YL_ERROR, "Y3D_FontCreate: %s %d: ?%s...", faceName, pointSize, why);
    return nullptr;
}

// The supersampling of a font: its cells are drawn 1 << shift times larger and sampled down.
static int s_Shift(int pointSize, int antialias)
{
    return !antialias ? 0 : pointSize < 16 ? 3 : pointSize < 32 ? 2 : 1;
}

// The face of a font to be made, opened at its drawing size after the checks every font passes;
// null on failure (logged).
static void *s_OpenFace(const char *faceName, int pointSize, int antialias)
{
    const Y3DFONTRASTER *ras = s_raster;
    if (!faceName)
        return nullptr;
    if (!s_FindFormat(s_createFormats, 3))
        return s_CreateFail(faceName, pointSize, "no texture format for glyphs");
    if (pointSize < 1 || pointSize > 4096)
        return s_CreateFail(faceName, pointSize, "point size out of range");
    const int64_t dpi = ras->screenDpi();
    const int em = (int)(((int64_t)pointSize * (1 << s_Shift(pointSize, antialias)) * dpi + 36) / 72);   // rounded like MulDiv
    char why[256] = "";
    void *face = ras->open(faceName, em, why, (int)sizeof why);
    if (!face)
        return s_CreateFail(faceName, pointSize, why[0] ? why : "the face cannot be opened");
    return face;
}

// What drawing a measured font's cells takes: its face, open until the cells are drawn, and where
// each cell goes; then the cells' coverage, one byte a texel of the S x S texture.
namespace {
struct s_Cells {
    void *face;
    std::string name;
    int pointSize;
    int k, R, dibW, dibH, baseline, S, cells;
    int codes[256], xs[256], ys[256], widths[256];
    std::vector<uint8_t> alpha;
    ytThreadId_t drawer;   // the helper thread drawing them, or 0
};
}  // namespace

// Fonts made with deferral on whose cells are not in a texture yet.
static std::vector<std::pair<Y3DFONT *, s_Cells *>> s_pending;
static int s_defer;

// Draws every cell through the face, weighs the samples down to coverage and closes the face.
// Touches nothing but the record (a helper thread runs it for a deferred font).
static void s_Rasterise(s_Cells *c)
{
    const Y3DFONTRASTER *ras = s_raster;
    const int F = 1 << c->k, R = c->R, dibW = c->dibW, S = c->S;
    std::vector<uint32_t> dib((size_t)dibW * c->dibH, 0u);
    std::vector<int> weights((size_t)F * F);
    const int weightSum = Y3D_FontSampleWeights(F, weights.data());
    c->alpha.assign((size_t)S * S, 0);
    for (int i = 0; i < c->cells; i++) {
        std::fill(dib.begin(), dib.end(), 0u);
        ras->drawChar(c->face, dib.data(), dibW, c->dibH, 0, c->baseline, (unsigned char)c->codes[i]);
        for (int j = 0; j < R; j++) {
            uint8_t *row = &c->alpha[(size_t)(c->ys[i] + j) * S];
            for (int x = 0; x < c->widths[i]; x++) {
                int a = 0;
                if (F == 1) {
                    a = x < dibW ? (int)(dib[(size_t)j * dibW + x] & 0xFF) : 0;
                } else {
                    int sum = 0;
                    for (int sj = 0; sj < F; sj++)
                        for (int si = 0; si < F; si++) {
                            int dx = x * F + si;
                            if (dx < dibW)
                                sum += (int)(dib[(size_t)(j * F + sj) * dibW + dx] & 0xFF) * weights[sj * F + si];
                        }
                    a = sum / weightSum;
                }
                row[c->xs[i] + x] = (uint8_t)a;
            }
        }
    }
    ras->close(c->face);
    c->face = nullptr;
}

static uint32_t s_DrawerMain(void *arg)
{
    s_Rasterise((s_Cells *)arg);
    return 0;
}

// The cells into a new texture (drawn first where no helper drew them), the glyphs' texture
// coordinates set; 0 on failure (logged, the font then has no texture).
static int s_DrawCells(Y3DFONT *f, s_Cells *c)
{
    const int R = c->R, S = c->S;
    const Y3DPIXELFORMAT *pf = s_FindFormat(s_createFormats, 3);
    uint8_t *texels = nullptr;
    int pitch = 0;
    f->texture = pf ? Y3D_TextureCreate(pf, 0) : nullptr;
    if (!f->texture || !Y3D_TextureSetSize(f->texture, (uint32_t)S, (uint32_t)S, 1) ||
        !Y3D_TextureLockWrite(f->texture, 0, (void **)&texels, &pitch)) {
        if (f->texture)
            Y3D_TextureFree(f->texture);
        f->texture = nullptr;
        if (c->face)
            s_raster->close(c->face);
        c->face = nullptr;
        s_CreateFail(c->name.c_str(), c->pointSize, "no glyph texture");
        return 0;
    }
    if (c->face)
        s_Rasterise(c);
    for (int y = 0; y < S; y++) {
        uint8_t *row = texels + (size_t)y * pitch;
        const uint8_t *a = &c->alpha[(size_t)y * S];
        for (int x = 0; x < S; x++)
            s_PutTexel(row, x, pf->bytesPerPixel, a[x] ? Y3D_PixelPack(&pf->channels, 255, 255, 255, a[x]) : 0);
    }
    const float texel = Y3D_Context.texelOffset, fs = (float)S;
    for (int i = 0; i < c->cells; i++) {
        Y3DGLYPH &g = f->glyphs[c->codes[i]];
        g.ua = ((float)c->xs[i] - texel) / fs;
        g.va = ((float)c->ys[i] - texel) / fs;
        g.ub = g.ua + (float)g.width / fs;
        g.vb = g.va + (float)R / fs;
    }
    Y3D_TextureUnlock(f->texture, 0);
    return 1;
}

// Waits for the helper drawing the cells, if one does.
static void s_JoinDrawer(s_Cells *c)
{
    if (c->drawer) {
        ytJoinThread(c->drawer, -1);
        c->drawer = 0;
    }
}

// Takes the font's cells still to be put in a texture off the list, once their drawer has
// ended; null when there are none.
static s_Cells *s_TakePending(const Y3DFONT *font)
{
    for (size_t i = 0; i < s_pending.size(); i++)
        if (s_pending[i].first == font) {
            s_Cells *c = s_pending[i].second;
            s_pending.erase(s_pending.begin() + (ptrdiff_t)i);
            s_JoinDrawer(c);
            return c;
        }
    return nullptr;
}

// The cells of a font made with deferral on, put in its texture at its first need.
static void s_Ready(const Y3DFONT *font)
{
    if (s_Cells *c = s_TakePending(font)) {
        s_DrawCells(const_cast<Y3DFONT *>(font), c);
        delete c;
    }
}

// Forgets the font's cells still to be put in a texture.
static void s_DropPending(const Y3DFONT *font)
{
    if (s_Cells *c = s_TakePending(font)) {
        if (c->face)
            s_raster->close(c->face);
        delete c;
    }
}

// The font of a face s_OpenFace opened for it: measured, laid out and its cells drawn, or with
// deferral on, drawn when the font is first drawn. The face is closed once the cells are drawn.
static Y3DFONT *s_Build(const char *faceName, int pointSize, int antialias, void *face)
{
    const Y3DFONTRASTER *ras = s_raster;
    const int k = s_Shift(pointSize, antialias);
    const int F = 1 << k, h = F > 1 ? F / 2 : 0;
    Y3DFONTMETRICS tm;
    Y3DFONT *f = nullptr;
    const char *fail = nullptr;
    if (!ras->metrics(face, &tm)) {
        ras->close(face);
        return s_CreateFail(faceName, pointSize, "no text metrics");
    }
    const int R = (tm.height + tm.externalLeading + h) >> k;
    const int dibW = ((tm.maxCharWidth + h) >> k) << k;
    const int dibH = R * F;
    const int baseline = tm.height - tm.descent + tm.externalLeading;
    if (R <= 0 || dibW <= 0 || (int64_t)dibW * dibH > (1 << 26)) {
        ras->close(face);
        return s_CreateFail(faceName, pointSize, "unusable text metrics");
    }
    ylLogWrite(YL_INFO, "Y3D_FontCreate: \"%s\" %d points%s: %s", faceName, pointSize, antialias ? " antialiased" : "",
               ras->describe ? ras->describe(face) : faceName);
    // Rows taller than the largest atlas: not one cell fits, whatever the widths.
    if (R > 256) {
        ras->close(face);
        return s_CreateFail(faceName, pointSize, "the glyphs do not fit a 256 x 256 texture");
    }

    s_Cells *c = new s_Cells{face, faceName, pointSize, k, R, dibW, dibH, baseline, 0, 0, {}, {}, {}, {}, {}, 0};
    f = (Y3DFONT *)calloc(1, sizeof *f);
    if (!f) {
        fail = "out of memory";
        goto failed;
    }
    f->lineHeight = R;
    f->pointSize = pointSize;
    f->antialiased = k != 0;
    // Widths: measured for every printable byte (accented Latin-1 letters too), else the widest.
    for (int ch = 0; ch < 256; ch++)
        f->glyphs[ch] = Y3DGLYPH{0, 0, (tm.maxCharWidth + h) >> k, R, 0, 0, 0, 0};
    {
        Y3DFONTABC abc[224];
        int widths[224];
        bool haveABC = ras->abcWidths(face, 32, 255, abc) != 0;
        bool haveWidths = !haveABC && ras->charWidths && ras->charWidths(face, 32, 255, widths) != 0;
        for (int ch = 32; ch < 256; ch++) {
            int w = 0;
            char one = (char)ch;
            if (haveABC)
                w = abc[ch - 32].a + (int)abc[ch - 32].b + abc[ch - 32].c;
            else if (haveWidths)
                w = widths[ch - 32];
            else if (!ras->textExtent || !ras->textExtent(face, &one, 1, &w))
                continue;
            f->glyphs[ch].width = (w + h) >> k;
        }
    }

    // Cells for 33..255; when they cannot share a 256 x 256 texture, for 33..127 alone.
    for (int last : {255, 127}) {
        c->cells = 0;
        for (int ch = 33; ch <= last; ch++)
            c->codes[c->cells++] = ch;
        for (c->S = 32; c->S <= 256 && !s_Layout(c->S, R, c->codes, c->cells, f->glyphs, nullptr, nullptr); c->S *= 2) {
        }
        if (c->S <= 256)
            break;
    }
    if (c->S > 256) {
        fail = "the glyphs do not fit a 256 x 256 texture";
        goto failed;
    }
    s_Layout(c->S, R, c->codes, c->cells, f->glyphs, c->xs, c->ys);
    for (int i = 0; i < c->cells; i++)
        c->widths[i] = f->glyphs[c->codes[i]].width;
    // Kerning only for a font whose cells fit.
    if (int n = ras->kerningPairs(face, nullptr, 0); n > 0) {
        f->kerning = (Y3DKERNINGPAIR *)calloc((size_t)n, sizeof *f->kerning);
        if (!f->kerning) {
            fail = "out of memory for kerning pairs";
            goto failed;
        }
        f->kerningCount = ras->kerningPairs(face, f->kerning, n);
        for (int i = 0; i < f->kerningCount; i++)
            f->kerning[i].amount = (f->kerning[i].amount + h) >> k;
    }
    if (!s_BuildKernIndex(f)) {
        fail = "out of memory for kerning pairs";
        goto failed;
    }
    if (s_defer) {
        // A helper draws the cells meanwhile (the face is the font's own); without one they are
        // drawn at the font's first need.
        c->drawer = ytCreateThread(s_DrawerMain, c);
        s_pending.emplace_back(f, c);
    } else {
        int drawn = s_DrawCells(f, c);
        delete c;
        if (!drawn) {
            s_Release(f);
            return nullptr;
        }
    }
    s_live.push_back(f);
    return f;

failed:
    ras->close(face);
    delete c;
    s_Release(f);
    return s_CreateFail(faceName, pointSize, fail);
}

Y3DFONT *Y3D_FontCreate(const char *faceName, int pointSize, int antialias)
{
    void *face = s_OpenFace(faceName, pointSize, antialias);
    return face ? s_Build(faceName, pointSize, antialias, face) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bitmap fonts

#define Y3D_FONTFILE_HEAD (256 * 32 + 16)
#define Y3D_FONTFILE_MAX (Y3D_FONTFILE_HEAD + 8 * 65536)
// Glyph metrics and kerning amounts are screen pixels; beyond this the pen sums would overflow.
#define Y3D_FONTFILE_PIXELS 32767

static int s_InPixels(int32_t v)
{
    return v >= -Y3D_FONTFILE_PIXELS && v <= Y3D_FONTFILE_PIXELS;
}

// Whether every pixel count the file gave is one a screen can have.
static int s_MetricsInRange(const Y3DFONT *f)
{
    for (const Y3DGLYPH &g : f->glyphs)
        if (!s_InPixels(g.left) || !s_InPixels(g.right) || !s_InPixels(g.width) || !s_InPixels(g.height))
            return 0;
    for (int i = 0; i < f->kerningCount; i++)
        if (!s_InPixels(f->kerning[i].amount))
            return 0;
    return s_InPixels(f->lineHeight);
}

Y3DFONT *Y3D_FontLoad(YDIR *dir, const char *name)
{
    if (!name || !*name)
        return nullptr;
    const Y3DPIXELFORMAT *pf = s_FindFormat(s_loadFormats, 4);
    if (!pf) {
        ylLogWrite(YL_ERROR, "Y3D_FontLoad: %s: ?no texture format for glyphs...", name);
        return nullptr;
    }
    Y3DFONT *f = (Y3DFONT *)calloc(1, sizeof *f);
    if (!f)
        return nullptr;
    std::string base = std::string("fonts\\") + name;
    f->texture = Y3D_TextureCreate(pf, 0);
    if (!f->texture || Y3D_TextureLoad(f->texture, dir, (base + ".tga").c_str()) != Y3D_OK) {
        ylLogWrite(YL_ERROR, "Y3D_FontLoad: %s.tga: ?cannot load the glyph texture...", base.c_str());
        s_Release(f);
        return nullptr;
    }
    YDIRFILE *in = YDIR_FileOpen(dir, (base + ".fnt").c_str(), "rb");
    if (!in) {
        ylLogWrite(YL_ERROR, "Y3D_FontLoad: %s.fnt: ?not found...", base.c_str());
        s_Release(f);
        return nullptr;
    }
    std::vector<uint8_t> bytes(Y3D_FONTFILE_MAX + 1);
    size_t size = YDIR_FileRead(bytes.data(), 1, bytes.size(), in);
    YDIR_FileClose(in);
    const char *bad = nullptr;
    uint32_t pairs = 0;
    if (size > Y3D_FONTFILE_MAX)
        bad = "too large";
    else if (size < Y3D_FONTFILE_HEAD)
        bad = "shorter than its glyph records";
    else if ((pairs = ybGetU32(&bytes[Y3D_FONTFILE_HEAD - 4])) > (size - Y3D_FONTFILE_HEAD) / 8)
        bad = "shorter than its kerning pairs";
    if (bad) {
        ylLogWrite(YL_ERROR, "Y3D_FontLoad: %s.fnt: ?%s...", base.c_str(), bad);
        s_Release(f);
        return nullptr;
    }
    const uint8_t *p = bytes.data();
    for (int c = 0; c < 256; c++, p += 32) {
        Y3DGLYPH &g = f->glyphs[c];
        g.left = ybGetI32(p);
        g.right = ybGetI32(p + 4);
        g.width = ybGetI32(p + 8);
        g.height = ybGetI32(p + 12);
        g.ua = ybGetF32(p + 16);
        g.va = ybGetF32(p + 20);
        g.ub = ybGetF32(p + 24);
        g.vb = ybGetF32(p + 28);
    }
    f->lineHeight = ybGetI32(p);
    f->pointSize = ybGetI32(p + 4);
    f->antialiased = ybGetI32(p + 8);
    f->kerningCount = (int32_t)pairs;
    p += 16;
    if (pairs) {
        f->kerning = (Y3DKERNINGPAIR *)calloc(pairs, sizeof *f->kerning);
        if (!f->kerning) {
            s_Release(f);
            return nullptr;
        }
        for (uint32_t i = 0; i < pairs; i++, p += 8)
            f->kerning[i] = Y3DKERNINGPAIR{ybGetU16(p), ybGetU16(p + 2), ybGetI32(p + 4)};
    }
    if (!s_MetricsInRange(f)) {
        ylLogWrite(YL_ERROR, "Y3D_FontLoad: %s.fnt: ?glyph metrics out of range...", base.c_str());
        s_Release(f);
        return nullptr;
    }
    if (!s_BuildKernIndex(f)) {
        s_Release(f);
        return nullptr;
    }
    s_live.push_back(f);
    return f;
}

void Y3D_FontFree(Y3DFONT *font)
{
    if (!font)
        return;
    for (size_t i = 0; i < s_live.size(); i++)
        if (s_live[i] == font) {
            s_live.erase(s_live.begin() + (ptrdiff_t)i);
            break;
        }
    s_DropPending(font);
    s_Release(font);
}

int Y3D_FontGetHeight(const Y3DFONT *font) { return font ? font->lineHeight : 0; }

// ---------------------------------------------------------------------------------------------
// Drawing and measuring

static void s_Quad(const Y3DFONT *font, const Y3DGLYPH &g, int x0, int y, float z)
{
    const uint32_t c = s_colour;
    Y3D_DrawQuad2D(font->texture, g.ua, g.va, g.ub, g.vb, x0, y, x0 + g.width, y + g.height, z, (int)(c >> 16 & 255),
                   (int)(c >> 8 & 255), (int)(c & 255), (int)(c >> 24));
}

void Y3D_FontDrawText(const Y3DFONT *font, int x, int y, float z, const char *text)
{
    if (!font || !text)
        return;
    if (!font->texture && !s_pending.empty())
        s_Ready(font);
    int pen = x, previous = -1;
    for (const unsigned char *s = (const unsigned char *)text; *s; s++) {
        const unsigned c = *s;
        const Y3DGLYPH &g = font->glyphs[c];
        int left = pen - g.left;
        if (previous >= 0)
            left += Y3D_FontKerning(font, (unsigned char)previous, (unsigned char)c);
        if (c != ' ' && font->texture)
            s_Quad(font, g, left + g.left, y, z);
        pen = left + g.width + g.right;
        previous = (int)c;
    }
}

void Y3D_FontDrawGlyph(const Y3DFONT *font, int x, int y, float z, unsigned char c)
{
    if (!font || c == ' ')
        return;
    if (!font->texture && !s_pending.empty())
        s_Ready(font);
    if (!font->texture)
        return;
    s_Quad(font, font->glyphs[c], x + font->glyphs[c].left, y, z);
}

int Y3D_FontTextWidth(const Y3DFONT *font, const char *text)
{
    if (!font || !text)
        return 0;
    int width = 0, previous = -1;
    for (const unsigned char *s = (const unsigned char *)text; *s; s++) {
        const Y3DGLYPH &g = font->glyphs[*s];
        width += g.width + g.right - g.left;
        if (previous >= 0)
            width += Y3D_FontKerning(font, (unsigned char)previous, *s);
        previous = *s;
    }
    return width;
}

// ---------------------------------------------------------------------------------------------
// Context changes

// A channel of a texel widened to 8 bits the way the device samples it: the largest value is 255.
static uint32_t s_Expand(const Y3DCHANNEL &c, uint32_t texel)
{
    if (c.bits == 0 || c.mask == 0)
        return 255;   // no alpha channel: opaque; no colour channel does not occur here
    const uint32_t raw = (texel & c.mask) >> c.shift, max = c.mask >> c.shift;
    return (raw * 255 + max / 2) / max;
}

// The font's cells again in a format the open device offers; 1 when it has one afterwards.
static int s_Repack(Y3DFONT *f)
{
    const Y3DCHANNELS &old = f->texture->pixelFormat.channels;
    if (Y3D_PixelFormatFind(Y3D_PF_RGB, old.c[0].bits, old.c[1].bits, old.c[2].bits, old.c[3].bits))
        return 1;
    // Formats that keep the glyphs' alpha whole come first.
    static const uint32_t formats[4][4] = {{3, 3, 2, 8}, {8, 8, 8, 8}, {4, 4, 4, 4}, {5, 5, 5, 1}};
    const Y3DPIXELFORMAT *pf = s_FindFormat(formats, 4);
    if (!pf)
        return 0;
    Y3DTEXTURE *from = f->texture, *to = Y3D_TextureCreate(pf, 0);
    uint8_t *src = nullptr, *dst = nullptr;
    int srcPitch = 0, dstPitch = 0;
    int ok = to && Y3D_TextureSetSize(to, from->width, from->height, 1) &&
             Y3D_TextureLockRead(from, 0, (void **)&src, &srcPitch);
    if (ok && !Y3D_TextureLockWrite(to, 0, (void **)&dst, &dstPitch)) {
        Y3D_TextureUnlock(from, 0);
        ok = 0;
    }
    if (!ok) {
        if (to)
            Y3D_TextureFree(to);
        return 0;
    }
    const uint32_t inBytes = from->pixelFormat.bytesPerPixel, outBytes = pf->bytesPerPixel;
    for (uint32_t y = 0; y < from->height; y++)
        for (uint32_t x = 0; x < from->width; x++) {
            uint32_t v = 0, ch[4];
            memcpy(&v, src + (size_t)y * srcPitch + (size_t)x * inBytes, inBytes);
            for (int i = 0; i < 4; i++)
                ch[i] = s_Expand(old.c[i], v);
            s_PutTexel(dst + (size_t)y * dstPitch, (int)x, outBytes,
                       ch[3] ? Y3D_PixelPack(&pf->channels, ch[0], ch[1], ch[2], ch[3]) : 0);
        }
    Y3D_TextureUnlock(to, 0);
    Y3D_TextureUnlock(from, 0);
    Y3D_TextureFree(from);
    f->texture = to;
    return 1;
}

void Y3D_FontContextOpened(void)
{
    for (Y3DFONT *f : s_live)
        if (f->texture && f->texture->surface && !s_Repack(f))
            ylLogWrite(YL_ERROR, "Y3D_FontContextOpened: ?no glyph texture format on this device...");
}

void Y3D_FontTexturesGone(void)
{
    for (Y3DFONT *f : s_live)
        f->texture = nullptr;
}

// ---------------------------------------------------------------------------------------------
// yg front

namespace {
struct s_CacheEntry {
    uint32_t pointSize;
    uint16_t flags;
    char *name;
    char *face;   // what the rasteriser said the name stands for; null when it said nothing
    Y3DFONT *font;
};
}  // namespace

static s_CacheEntry s_cache[YG_FONT_CACHE_MAX];
static int s_cacheCount;

static int s_SameName(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        int x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return 0;
    }
    return *a == *b;
}

Y3DFONT *ygFontCreate(const char *faceName, uint32_t pointSize, uint16_t flags)
{
    if (!faceName) {
        ylLogWrite(YL_ERROR, "ygFontCreate: no font name specified");
        return nullptr;
    }
    for (int i = 0; i < s_cacheCount; i++)
        if (s_cache[i].pointSize == pointSize && s_cache[i].flags == flags && s_SameName(s_cache[i].name, faceName))
            return s_cache[i].font;
    const int size = pointSize > 4096 ? 4097 : (int)pointSize, antialias = flags & YG_FONT_ANTIALIAS;
    void *face = s_OpenFace(faceName, size, antialias);
    Y3DFONT *font = nullptr;
    std::string described;
    if (face) {
        // Names that stand for one face (any name the system lacks stands for its fall-back face)
        // share the fonts made of it.
        described = s_raster->describe ? s_raster->describe(face) : "";
        for (int i = 0; i < s_cacheCount && !described.empty(); i++)
            if (s_cache[i].pointSize == pointSize && s_cache[i].flags == flags && s_cache[i].face &&
                described == s_cache[i].face) {
                s_raster->close(face);
                return s_cache[i].font;
            }
        font = s_Build(faceName, size, antialias, face);
    }
    if (!font) {
        ylLogWrite(YL_ERROR, "ygFontCreate: %s %u create failed", faceName, pointSize);
        return nullptr;
    }
    if (s_cacheCount < YG_FONT_CACHE_MAX) {
        char *copy = strdup(faceName);
        char *what = described.empty() ? nullptr : strdup(described.c_str());
        if (copy && (what || described.empty()))
            s_cache[s_cacheCount++] = s_CacheEntry{pointSize, flags, copy, what, font};
        else {
            free(copy);
            free(what);
        }
    }
    return font;
}

void ygFontRelease(Y3DFONT *font)
{
    for (int i = 0; i < s_cacheCount; i++)
        if (s_cache[i].font == font)
            return;
    Y3D_FontFree(font);
}

void ygFontFreeAll(void)
{
    for (int i = 0; i < s_cacheCount; i++) {
        Y3D_FontFree(s_cache[i].font);
        free(s_cache[i].name);
        free(s_cache[i].face);
        s_cache[i] = s_CacheEntry{};
    }
    s_cacheCount = 0;
}

int ygFontCacheCount(void) { return s_cacheCount; }

void ygFontDeferCells(int on) { s_defer = on ? 1 : 0; }

int ygFontGetHeight(const Y3DFONT *font)
{
    if (!font) {
        ylLogWrite(YL_ERROR, "ygFontGetHeight: no font");
        return 0;
    }
    return font->lineHeight;
}

void ygTextShow(const char *text, const Y3DFONT *font, int x, int y)
{
    if (!text) {
        ylLogWrite(YL_ERROR, "ygTextShow: no string");
        return;
    }
    if (!font) {
        ylLogWrite(YL_ERROR, "ygTextShow: no font");
        return;
    }
    Y3D_SetFilterPoint();
    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendAlpha();
    Y3D_FontDrawText(font, x, y, 0.0f, text);
    Y3D_SetBlendOpaque();
    Y3D_RestoreFilter();
}

int ygTextGetWidth(const char *text, const Y3DFONT *font)
{
    if (!text) {
        ylLogWrite(YL_ERROR, "ygTextGetWidth: no string");
        return 0;
    }
    if (!font) {
        ylLogWrite(YL_ERROR, "ygTextGetWidth: no font");
        return 0;
    }
    return Y3D_FontTextWidth(font, text);
}

void ygTextSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { Y3D_FontSetColor(r, g, b, a); }
