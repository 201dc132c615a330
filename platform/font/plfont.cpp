// Fonts over FreeType and fontconfig. The Windows face names the client uses are mapped to the
// metric-compatible faces we ship with; metrics come from the face's own OS/2 and hhea tables,
// the way a Windows text metric is made, and glyphs are hinted and rendered one bit per pixel.
#include "platform/font/plfont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <mutex>
#include <utility>

struct plFont_s {
    FT_Library library;   // one per font, so fonts on different threads share nothing
    FT_Face face;
    int pixelHeight;
    std::string family;
    std::string file;
    plFontMetrics_t metrics;
};

struct plFontSurface_s {
    int width, height;
    std::vector<uint32_t> pixels;
};

static std::mutex s_fcLock;
static FcConfig *s_fcConfig;   // our own configuration, so that GTK's stays untouched

static void s_FcRelease(void)
{
    std::lock_guard<std::mutex> g(s_fcLock);
    if (s_fcConfig)
        FcConfigDestroy(s_fcConfig);
    s_fcConfig = nullptr;
}

// Faces the client names, and the faces that stand for them here.
static const struct {
    const char *windowsName;
    const char *family;
    bool bold;
} s_faceMap[] = {
    {"MS Sans Serif", "Liberation Sans", false},
    {"Arial", "Liberation Sans", false},
    {"Courier", "Liberation Mono", false},
    {"Arial Black", "DejaVu Sans", true},
};

// The code page's characters 0x80..0x9f; 0 where it has none.
static const uint16_t s_cp1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178,
};

static FT_UInt s_GlyphIndex(const plFont_t *font, unsigned code)
{
    unsigned u = code;
    if (code >= 0x80 && code < 0xa0)
        u = s_cp1252High[code - 0x80];
    return u ? FT_Get_Char_Index(font->face, u) : 0;
}

// Loads and renders one glyph, one bit per pixel, into the face's slot.
static bool s_Render(const plFont_t *font, unsigned code)
{
    FT_GlyphSlot slot = font->face->glyph;
    if (FT_Load_Glyph(font->face, s_GlyphIndex(font, code), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
        return false;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return false;
    return true;
}

// Loads one glyph as s_Render does, without drawing it: since FreeType 2.9.1 loading sets the
// slot's bitmap width and left bearing to those of the bitmap rendering would make (its renderers
// size the bitmap with that same preset), at a fraction of the cost at large sizes.
static bool s_Measure(const plFont_t *font, unsigned code)
{
#if FREETYPE_MAJOR == 2 && (FREETYPE_MINOR < 9 || (FREETYPE_MINOR == 9 && FREETYPE_PATCH < 1))
    return s_Render(font, code);
#else
    return FT_Load_Glyph(font->face, s_GlyphIndex(font, code), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0;
#endif
}

static int s_Advance(const plFont_t *font)
{
    return (int)((font->face->glyph->advance.x + 32) >> 6);
}

static void s_Metrics(plFont_t *font)
{
    FT_Face face = font->face;
    plFontMetrics_t &m = font->metrics;
    const TT_OS2 *os2 = (const TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    const TT_HoriHeader *hhea = (const TT_HoriHeader *)FT_Get_Sfnt_Table(face, FT_SFNT_HHEA);
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        m.ascent = (int)(face->size->metrics.ascender >> 6);
        m.descent = (int)(-face->size->metrics.descender >> 6);
        m.height = m.ascent + m.descent;
        m.internalLeading = std::max(0, m.height - font->pixelHeight);
        m.externalLeading = 0;
        m.maxCharWidth = (int)((face->size->metrics.max_advance + 63) >> 6);
        return;
    }
    double scale = (double)font->pixelHeight / face->units_per_EM;
    double winAscent = face->ascender, winDescent = -face->descender;
    if (os2 && os2->version != 0xffff && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    m.height = (int)std::lround((winAscent + winDescent) * scale);
    m.descent = (int)std::lround(winDescent * scale);
    m.ascent = m.height - m.descent;
    m.internalLeading = m.height - font->pixelHeight;
    m.externalLeading = 0;
    double maxAdvance = face->max_advance_width;
    if (hhea) {
        // The line gap beyond what the Windows ascent and descent already cover.
        double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.externalLeading = std::max(0, (int)std::lround(gap * scale));
        maxAdvance = hhea->advance_Width_Max;
    }
    m.maxCharWidth = std::max(1, (int)std::ceil(maxAdvance * scale));
}

int plFontScreenDpi(void)
{
    return 96;
}

// Asks fontconfig for the file of a family; the face it found is returned even when it is not the
// family asked for, so that text still shows where a font package is missing.
static bool s_Match(const char *family, bool bold, std::string *file, int *index, std::string *found)
{
    std::lock_guard<std::mutex> g(s_fcLock);
    if (!s_fcConfig) {
        s_fcConfig = FcInitLoadConfigAndFonts();
        if (!s_fcConfig)
            return false;
        atexit(s_FcRelease);
    }
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)family);
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(s_fcConfig, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern *match = FcFontMatch(s_fcConfig, pat, &res);
    FcPatternDestroy(pat);
    bool ok = false;
    if (match) {
        FcChar8 *f = nullptr, *fam = nullptr;
        int idx = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch) {
            *file = (const char *)f;
            FcPatternGetInteger(match, FC_INDEX, 0, &idx);
            *index = idx;
            *found = FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch ? (const char *)fam : family;
            ok = true;
        }
        FcPatternDestroy(match);
    }
    return ok;
}

static plFont_t *s_Fail(std::string *why, const std::string &text)
{
    if (why)
        *why = text;
    return nullptr;
}

plFont_t *plFontCreate(const char *faceName, int pixelHeight, std::string *why)
{
    if (!faceName || !*faceName)
        return s_Fail(why, "no face name");
    if (pixelHeight < 1 || pixelHeight > 2048)
        return s_Fail(why, "font height " + std::to_string(pixelHeight) + " is not 1..2048 pixels");
    const char *family = faceName;
    bool bold = false;
    for (const auto &m : s_faceMap)
        if (strcasecmp(m.windowsName, faceName) == 0) {
            family = m.family;
            bold = m.bold;
            break;
        }
    std::string file, found;
    int index = 0;
    if (!s_Match(family, bold, &file, &index, &found))
        return s_Fail(why, std::string("no font file for \"") + faceName + "\"");

    plFont_t *font = new plFont_s();
    font->pixelHeight = pixelHeight;
    font->file = file;
    font->family = found + (bold ? " Bold" : "");
    if (FT_Init_FreeType(&font->library) != 0) {
        delete font;
        return s_Fail(why, "the font library did not start");
    }
    if (FT_New_Face(font->library, file.c_str(), index, &font->face) != 0) {
        FT_Done_FreeType(font->library);
        delete font;
        return s_Fail(why, "cannot open font file " + file);
    }
    if (FT_Set_Pixel_Sizes(font->face, 0, (FT_UInt)pixelHeight) != 0) {
        plFontFree(font);
        return s_Fail(why, "font file " + file + " has no size of " + std::to_string(pixelHeight) + " pixels");
    }
    s_Metrics(font);
    return font;
}

void plFontFree(plFont_t *font)
{
    if (!font)
        return;
    FT_Done_Face(font->face);
    FT_Done_FreeType(font->library);
    delete font;
}

const char *plFontFamily(const plFont_t *font)
{
    return font ? font->family.c_str() : "";
}

const char *plFontFile(const plFont_t *font)
{
    return font ? font->file.c_str() : "";
}

int plFontGetMetrics(const plFont_t *font, plFontMetrics_t *out)
{
    if (!font || !out)
        return -1;
    *out = font->metrics;
    return 0;
}

int plFontGetABCWidths(const plFont_t *font, unsigned first, unsigned last, plFontABC_t *out)
{
    if (!font || !out || first > last || last > 255)
        return -1;
    for (unsigned c = first; c <= last; c++) {
        plFontABC_t &abc = out[c - first];
        if (!s_Measure(font, c)) {
            abc = {0, 0, 0};
            continue;
        }
        const FT_GlyphSlot slot = font->face->glyph;
        int advance = s_Advance(font);
        abc.b = slot->bitmap.width;
        abc.a = abc.b ? slot->bitmap_left : 0;
        abc.c = advance - abc.a - (int)abc.b;
    }
    return 0;
}

// The character pairs among 32..255 whose glyphs the face's "kern" table lists, marked in
// listed[(l - 32) * 224 + r - 32]. FreeType before 2.13.3 takes the kerning of such a face from
// that table alone, from its format 0 subtables, so no other pair can have an amount; every
// pair of such a subtable is marked, whatever its coverage. False where that cannot be relied
// on (another kind of face, another FreeType, a table cut short or of another layout): every
// pair is then asked.
static bool s_KernTablePairs(const plFont_t *font, const FT_UInt glyph[256], std::vector<char> *listed)
{
#if FREETYPE_MAJOR != 2 || FREETYPE_MINOR > 13 || (FREETYPE_MINOR == 13 && FREETYPE_PATCH >= 3)
    (void)font, (void)glyph, (void)listed;
    return false;
#else
    FT_Face face = font->face;
    FT_ULong length = 0;
    if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return false;
    std::vector<FT_Byte> t(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, t.data(), &length) != 0)
        return false;
    auto u16 = [&](size_t at) { return (unsigned)t[at] << 8 | t[at + 1]; };
    // The characters of each glyph, by glyph (several characters may share one).
    std::vector<std::pair<FT_UInt, unsigned>> chars;
    for (unsigned c = 32; c < 256; c++)
        if (glyph[c])
            chars.push_back({glyph[c], c});
    std::sort(chars.begin(), chars.end());
    auto of = [&](FT_UInt g) {
        auto first = std::lower_bound(chars.begin(), chars.end(), std::make_pair(g, 0u));
        auto end = first;
        while (end != chars.end() && end->first == g)
            ++end;
        return std::make_pair(first, end);
    };
    listed->assign(224 * 224, 0);
    const unsigned tables = u16(2);
    size_t at = 4;
    for (unsigned n = 0; n < tables; n++) {
        if (at + 6 > length)
            return false;
        const size_t size = u16(at + 2);
        const unsigned format = u16(at + 4) >> 8;
        if (size < 6 || at + size > length)
            return false;
        if (format == 0) {
            if (size < 14)
                return false;
            const size_t pairs = u16(at + 6);
            if (14 + 6 * pairs > size)
                return false;
            for (size_t i = 0, p = at + 14; i < pairs; i++, p += 6) {
                auto left = of(u16(p)), right = of(u16(p + 2));
                for (auto l = left.first; l != left.second; ++l)
                    for (auto r = right.first; r != right.second; ++r)
                        (*listed)[(l->second - 32) * 224 + r->second - 32] = 1;
            }
        }
        at += size;
    }
    return true;
#endif
}

std::vector<plFontKerningPair_t> plFontGetKerningPairs(const plFont_t *font)
{
    std::vector<plFontKerningPair_t> pairs;
    if (!font || !FT_HAS_KERNING(font->face))
        return pairs;
    FT_UInt glyph[256] = {0};
    for (unsigned c = 32; c < 256; c++)
        glyph[c] = s_GlyphIndex(font, c);
    // Asking the face for all 50176 pairs takes some 2 ms; its table lists a few hundred.
    std::vector<char> listed;
    const bool fromTable = s_KernTablePairs(font, glyph, &listed);
    for (unsigned l = 32; l < 256; l++) {
        if (!glyph[l])
            continue;
        for (unsigned r = 32; r < 256; r++) {
            if (fromTable && !listed[(l - 32) * 224 + r - 32])
                continue;
            FT_Vector k;
            if (!glyph[r] || FT_Get_Kerning(font->face, glyph[l], glyph[r], FT_KERNING_DEFAULT, &k) != 0)
                continue;
            int32_t amount = (int32_t)((k.x + 32) >> 6);
            if (amount != 0)
                pairs.push_back({(uint16_t)l, (uint16_t)r, amount});
        }
    }
    return pairs;
}

plFontSurface_t *plFontSurfaceCreate(int width, int height)
{
    if (width <= 0 || height <= 0 || (int64_t)width * height > (int64_t)1 << 26)
        return nullptr;
    plFontSurface_t *s = new plFontSurface_s();
    s->width = width;
    s->height = height;
    s->pixels.assign((size_t)width * height, 0);
    return s;
}

void plFontSurfaceFree(plFontSurface_t *surface)
{
    delete surface;
}

void plFontSurfaceClear(plFontSurface_t *surface)
{
    if (surface)
        std::fill(surface->pixels.begin(), surface->pixels.end(), 0u);
}

int plFontSurfaceWidth(const plFontSurface_t *surface)
{
    return surface ? surface->width : 0;
}

int plFontSurfaceHeight(const plFontSurface_t *surface)
{
    return surface ? surface->height : 0;
}

const uint32_t *plFontSurfaceRow(const plFontSurface_t *surface, int y)
{
    if (!surface || y < 0 || y >= surface->height)
        return nullptr;
    return surface->pixels.data() + (size_t)y * surface->width;
}

int plFontDrawText(const plFont_t *font, uint32_t *pixels, int width, int height, int x, int y, const char *text,
                   int length)
{
    if (!font || !pixels || width <= 0 || height <= 0 || !text || length < 0)
        return -1;
    int pen = x;
    for (int i = 0; i < length; i++) {
        if (!s_Render(font, (unsigned char)text[i]))
            continue;
        const FT_GlyphSlot slot = font->face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        int left = pen + slot->bitmap_left, top = y - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; row++) {
            int sy = top + (int)row;
            if (sy < 0 || sy >= height)
                continue;
            const unsigned char *src = bm.buffer + (ptrdiff_t)row * bm.pitch;
            uint32_t *dst = pixels + (size_t)sy * width;
            for (unsigned col = 0; col < bm.width; col++) {
                int sx = left + (int)col;
                bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[col >> 3] >> (7 - (col & 7))) & 1
                                                               : src[col] >= 128;
                if (on && sx >= 0 && sx < width)
                    dst[sx] = 0x00ffffffu;
            }
        }
        pen += s_Advance(font);
    }
    return 0;
}

int plFontTextOut(const plFont_t *font, plFontSurface_t *surface, int x, int y, const char *text, int length)
{
    if (!surface)
        return -1;
    return plFontDrawText(font, surface->pixels.data(), surface->width, surface->height, x, y, text, length);
}
