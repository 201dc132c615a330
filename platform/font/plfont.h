// Font rasterising for the engine's glyph atlases: a face opened by its Windows name at an em
// height in pixels, its text metrics, ABC widths and legacy kerning pairs, and one-bit (mono)
// drawing of characters into a 32-bit surface. FreeType and fontconfig do the work.
//
// Characters are single bytes of the Windows ANSI code page: 32..126 as ASCII, 160..255 as
// Latin-1, 128..159 as that code page's punctuation (the euro sign, quotes, dashes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef struct plFont_s plFont_t;

// The screen's logical pixels per inch; point sizes become pixels with it.
int plFontScreenDpi(void);

// Opens the face for a Windows face name ("Arial", "MS Sans Serif", "Courier", "Arial Black", or
// any other name, which fontconfig matches) with an em of pixelHeight pixels (1..2048).
// Null on failure, with the reason in *why when asked.
plFont_t *plFontCreate(const char *faceName, int pixelHeight, std::string *why);
void plFontFree(plFont_t *font);
// The family and file that stand for the asked name, for the caller's log.
const char *plFontFamily(const plFont_t *font);
const char *plFontFile(const plFont_t *font);

typedef struct {
    int height;            // ascent + descent
    int ascent;            // baseline to the top of the cell
    int descent;           // baseline to the bottom of the cell
    int internalLeading;   // height - em
    int externalLeading;   // space the font asks for between lines
    int maxCharWidth;      // widest advance
} plFontMetrics_t;

int plFontGetMetrics(const plFont_t *font, plFontMetrics_t *out);   // 0, or -1

// A: pen to the glyph's left edge; B: the glyph's width; C: its right edge to the next pen.
typedef struct {
    int a;
    unsigned b;
    int c;
} plFontABC_t;

// ABC widths of the characters first..last (at most 255) into out[0..last-first]. A character
// the face has no glyph for gets its fallback glyph's widths. 0, or -1 on bad arguments.
int plFontGetABCWidths(const plFont_t *font, unsigned first, unsigned last, plFontABC_t *out);

// A kerning pair: the amount in pixels to add between first and second.
typedef struct {
    uint16_t first;
    uint16_t second;
    int32_t amount;
} plFontKerningPair_t;

// The pairs of the face's kerning table among the characters 32..255 whose amount at this size
// is not 0, ordered by first then second. Empty when the face has no kerning table.
std::vector<plFontKerningPair_t> plFontGetKerningPairs(const plFont_t *font);

// A surface of 32-bit pixels, rows top first, bytes blue, green, red, unused.
typedef struct plFontSurface_s plFontSurface_t;
plFontSurface_t *plFontSurfaceCreate(int width, int height);   // cleared; null on bad size
void plFontSurfaceFree(plFontSurface_t *surface);
void plFontSurfaceClear(plFontSurface_t *surface);
int plFontSurfaceWidth(const plFontSurface_t *surface);
int plFontSurfaceHeight(const plFontSurface_t *surface);
// Pixel row y (width pixels), or null outside the surface.
const uint32_t *plFontSurfaceRow(const plFontSurface_t *surface, int y);

// Draws the characters in white (0x00FFFFFF), one bit per pixel, on a transparent background:
// the first pen at x, the baseline on row y, each pen advancing by the character's A + B + C.
// Pixels outside the surface are dropped. 0, or -1 on bad arguments.
int plFontTextOut(const plFont_t *font, plFontSurface_t *surface, int x, int y, const char *text, int length);
// The same into rows of width 32-bit pixels that the caller owns (height rows, top first).
int plFontDrawText(const plFont_t *font, uint32_t *pixels, int width, int height, int x, int y, const char *text,
                   int length);
