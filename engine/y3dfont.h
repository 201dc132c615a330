// Fonts and text: a face rasterised once into one texture of glyph cells with per-glyph metrics
// and the face's kerning pairs, or read from a prepared bitmap and metrics file; strings drawn as
// one textured quad per glyph in one text colour. The yg front shares fonts by name, point size
// and flags in a cache of 128. The rasteriser is a small table of calls so that tests can put a
// scripted one in place of the platform's.
#pragma once
#include <cstdint>

#include "engine/content/ydir.h"
#include "engine/y3dtexture.h"

typedef struct {
    int32_t left, right;     // pixels before the glyph's box and after it
    int32_t width, height;   // the box, pixels
    float ua, va, ub, vb;    // texture coordinates of the cell's top-left and bottom-right corners
} Y3DGLYPH;

typedef struct {
    uint16_t first, second;
    int32_t amount;          // pixels added between the two
} Y3DKERNINGPAIR;

typedef struct {
    Y3DTEXTURE *texture;     // glyph cells, or null
    Y3DGLYPH glyphs[256];    // by the character's byte value
    int32_t lineHeight;
    int32_t pointSize;
    int32_t antialiased;     // 1 when the glyphs were supersampled
    int32_t kerningCount;
    Y3DKERNINGPAIR *kerning; // in the order the face or file gave them
    // Lookup made from the pairs: those of byte characters ordered by first character (the first
    // given of equal pairs first), and where the run of each first character starts.
    Y3DKERNINGPAIR *kernSorted;
    uint32_t kernStart[257];
} Y3DFONT;

// ---- rasteriser ----

typedef struct {
    int height;              // ascent + descent
    int descent;
    int externalLeading;
    int maxCharWidth;
} Y3DFONTMETRICS;

typedef struct {
    int a;                   // pen to the glyph's left edge
    unsigned b;              // the glyph's width
    int c;                   // its right edge to the next pen
} Y3DFONTABC;

// Calls that return int give 1 on success and 0 on failure. charWidths and textExtent may be null
// (the width is then taken from the next source down).
typedef struct {
    int (*screenDpi)(void);
    // The face at an em of emPixels pixels; null on failure with the reason in why.
    void *(*open)(const char *faceName, int emPixels, char *why, int whySize);
    void (*close)(void *face);
    // The face that stands for the asked name, for the log and the font cache: faces described
    // alike are one face (ygFontCreate shares their fonts).
    const char *(*describe)(void *face);
    int (*metrics)(void *face, Y3DFONTMETRICS *out);
    int (*abcWidths)(void *face, unsigned first, unsigned last, Y3DFONTABC *out);
    int (*charWidths)(void *face, unsigned first, unsigned last, int *out);
    int (*textExtent)(void *face, const char *text, int length, int *width);
    // With out null the number of pairs; else up to max pairs into out and the number written.
    int (*kerningPairs)(void *face, Y3DKERNINGPAIR *out, int max);
    // One character in white on the raster (width x height pixels, rows top first, blue in the
    // low byte), its pen at x and its baseline on row y; what falls outside is dropped.
    void (*drawChar)(void *face, uint32_t *pixels, int width, int height, int x, int y, unsigned char c);
} Y3DFONTRASTER;

// Null puts the platform's rasteriser back.
void Y3D_FontSetRaster(const Y3DFONTRASTER *raster);

// The weight of each of the F x F samples of one output pixel, rows first (F = 1, 2, 4 or 8);
// returns their sum.
int Y3D_FontSampleWeights(int F, int *weights);

// ---- engine layer ----

// Rasterises the face; antialias nonzero supersamples. Null on failure (logged).
Y3DFONT *Y3D_FontCreate(const char *faceName, int pointSize, int antialias);
// "fonts\<name>.tga" and "fonts\<name>.fnt" from the directory (or the disk); null on failure.
Y3DFONT *Y3D_FontLoad(YDIR *dir, const char *name);
void Y3D_FontFree(Y3DFONT *font);
int Y3D_FontGetHeight(const Y3DFONT *font);
void Y3D_FontDrawText(const Y3DFONT *font, int x, int y, float z, const char *text);
void Y3D_FontDrawGlyph(const Y3DFONT *font, int x, int y, float z, unsigned char c);
int Y3D_FontTextWidth(const Y3DFONT *font, const char *text);
// The amount of the first pair (first, second), or 0.
int Y3D_FontKerning(const Y3DFONT *font, unsigned char first, unsigned char second);
void Y3D_FontSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void Y3D_FontGetColor(uint8_t *r, uint8_t *g, uint8_t *b, uint8_t *a);
void Y3D_FontSetColorARGB(uint32_t argb);
uint32_t Y3D_FontGetColorARGB(void);

// For the engine front. After a context opens: a font whose texture format the new device lacks
// gets its cells again in one it offers, so every live font stays drawable. Before the texture
// store goes away: fonts forget their textures (they still measure, and draw nothing).
void Y3D_FontContextOpened(void);
void Y3D_FontTexturesGone(void);

// ---- yg front ----

#define YG_FONT_CACHE_MAX 128
enum { YG_FONT_ANTIALIAS = 1 };

// A font by name (any case), size and flags, shared through a cache of the first 128 made: a name
// that stands for the face of a cached font of that size and flags (the rasteriser describes them
// alike) gets that font too. Beyond the 128 each call makes a font of the caller's own, which
// ygFontRelease frees (a cached one's release does nothing). Null on failure (logged).
Y3DFONT *ygFontCreate(const char *faceName, uint32_t pointSize, uint16_t flags);
void ygFontRelease(Y3DFONT *font);
// With deferral on, a font made (here or by Y3D_FontCreate) is measured and laid out at once but
// its glyph cells are drawn into its texture only when text is first drawn with it: until then
// its texture is null. Fonts made meanwhile keep that when deferral is turned off again. Off by
// default.
void ygFontDeferCells(int on);
void ygFontFreeAll(void);
int ygFontGetHeight(const Y3DFONT *font);
void ygTextShow(const char *text, const Y3DFONT *font, int x, int y);
int ygTextGetWidth(const char *text, const Y3DFONT *font);
void ygTextSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Cached fonts, for tests.
int ygFontCacheCount(void);
