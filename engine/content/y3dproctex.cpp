// Procedural fire and water textures: fixed-size simulation steps, palette expansion and the
// per-step update that writes the field into the texture.
#include "engine/content/y3dproctex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/ygmath.h"
#include "runtime/yrand.h"

// One step over a W x H field. The interior of each row runs without tests; the first and last
// columns take their wrapped neighbours in their own code, and the row above and below are
// chosen once per row.
template <int W, int H, typename T, typename Cell> static inline void s_step(const T *a, T *b, Cell cell)
{
    static_assert(W >= 4 && H >= 4, "sides of at least 4");
    for (int y = 0; y < H; y++) {
        const T *row = a + y * W;
        const T *up = a + (y == 0 ? H - 1 : y - 1) * W;
        const T *down = a + (y == H - 1 ? 0 : y + 1) * W;
        T *out = b + y * W;
        out[0] = cell(row[W - 1], row[1], down[0], up[0], out[0]);
        for (int x = 1; x < W - 1; x++)
            out[x] = cell(row[x - 1], row[x + 1], down[x], up[x], out[x]);
        out[W - 1] = cell(row[W - 2], row[0], down[W - 1], up[W - 1], out[W - 1]);
    }
}

// Heat spreads from the four neighbours; the truncating shift cools it slowly.
template <int W, int H> static void s_fireStep(const uint8_t *a, uint8_t *b)
{
    s_step<W, H>(a, b, [](uint8_t l, uint8_t r, uint8_t d, uint8_t u, uint8_t) -> uint8_t {
        return (uint8_t)(((unsigned)l + r + d + u) >> 2);
    });
}

// Ripples: half the neighbour sum minus the previous height, damped by 1/32, all in 16 bits.
template <int W, int H> static void s_waterStep(const int16_t *a, int16_t *b)
{
    s_step<W, H>(a, b, [](int16_t l, int16_t r, int16_t d, int16_t u, int16_t prev) -> int16_t {
        int16_t sum = (int16_t)(uint16_t)(l + r + d + u);
        int16_t n = (int16_t)(uint16_t)((sum >> 1) - prev);
        return (int16_t)(uint16_t)(n - (n >> 5));
    });
}

#define S_FIRE_ROW(H) s_fireStep<4, H>, s_fireStep<8, H>, s_fireStep<16, H>, s_fireStep<32, H>, \
                      s_fireStep<64, H>, s_fireStep<128, H>, s_fireStep<256, H>
#define S_WATER_ROW(H) s_waterStep<4, H>, s_waterStep<8, H>, s_waterStep<16, H>, s_waterStep<32, H>, \
                       s_waterStep<64, H>, s_waterStep<128, H>, s_waterStep<256, H>

const Y3DPTEXFIRESTEP Y3D_PTexFireStep[49] = {S_FIRE_ROW(4),  S_FIRE_ROW(8),   S_FIRE_ROW(16), S_FIRE_ROW(32),
                                              S_FIRE_ROW(64), S_FIRE_ROW(128), S_FIRE_ROW(256)};
const Y3DPTEXWATERSTEP Y3D_PTexWaterStep[49] = {S_WATER_ROW(4),  S_WATER_ROW(8),   S_WATER_ROW(16), S_WATER_ROW(32),
                                                S_WATER_ROW(64), S_WATER_ROW(128), S_WATER_ROW(256)};

// log2(n) - 2 for the seven sides, else -1.
static int s_sizeIndex(int n)
{
    for (int s = 0; s < 7; s++)
        if (n == (4 << s))
            return s;
    return -1;
}

static Y3DPROCTEX *s_create(int kind, const Y3DPIXELFORMAT *pf, Y3DPALETTE *palette, int width, int height)
{
    int sw = s_sizeIndex(width), sh = s_sizeIndex(height);
    if (!palette || sw < 0 || sh < 0 || !pf)
        return nullptr;
    // Fire writes 2- or 4-byte pixels, water only 2-byte ones.
    uint32_t bpp = pf->bytesPerPixel;
    if (bpp != 2 && (kind == Y3D_PTEX_WATER || bpp != 4))
        return nullptr;
    Y3DPROCTEX *p = (Y3DPROCTEX *)calloc(1, sizeof *p);
    if (!p)
        return nullptr;
    p->kind = kind;
    p->palette = palette;
    p->width = width;
    p->height = height;
    p->bufferSize = width * height * (kind == Y3D_PTEX_WATER ? 2 : 1);
    p->is16 = bpp == 2;
    if (kind == Y3D_PTEX_FIRE)
        p->step.fire = Y3D_PTexFireStep[sh * 7 + sw];
    else
        p->step.water = Y3D_PTexWaterStep[sh * 7 + sw];
    p->texture = Y3D_TextureCreate(pf, 0);
    p->bufA = calloc(1, (size_t)p->bufferSize);
    p->bufB = calloc(1, (size_t)p->bufferSize);
    if (!p->texture || !Y3D_TextureSetSize(p->texture, (uint32_t)width, (uint32_t)height, 1) || !p->bufA ||
        !p->bufB) {
        Y3D_TextureFree(p->texture);
        free(p->bufA);
        free(p->bufB);
        free(p);
        return nullptr;
    }
    return p;
}

Y3DPROCTEX *Y3D_PTexFireCreate(const Y3DPIXELFORMAT *pf, Y3DPALETTE *palette, int width, int height)
{
    Y3DPROCTEX *p = s_create(Y3D_PTEX_FIRE, pf, palette, width, height);
    if (p)
        ygSineTableInit();   // the hot spot circles by the sine table
    return p;
}

Y3DPROCTEX *Y3D_PTexWaterCreate(const Y3DPIXELFORMAT *pf, Y3DPALETTE *palette, int width, int height)
{
    return s_create(Y3D_PTEX_WATER, pf, palette, width, height);
}

static void s_free(Y3DPROCTEX *p)
{
    if (p->kind == Y3D_PTEX_FIRE)
        ygSineTableRelease();
    Y3D_TextureFree(p->texture);
    free(p->bufA);
    free(p->bufB);
    free(p);
}

void Y3D_PTexFireFree(Y3DPROCTEX *p)
{
    if (p && p->kind == Y3D_PTEX_FIRE)
        s_free(p);
}

void Y3D_PTexWaterFree(Y3DPROCTEX *p)
{
    if (p && p->kind == Y3D_PTEX_WATER)
        s_free(p);
}

void Y3D_ProcTexFree(Y3DPROCTEX *p)
{
    if (p && (p->kind == Y3D_PTEX_FIRE || p->kind == Y3D_PTEX_WATER))
        s_free(p);
}

void Y3D_PTexExpand16(const uint8_t *indices, void *pixels, const uint32_t *colours, int count)
{
    uint16_t *out = (uint16_t *)pixels;
    for (int i = 0; i < count; i++)
        out[i] = (uint16_t)colours[indices[i]];
}

void Y3D_PTexExpand16Pitch(const uint8_t *indices, void *pixels, const uint32_t *colours, int width, int height, int gap)
{
    uint8_t *row = (uint8_t *)pixels;
    for (int y = 0; y < height; y++, indices += width, row += (size_t)width * 2 + gap)
        Y3D_PTexExpand16(indices, row, colours, width);
}

void Y3D_PTexExpand32(const uint8_t *indices, void *pixels, const uint32_t *colours, int count)
{
    uint32_t *out = (uint32_t *)pixels;
    for (int i = 0; i < count; i++)
        out[i] = colours[indices[i]];
}

void Y3D_PTexExpand32Pitch(const uint8_t *indices, void *pixels, const uint32_t *colours, int width, int height, int gap)
{
    uint8_t *row = (uint8_t *)pixels;
    for (int y = 0; y < height; y++, indices += width, row += (size_t)width * 4 + gap)
        Y3D_PTexExpand32(indices, row, colours, width);
}

void Y3D_PTexFireUpdate(Y3DPROCTEX *p)
{
    if (!p || p->kind != Y3D_PTEX_FIRE)
        return;
    const int w = p->width, h = p->height, size = p->bufferSize;
    uint8_t *a = (uint8_t *)p->bufA, *b = (uint8_t *)p->bufB;
    p->step.fire(a, b);

    // The hot spot circles the centre at a quarter of the width; its nine bytes wrap through the
    // buffer, so a spot at the right edge spills into the next row.
    int r = w >> 2;
    float c = ygSineTable[p->spotAngle + 900], s = ygSineTable[p->spotAngle];
    int x = ((int)truncf(c * (float)r) + (w >> 1)) & (w - 1);
    int y = ((h >> 1) - (int)truncf(s * (float)r)) & (h - 1);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            b[((y + j) * w + x + i) % size] = 255;
    p->spotAngle += 48;
    if (p->spotAngle > 3599)
        p->spotAngle -= 3600;

    void *pixels = nullptr;
    int pitch = 0;
    if (Y3D_TextureLockWrite(p->texture, 0, &pixels, &pitch)) {
        const uint32_t *colours = p->palette->device;
        if (p->is16) {
            int gap = pitch - 2 * w;
            if (gap == 0)
                Y3D_PTexExpand16(b, pixels, colours, size);
            else
                Y3D_PTexExpand16Pitch(b, pixels, colours, w, h, gap);
        } else {
            int gap = pitch - 4 * w;
            if (gap == 0)
                Y3D_PTexExpand32(b, pixels, colours, size);
            else
                Y3D_PTexExpand32Pitch(b, pixels, colours, w, h, gap);
        }
        Y3D_TextureUnlock(p->texture, 0);
    }

    if (p->rising) {
        memcpy(a, b + w, (size_t)(h - 1) * w);
        if (p->riseWrap)
            memcpy(a + (size_t)(h - 1) * w, b, (size_t)w);
        else
            memset(a + (size_t)(h - 1) * w, 0, (size_t)w);
    } else {
        std::swap(p->bufA, p->bufB);
    }
}

// Slope shading of one row: the height step to the right neighbour picks the palette entry.
static void s_shadeRow(const int16_t *row, int w, const uint32_t *colours, uint16_t *out)
{
    for (int x = 0; x < w; x++) {
        int16_t right = row[x == w - 1 ? 0 : x + 1];
        int s = (int16_t)(uint16_t)(right - row[x] + 128);
        s = s < 0 ? 0 : s > 255 ? 255 : s;
        out[x] = (uint16_t)((colours[s] & 0xffff) | 0x8000);
    }
}

// Refraction of one row: the height step shifts the column read from the source row.
static void s_refractRow(const int16_t *row, int w, const uint16_t *src, uint16_t *out)
{
    for (int x = 0; x < w; x++) {
        int16_t right = row[x == w - 1 ? 0 : x + 1];
        int o = (int16_t)(uint16_t)(x + (int16_t)(uint16_t)(right - row[x]));
        o %= w;
        if (o < 0)
            o += w;
        out[x] = src[o];
    }
}

void Y3D_PTexWaterUpdate(Y3DPROCTEX *p)
{
    if (!p || p->kind != Y3D_PTEX_WATER)
        return;
    const int w = p->width, h = p->height;
    int16_t *b = (int16_t *)p->bufB;
    p->step.water((const int16_t *)p->bufA, b);

    if (++p->dropCounter == 32) {
        p->dropCounter = 0;
        int x = (yrRand() & (w - 1)) - 2;
        if (x < 0)
            x = 0;
        int y = (yrRand() & (h - 1)) - 2;
        if (y < 0)
            y = 0;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                b[(y + j) * w + x + i] = 255;
    }

    void *pixels = nullptr;
    int pitch = 0;
    if (Y3D_TextureLockWrite(p->texture, 0, &pixels, &pitch)) {
        // Only a source of the water's own size and pixel size can be read row by row.
        Y3DTEXTURE *src = p->source;
        void *srcPixels = nullptr;
        int srcPitch = 0;
        bool refract = src && src != p->texture && src->width == (uint32_t)w && src->height == (uint32_t)h &&
                       src->pixelFormat.bytesPerPixel == 2 && Y3D_TextureLockRead(src, 0, &srcPixels, &srcPitch);
        for (int y = 0; y < h; y++) {
            uint16_t *out = (uint16_t *)((uint8_t *)pixels + (size_t)y * pitch);
            if (refract)
                s_refractRow(b + y * w, w, (const uint16_t *)((const uint8_t *)srcPixels + (size_t)y * srcPitch), out);
            else
                s_shadeRow(b + y * w, w, p->palette->device, out);
        }
        if (refract)
            Y3D_TextureUnlock(src, 0);
        Y3D_TextureUnlock(p->texture, 0);
    }
    std::swap(p->bufA, p->bufB);
}

void Y3D_ProcTexUpdate(Y3DPROCTEX *p)
{
    if (!p)
        return;
    if (p->kind == Y3D_PTEX_FIRE)
        Y3D_PTexFireUpdate(p);
    else if (p->kind == Y3D_PTEX_WATER)
        Y3D_PTexWaterUpdate(p);
}
