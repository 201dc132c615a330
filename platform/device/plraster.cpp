// Rasterizer of the software device: triangles (fixed-point edges at 1/16 pixel, integer pixel
// centres, top-left fill rule), lines and points, and the pixel pipeline: stage 0, stage 1,
// specular add, vertex fog, alpha test, depth test, blend, write. Everything after the edge
// set-up is integer or plain float arithmetic in a fixed order, so a frame comes out the same
// on every machine.
//
// Triangles are set up at once and queued, binned into 64 x 64 screen tiles; plRasterFlush draws
// the tiles on the device's worker threads, each tile applying its triangles in submission order.
// A pixel's value depends only on its triangle's planes and on what the earlier triangles left
// there, so any thread count gives the same frame. The part of a triangle inside a tile goes
// through a loop chosen once per draw: a specialised one for the common states, which takes all its
// rows at once (four pixels at a time in SSE2, eight in AVX2 where the processor has it), else the
// general pixel path row by row; all compute the same operations in the same order. Lines and
// points draw at once, after the queue.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/plworkers.h"

namespace {

// Colours inside the pipeline: a, r, g, b as ints 0..255.
struct Color {
    int c[4];
};

struct Ctx;
struct Tri;
// The pixels of one triangle inside one tile for the specialised loops: row y0 + i covers xa..xb
// of runs[i] (none where xa > xb).
struct Run {
    int xa, xb;
};
// Draws the rows y0.. of a triangle inside one tile.
typedef void (*TriFn)(const Ctx &ctx, const Tri &t, int y0, const Run *runs, int rows);

struct Level {
    const uint32_t *argb;
    int w, h;
    int rowShift;   // log2 of w rounded up: the row offset of power-of-two widths
    bool pow2w, pow2h;
};

// The levels of a texture chain; surfaces are at most 8192 pixels a side, so 14 levels. Kept in
// place so that copying a draw's state for the queue allocates nothing.
struct Levels {
    Level at[14];
    size_t n;
    bool empty() const { return n == 0; }
    size_t size() const { return n; }
    const Level &operator[](size_t i) const { return at[i]; }
    void clear() { n = 0; }
    void push_back(const Level &l)
    {
        if (n < 14)
            at[n++] = l;
    }
};

struct Stage {
    uint32_t colorOp, colorArg1, colorArg2;
    uint32_t alphaOp, alphaArg1, alphaArg2;
    uint32_t texIndex;
    uint32_t addrU, addrV;
    uint32_t mag, min, mip;
    Levels levels;   // empty: no texture, samples opaque white
    bool usesTexture;
    bool needsRho;
};

struct Ctx {
    plDevice_t *dev;
    plSurface_t *target;
    plSurface_t *z;
    int width, height;
    bool zEnable, zWrite;
    uint32_t zFunc;
    bool alphaTest;
    uint32_t alphaFunc, alphaRef;
    bool blend;
    uint32_t srcBlend, destBlend;
    bool fog;
    uint32_t fogColor;
    bool specular;
    uint32_t tfactor;
    uint32_t cull, fill;
    bool lastPixel;
    int stageCount;   // stages before the first disabled colour op
    Stage stages[2];
    bool fast32;      // target is 32-bit
    bool needUv[2];   // which coordinate sets any stage reads
    bool needSpec;
    bool specArg;     // some stage reads the specular colour as an argument
    bool needRho;     // some stage picks its level or filter by the footprint
    double zScale;     // depth to depth-buffer units
    uint32_t zMask;
    Color tfactorC, fogC;
    // Stage samples level 0 bilinear, at least its width a power of two, each axis wrapped with a
    // power-of-two size along it or clamped (the clamp flags).
    bool fastBilinear[2], clampU[2], clampV[2];
    bool fastPoint[2];   // the same for a stage that samples level 0 by the nearest texel
    uint8_t argIndex[2][4];  // colour and alpha arguments of each stage as s_triFast reads them
    // Stages s_triFast takes without looking at the arguments: 1 modulates texture and current
    // colour in colour and alpha, 2 in colour only (alpha off); 0 any other.
    uint8_t texTimesCurrent[2];
    TriFn tri;        // the specialised loop for the state, or null for the general path
};

// The state of the draw in hand.
Ctx s_cur;

// Attributes as interpolated in screen space: z, rhw, diffuse argb, specular argb, u0 rhw, v0 rhw,
// u1 rhw, v1 rhw.
enum { A_Z, A_RHW, A_D, A_S = A_D + 4, A_UV = A_S + 4, A_COUNT = A_UV + 4 };

struct Linear {
    float x, y;
    float a[A_COUNT];
};

void s_toLinear(const plRasterVertex_t *v, Linear *l)
{
    l->x = v->x;
    l->y = v->y;
    l->a[A_Z] = v->z;
    l->a[A_RHW] = v->rhw;
    for (int k = 0; k < 4; k++) {
        l->a[A_D + k] = v->diffuse[k];
        l->a[A_S + k] = v->specular[k];
        l->a[A_UV + k] = v->uv[k] * v->rhw;
    }
}

inline int s_div255(int x)
{
    return (x + 127) / 255;
}

inline int s_byte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (int)(v + 0.5f);
}

bool s_compare(uint32_t func, uint32_t a, uint32_t b)
{
    switch (func) {
    case PL_CMP_NEVER: return false;
    case PL_CMP_LESS: return a < b;
    case PL_CMP_EQUAL: return a == b;
    case PL_CMP_LESSEQUAL: return a <= b;
    case PL_CMP_GREATER: return a > b;
    case PL_CMP_NOTEQUAL: return a != b;
    case PL_CMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

inline Color s_unpack(uint32_t argb)
{
    return Color{{(int)(argb >> 24), (int)((argb >> 16) & 0xFF), (int)((argb >> 8) & 0xFF), (int)(argb & 0xFF)}};
}

inline uint32_t s_pack(const Color &c)
{
    return (uint32_t)c.c[0] << 24 | (uint32_t)c.c[1] << 16 | (uint32_t)c.c[2] << 8 | (uint32_t)c.c[3];
}

inline int s_wrap(int i, int n, uint32_t mode)
{
    if (mode == PL_TADDRESS_CLAMP)
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    if ((n & (n - 1)) == 0)
        return i & (n - 1);   // power-of-two sizes: two's complement wraps negatives too
    int m = i % n;
    return m < 0 ? m + n : m;
}

// Texel coordinate as a float, kept in a range where the conversion to int is defined.
inline float s_safe(float t)
{
    if (!(t > -1.0e9f && t < 1.0e9f))
        return 0.0f;
    return t;
}

uint32_t s_sample(const Stage &st, float u, float v, float rho)
{
    if (st.levels.empty())
        return 0xFFFFFFFFu;
    int level = 0;
    bool minify = rho > 1.0f;
    if (minify && st.mip != PL_TFP_NONE && st.levels.size() > 1) {
        // Nearest level: the one whose texel size is closest to the footprint, in log2 steps.
        int e;
        frexpf(rho * 1.41421356f, &e);
        level = e - 1;
        if (level < 0)
            level = 0;
        if (level >= (int)st.levels.size())
            level = (int)st.levels.size() - 1;
    }
    const Level &L = st.levels[level];
    uint32_t filter = minify ? st.min : st.mag;
    float tu = s_safe(u * (float)L.w), tv = s_safe(v * (float)L.h);
    if (filter != PL_TFG_LINEAR) {
        int x = s_wrap((int)floorf(tu), L.w, st.addrU);
        int y = s_wrap((int)floorf(tv), L.h, st.addrV);
        return L.argb[(size_t)y * L.w + x];
    }
    tu -= 0.5f;
    tv -= 0.5f;
    float fu = floorf(tu), fv = floorf(tv);
    int fx = (int)((tu - fu) * 256.0f), fy = (int)((tv - fv) * 256.0f);
    if (fx > 255) fx = 255;
    if (fy > 255) fy = 255;
    int x0 = s_wrap((int)fu, L.w, st.addrU), x1 = s_wrap((int)fu + 1, L.w, st.addrU);
    int y0 = s_wrap((int)fv, L.h, st.addrV), y1 = s_wrap((int)fv + 1, L.h, st.addrV);
    uint32_t t00 = L.argb[(size_t)y0 * L.w + x0], t10 = L.argb[(size_t)y0 * L.w + x1];
    uint32_t t01 = L.argb[(size_t)y1 * L.w + x0], t11 = L.argb[(size_t)y1 * L.w + x1];
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        int a = (t00 >> sh) & 0xFF, b = (t10 >> sh) & 0xFF, c = (t01 >> sh) & 0xFF, d = (t11 >> sh) & 0xFF;
        int top = a * (256 - fx) + b * fx, bottom = c * (256 - fx) + d * fx;
        int v2 = (top * (256 - fy) + bottom * fy + 32768) >> 16;
        out |= (uint32_t)v2 << sh;
    }
    return out;
}

struct PixelIn {
    Color diffuse, specular;
    float uv[4];
    float rho[2];
};

inline Color s_arg(uint32_t arg, const Color &diffuse, const Color &current, const Color &tex, const Color &spec,
                   const Color &tfactor)
{
    switch (arg & 0xF) {
    case PL_TA_DIFFUSE: return diffuse;
    case PL_TA_CURRENT: return current;
    case PL_TA_TEXTURE: return tex;
    case PL_TA_TFACTOR: return tfactor;
    case PL_TA_SPECULAR: return spec;
    default: return current;
    }
}

inline int s_op(uint32_t op, int a, int b)
{
    switch (op) {
    case PL_TOP_SELECTARG1: return a;
    case PL_TOP_SELECTARG2: return b;
    case PL_TOP_MODULATE: return s_div255(a * b);
    case PL_TOP_ADD: {
        int v = a + b;
        return v > 255 ? 255 : v;
    }
    default: return a;
    }
}

inline int s_dot3(const Color &a, const Color &b)
{
    int sum = 0;
    for (int k = 1; k < 4; k++)
        sum += (a.c[k] - 128) * (b.c[k] - 128);
    int v = sum * 4 / 255;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline int s_factor(uint32_t f, int channel, const Color &src, const Color &dst, int k)
{
    int sa = src.c[0];
    switch (f) {
    case PL_BLEND_ZERO: return 0;
    case PL_BLEND_ONE: return 255;
    case PL_BLEND_SRCCOLOR: return src.c[k];
    case PL_BLEND_INVSRCCOLOR: return 255 - src.c[k];
    case PL_BLEND_SRCALPHA: return sa;
    case PL_BLEND_INVSRCALPHA: return 255 - sa;
    case PL_BLEND_DESTALPHA: return dst.c[0];
    case PL_BLEND_INVDESTALPHA: return 255 - dst.c[0];
    case PL_BLEND_DESTCOLOR: return dst.c[k];
    case PL_BLEND_INVDESTCOLOR: return 255 - dst.c[k];
    case PL_BLEND_SRCALPHASAT: {
        if (k == 0)
            return 255;
        int ida = 255 - dst.c[0];
        return sa < ida ? sa : ida;
    }
    default: (void)channel; return f == 0 ? 0 : 255;
    }
}

// Pixel access for the 16- and 32-bit surfaces the device draws on.
inline uint32_t s_load(const uint8_t *p, int bytes)
{
    if (bytes == 4) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    uint16_t h;
    memcpy(&h, p, 2);
    return h;
}

inline void s_store(uint8_t *p, int bytes, uint32_t v)
{
    if (bytes == 4) {
        memcpy(p, &v, 4);
    } else {
        uint16_t h = (uint16_t)v;
        memcpy(p, &h, 2);
    }
}

// The comparison functions as three bits: passes when less, equal, greater. Any other value passes.
inline uint32_t s_compareBits(uint32_t func)
{
    switch (func) {
    case PL_CMP_NEVER: return 0;
    case PL_CMP_LESS: return 1;
    case PL_CMP_EQUAL: return 2;
    case PL_CMP_LESSEQUAL: return 3;
    case PL_CMP_GREATER: return 4;
    case PL_CMP_NOTEQUAL: return 5;
    case PL_CMP_GREATEREQUAL: return 6;
    default: return 7;
    }
}

// s_compare without a branch, from s_compareBits.
inline uint32_t s_passes(uint32_t bits, uint32_t a, uint32_t b)
{
    return (bits >> ((a >= b) + (a > b))) & 1;
}

inline uint32_t s_get(const plSurface_t *s, int x, int y)
{
    return s_load(s->pixels.data() + (size_t)y * s->pitch + (size_t)x * s->bytesPerPixel, (int)s->bytesPerPixel);
}

inline void s_set(plSurface_t *s, int x, int y, uint32_t v)
{
    s_store(s->pixels.data() + (size_t)y * s->pitch + (size_t)x * s->bytesPerPixel, (int)s->bytesPerPixel, v);
}

inline uint32_t s_readDepth(const Ctx &ctx, int x, int y)
{
    return s_get(ctx.z, x, y) & ctx.zMask;
}

void s_pixel(const Ctx &ctx, int x, int y, float depth, const PixelIn &in)
{
    plSurface_t *target = ctx.target;
    uint32_t zq = 0;
    bool testZ = ctx.zEnable && ctx.z;
    if (testZ) {
        double d = depth > 0.0f ? (depth < 1.0f ? (double)depth : 1.0) : 0.0;   // NaN lands on the near plane
        zq = (uint32_t)(d * ctx.zScale + 0.5);
        // The depth test comes after the alpha test in the pipeline; doing it first only saves
        // work, as nothing is written before both have passed.
        if (!s_compare(ctx.zFunc, zq, s_readDepth(ctx, x, y)))
            return;
    }
    Color current = in.diffuse;
    const Color &tfactor = ctx.tfactorC;
    for (int s = 0; s < ctx.stageCount; s++) {
        const Stage &st = ctx.stages[s];
        Color tex = {{255, 255, 255, 255}};
        if (st.usesTexture) {
            const float *uv = in.uv + 2 * (st.texIndex ? 1 : 0);
            tex = s_unpack(s_sample(st, uv[0], uv[1], in.rho[s]));
        }
        Color out = current;
        Color c1 = s_arg(st.colorArg1, in.diffuse, current, tex, in.specular, tfactor);
        Color c2 = s_arg(st.colorArg2, in.diffuse, current, tex, in.specular, tfactor);
        if (st.colorOp == PL_TOP_DOTPRODUCT3) {
            int d = s_dot3(c1, c2);
            out.c[1] = out.c[2] = out.c[3] = d;
        } else {
            for (int k = 1; k < 4; k++)
                out.c[k] = s_op(st.colorOp, c1.c[k], c2.c[k]);
        }
        if (st.alphaOp != PL_TOP_DISABLE) {
            Color a1 = s_arg(st.alphaArg1, in.diffuse, current, tex, in.specular, tfactor);
            Color a2 = s_arg(st.alphaArg2, in.diffuse, current, tex, in.specular, tfactor);
            out.c[0] = st.alphaOp == PL_TOP_DOTPRODUCT3 ? s_dot3(a1, a2) : s_op(st.alphaOp, a1.c[0], a2.c[0]);
        } else if (st.colorOp == PL_TOP_DOTPRODUCT3) {
            out.c[0] = out.c[1];
        }
        current = out;
    }
    if (ctx.specular)
        for (int k = 1; k < 4; k++) {
            int v = current.c[k] + in.specular.c[k];
            current.c[k] = v > 255 ? 255 : v;
        }
    if (ctx.fog) {
        int f = in.specular.c[0];
        const Color &fc = ctx.fogC;
        for (int k = 1; k < 4; k++)
            current.c[k] = s_div255(f * current.c[k] + (255 - f) * fc.c[k]);
    }
    if (ctx.alphaTest && !s_compare(ctx.alphaFunc, (uint32_t)current.c[0], ctx.alphaRef))
        return;
    uint32_t raw;
    if (ctx.blend) {
        uint32_t draw = s_get(target, x, y);
        Color dst = s_unpack(ctx.fast32 ? (target->formatId == PL_FMT_X8R8G8B8 ? draw | 0xFF000000u : draw)
                                        : plPixelUnpackArgb(&target->format, draw));
        uint32_t sf = ctx.srcBlend, df = ctx.destBlend;
        if (sf == PL_BLEND_BOTHSRCALPHA) {
            sf = PL_BLEND_SRCALPHA;
            df = PL_BLEND_INVSRCALPHA;
        } else if (sf == PL_BLEND_BOTHINVSRCALPHA) {
            sf = PL_BLEND_INVSRCALPHA;
            df = PL_BLEND_SRCALPHA;
        }
        Color out;
        for (int k = 0; k < 4; k++) {
            int v = s_div255(current.c[k] * s_factor(sf, k, current, dst, k) + dst.c[k] * s_factor(df, k, current, dst, k));
            out.c[k] = v > 255 ? 255 : v;
        }
        current = out;
    }
    uint32_t argb = s_pack(current);
    if (ctx.fast32)
        raw = target->formatId == PL_FMT_X8R8G8B8 ? argb & 0xFFFFFFu : argb;
    else
        raw = plPixelPackArgb(&target->format, argb);
    s_set(target, x, y, raw);
    if (testZ && ctx.zWrite) {
        uint32_t old = s_get(ctx.z, x, y);
        s_set(ctx.z, x, y, (old & ~ctx.zMask) | zq);
    }
}

inline int64_t s_floorDiv16(int64_t v)
{
    return v >= 0 ? v / 16 : -((-v + 15) / 16);
}

inline int64_t s_ceilDiv16(int64_t v)
{
    return -s_floorDiv16(-v);
}

// Per-pixel inputs from the interpolated attributes; dAdx and dAdy give the texture footprint.
inline void s_fillPixel(const Ctx &ctx, const float *a, const float *dadx, const float *dady, PixelIn &in)
{
    for (int k = 0; k < 4; k++) {
        in.diffuse.c[k] = s_byte(a[A_D + k]);
        in.specular.c[k] = ctx.needSpec ? s_byte(a[A_S + k]) : 0;
    }
    if (!ctx.needUv[0] && !ctx.needUv[1])
        return;
    float rhw = a[A_RHW];
    float w = rhw > 0.0f ? 1.0f / rhw : 1.0f;
    for (int k = 0; k < 4; k++)
        in.uv[k] = a[A_UV + k] * w;
    for (int s = 0; s < ctx.stageCount; s++) {
        const Stage &st = ctx.stages[s];
        in.rho[s] = 0.0f;
        if (!st.needsRho || !dadx)
            continue;
        int set = st.texIndex ? 1 : 0;
        float u = in.uv[2 * set], v = in.uv[2 * set + 1];
        // d(U/W)/dx = (dU/dx - u dW/dx) / W with U = u rhw and W = rhw.
        float dudx = (dadx[A_UV + 2 * set] - u * dadx[A_RHW]) * w;
        float dvdx = (dadx[A_UV + 2 * set + 1] - v * dadx[A_RHW]) * w;
        float dudy = (dady[A_UV + 2 * set] - u * dady[A_RHW]) * w;
        float dvdy = (dady[A_UV + 2 * set + 1] - v * dady[A_RHW]) * w;
        float tw = (float)st.levels[0].w, th = (float)st.levels[0].h;
        float r = fabsf(dudx) * tw;
        r = fmaxf(r, fabsf(dvdx) * th);
        r = fmaxf(r, fabsf(dudy) * tw);
        r = fmaxf(r, fabsf(dvdy) * th);
        in.rho[s] = r;
    }
}

// A triangle set up for the tiles: its pixel box on the target, its edge functions at the box's
// top-left pixel and its attribute planes over the snapped positions.
struct Tri {
    Tri() {}                       // set up in place, not cleared first
    uint32_t draw;                 // index into the queue's draw states
    int32_t px0, px1, py0, py1;
    bool affine;                   // rhw is 1 everywhere: texture coordinates need no division
    int64_t eA[3], eB[3], eRow[3], bias[3];
    float x0, y0;
    float a0[A_COUNT], dadx[A_COUNT], dady[A_COUNT];
};

// Triangles wait in the queue until something needs the pixels (plRasterFlush); each screen tile
// of 64 x 64 pixels lists the triangles whose box meets it, in submission order.
const int TILE_SHIFT = 6;
const int TILE = 1 << TILE_SHIFT;
const size_t QUEUE_MOST = 65536;   // triangles before the queue drains by itself

struct Queue {
    std::vector<Ctx> draws;
    bool curQueued;   // s_cur is the last of draws
    std::vector<Tri> tris;
    const plSurface_t *target, *z;
    int tilesX, tilesY;
    std::vector<std::vector<uint32_t>> bins;
    std::vector<uint32_t> order;   // tiles with triangles, the longest lists first
};

Queue s_q;
bool s_specialised = true;
// The specialised loops take eight pixels at a time where the processor has AVX2.
bool s_canWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
bool s_wide = s_canWide();
// Pixels covered by triangles through the specialised loops and through the general path, and
// pixels of lines and points (always the general path). A tile adds its sums once.
std::atomic<uint64_t> s_pixelsFast{0}, s_pixelsGeneral{0};

bool s_setupTri(const Ctx &ctx, const Linear *v0, const Linear *v1, const Linear *v2, Tri &t)
{
    int64_t X[3], Y[3];
    const Linear *v[3] = {v0, v1, v2};
    for (int i = 0; i < 3; i++) {
        // lrintf without the library call: positions here are within the guard band.
        X[i] = _mm_cvtss_si32(_mm_set_ss(v[i]->x * 16.0f));
        Y[i] = _mm_cvtss_si32(_mm_set_ss(v[i]->y * 16.0f));
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return false;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    int64_t minX = X[0], maxX = X[0], minY = Y[0], maxY = Y[0];
    for (int i = 1; i < 3; i++) {
        minX = X[i] < minX ? X[i] : minX;
        maxX = X[i] > maxX ? X[i] : maxX;
        minY = Y[i] < minY ? Y[i] : minY;
        maxY = Y[i] > maxY ? Y[i] : maxY;
    }
    int64_t px0 = s_ceilDiv16(minX), px1 = s_floorDiv16(maxX);
    int64_t py0 = s_ceilDiv16(minY), py1 = s_floorDiv16(maxY);
    // Always scissored to the render target.
    if (px0 < 0) px0 = 0;
    if (py0 < 0) py0 = 0;
    if (px1 > ctx.width - 1) px1 = ctx.width - 1;
    if (py1 > ctx.height - 1) py1 = ctx.height - 1;
    if (px0 > px1 || py0 > py1)
        return false;

    // Edge i runs from vertex i to vertex i+1; inside is E >= 0, on the edge only for top and
    // left edges.
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        t.eA[i] = -dy;
        t.eB[i] = dx;
        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        t.bias[i] = topLeft ? 0 : -1;
        t.eRow[i] = dx * (py0 * 16 - Y[i]) - dy * (px0 * 16 - X[i]);
    }

    // Attribute planes over the snapped positions.
    float x0 = (float)X[0] / 16.0f, y0 = (float)Y[0] / 16.0f;
    float x1 = (float)X[1] / 16.0f - x0, y1 = (float)Y[1] / 16.0f - y0;
    float x2 = (float)X[2] / 16.0f - x0, y2 = (float)Y[2] / 16.0f - y0;
    float det = x1 * y2 - x2 * y1;
    if (det == 0.0f)
        return false;
    float inv = 1.0f / det;
    for (int k = 0; k < A_COUNT; k++) {
        float d1 = v[1]->a[k] - v[0]->a[k], d2 = v[2]->a[k] - v[0]->a[k];
        t.dadx[k] = (d1 * y2 - d2 * y1) * inv;
        t.dady[k] = (d2 * x1 - d1 * x2) * inv;
        t.a0[k] = v[0]->a[k];
    }
    t.x0 = x0;
    t.y0 = y0;
    t.px0 = (int32_t)px0;
    t.px1 = (int32_t)px1;
    t.py0 = (int32_t)py0;
    t.py1 = (int32_t)py1;
    // 1 + 0 * x is 1 for any finite x, so such a plane gives rhw 1 at every pixel.
    t.affine = t.a0[A_RHW] == 1.0f && t.dadx[A_RHW] == 0.0f && t.dady[A_RHW] == 0.0f;
    return true;
}

// Division rounding down, for a positive divisor: a double quotient corrected to the exact
// result, quicker than a 64-bit integer division.
inline int64_t s_floorDiv(int64_t a, int64_t b)
{
    int64_t q = (int64_t)((double)a / (double)b);
    while (q * b > a)
        q--;
    while ((q + 1) * b <= a)
        q++;
    return q;
}

void s_spanGeneral(const Ctx &ctx, const Tri &t, int py, int xa, int xb);

// The pixels of a triangle inside the tile columns cx0..cx1 and rows cy0..cy1, which it counts.
// Each row's covered run is solved from the three edge functions: an edge that is not horizontal
// bounds the run at floor(e / |step|), which moves by a fixed quotient and remainder from row to
// row, so it is divided once per tile and then stepped exactly.
int64_t s_tileTri(const Ctx &ctx, const Tri &t, int cx0, int cy0, int cx1, int cy1)
{
    int y0 = std::max(t.py0, cy0), y1 = std::min(t.py1, cy1);
    int64_t lo = std::max(t.px0, cx0) - t.px0, hi = std::min(t.px1, cx1) - t.px0;
    if (y0 > y1 || lo > hi)
        return 0;
    int64_t covered = 0;
    // Per edge: q the bound (or the edge value when horizontal), r its remainder against d, and
    // their steps per row.
    int64_t q[3], r[3], d[3], dq[3], dr[3];
    int kind[3];   // 0 horizontal, 1 bounds the run's start, 2 its end
    for (int i = 0; i < 3; i++) {
        int64_t step = t.eA[i] * 16, rowStep = t.eB[i] * 16;
        int64_t e = t.eRow[i] + rowStep * (y0 - t.py0) + t.bias[i];
        if (step == 0) {
            kind[i] = 0;
            q[i] = e;
            dq[i] = rowStep;
            r[i] = dr[i] = d[i] = 0;
            continue;
        }
        kind[i] = step > 0 ? 1 : 2;
        d[i] = step > 0 ? step : -step;
        q[i] = s_floorDiv(e, d[i]);
        r[i] = e - q[i] * d[i];
        dq[i] = s_floorDiv(rowStep, d[i]);
        dr[i] = rowStep - dq[i] * d[i];
    }
    Run runs[TILE];
    for (int py = y0; py <= y1; py++) {
        int64_t kmin = lo, kmax = hi;
        for (int i = 0; i < 3; i++) {
            if (kind[i] == 0) {
                if (q[i] < 0)
                    kmin = kmax + 1;
                q[i] += dq[i];
                continue;
            }
            if (kind[i] == 1)
                kmin = std::max(kmin, -q[i]);
            else
                kmax = std::min(kmax, q[i]);
            q[i] += dq[i];
            r[i] += dr[i];
            if (r[i] >= d[i]) {
                q[i]++;
                r[i] -= d[i];
            }
        }
        covered += kmin <= kmax ? kmax - kmin + 1 : 0;
        if (!ctx.tri) {
            if (kmin <= kmax)
                s_spanGeneral(ctx, t, py, (int)(t.px0 + kmin), (int)(t.px0 + kmax));
            continue;
        }
        runs[py - y0] = kmin <= kmax ? Run{(int)(t.px0 + kmin), (int)(t.px0 + kmax)} : Run{1, 0};
    }
    if (ctx.tri)
        ctx.tri(ctx, t, y0, runs, y1 - y0 + 1);
    return covered;
}

void s_tileJob(void *, uint32_t job)
{
    const uint32_t tile = s_q.order[job];
    const std::vector<uint32_t> &bin = s_q.bins[tile];
    int tx = (int)(tile % (uint32_t)s_q.tilesX), ty = (int)(tile / (uint32_t)s_q.tilesX);
    int cx0 = tx * TILE, cy0 = ty * TILE;
    const size_t n = bin.size();
    uint64_t fast = 0, general = 0;
    for (size_t i = 0; i < n; i++) {
        // The set-ups were written long before: fetch the next ones while this one draws.
        if (i + 2 < n) {
            const char *next = (const char *)&s_q.tris[bin[i + 2]];
            for (size_t line = 0; line < sizeof(Tri); line += 64)
                __builtin_prefetch(next + line);
        }
        const Tri &t = s_q.tris[bin[i]];
        const Ctx &ctx = s_q.draws[t.draw];
        uint64_t covered = (uint64_t)s_tileTri(ctx, t, cx0, cy0, cx0 + TILE - 1, cy0 + TILE - 1);
        (ctx.tri ? fast : general) += covered;
    }
    s_pixelsFast.fetch_add(fast, std::memory_order_relaxed);
    s_pixelsGeneral.fetch_add(general, std::memory_order_relaxed);
}

void s_flush()
{
    if (!s_q.tris.empty()) {
        // The longest tiles go first, so that no thread starts a long one when the rest are done.
        s_q.order.clear();
        for (uint32_t i = 0; i < (uint32_t)s_q.bins.size(); i++)
            if (!s_q.bins[i].empty())
                s_q.order.push_back(i);
        std::sort(s_q.order.begin(), s_q.order.end(), [](uint32_t a, uint32_t b) {
            size_t na = s_q.bins[a].size(), nb = s_q.bins[b].size();
            return na != nb ? na > nb : a < b;
        });
        plWorkersRun((uint32_t)s_q.order.size(), s_tileJob, nullptr);
        for (std::vector<uint32_t> &bin : s_q.bins)
            bin.clear();
        s_q.tris.clear();
    }
    s_q.draws.clear();
    s_q.curQueued = false;
}

void s_rasterTri(const Ctx &ctx, const Linear *v0, const Linear *v1, const Linear *v2)
{
    if (!s_q.curQueued) {
        s_q.draws.push_back(ctx);
        s_q.curQueued = true;
        if (s_q.tris.empty()) {
            s_q.target = ctx.target;
            s_q.z = ctx.z;
            int tx = (ctx.width + TILE - 1) >> TILE_SHIFT, ty = (ctx.height + TILE - 1) >> TILE_SHIFT;
            if (tx != s_q.tilesX || ty != s_q.tilesY) {
                s_q.tilesX = tx;
                s_q.tilesY = ty;
                s_q.bins.assign((size_t)tx * ty, {});
            }
        }
    }
    s_q.tris.emplace_back();
    Tri &t = s_q.tris.back();
    if (!s_setupTri(ctx, v0, v1, v2, t)) {
        s_q.tris.pop_back();
        return;
    }
    t.draw = (uint32_t)s_q.draws.size() - 1;
    uint32_t index = (uint32_t)s_q.tris.size() - 1;
    for (int ty = t.py0 >> TILE_SHIFT; ty <= t.py1 >> TILE_SHIFT; ty++)
        for (int tx = t.px0 >> TILE_SHIFT; tx <= t.px1 >> TILE_SHIFT; tx++)
            s_q.bins[(size_t)ty * s_q.tilesX + tx].push_back(index);
    if (s_q.tris.size() >= QUEUE_MOST)
        s_flush();
}

// The general pixel path: every attribute, every state, one pixel at a time.
void s_spanGeneral(const Ctx &ctx, const Tri &t, int py, int xa, int xb)
{
    float a[A_COUNT], row[A_COUNT];
    PixelIn in;
    float fy = (float)py - t.y0;
    for (int k = 0; k < A_COUNT; k++)
        row[k] = t.a0[k] + t.dady[k] * fy;
    for (int px = xa; px <= xb; px++) {
        // Each pixel evaluates the planes afresh, so its value does not depend on where the
        // run starts.
        float fx = (float)px - t.x0;
        for (int k = 0; k < A_COUNT; k++)
            a[k] = row[k] + t.dadx[k] * fx;
        s_fillPixel(ctx, a, ctx.needRho ? t.dadx : nullptr, t.dady, in);
        s_pixel(ctx, px, py, a[A_Z], in);
    }
}

// (x + 127) / 255 in each lane, for x up to 255 * 255: (y * 0x8081) >> 23 is y / 255 for every
// 16-bit y.
inline __m128i s_div255v(__m128i x)
{
    __m128i y = _mm_add_epi16(x, _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(y, _mm_set1_epi16((short)0x8081)), 7);
}

// s_op on every lane.
inline __m128i s_opv(uint32_t op, __m128i a, __m128i b)
{
    switch (op) {
    case PL_TOP_SELECTARG2: return b;
    case PL_TOP_MODULATE: return s_div255v(_mm_mullo_epi16(a, b));
    case PL_TOP_ADD: return _mm_min_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(255));
    default: return a;
    }
}

// s_byte on four floats, as four 32-bit lanes: clamped to 0..255 first (max gives its second
// operand, 0, for NaN), then rounded; the clamp changes no value s_byte rounds.
inline __m128i s_bytes4(__m128 v)
{
    __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
}

// i clamped to 0..n in each 32-bit lane.
inline __m128i s_clamp4(__m128i i, __m128i n)
{
    i = _mm_andnot_si128(_mm_srai_epi32(i, 31), i);
    __m128i over = _mm_cmpgt_epi32(i, n);
    return _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, n));
}

// Bilinear sampling of level 0 of a texture whose width is a power of two, in two steps: the
// texel offsets (top-left, top-right, bottom-left, bottom-right) and weights of four pixels, then
// the filter (s_bilinearPairs4). Each axis wraps (with a mask: the size along it is a power of
// two too) or clamps. The arithmetic is s_sample's.
inline __attribute__((always_inline)) void s_bilinearSetup4(const Level &L, bool clampU, bool clampV, __m128 u,
                                                             __m128 v, int32_t off[4][4], int32_t wts[2][4])
{
    const __m128 lim = _mm_set1_ps(1.0e9f), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    auto coord = [&](__m128 c, int size, __m128i &index, __m128i &weight) {
        __m128 tc = _mm_mul_ps(c, _mm_set1_ps((float)size));
        tc = _mm_and_ps(tc, _mm_and_ps(_mm_cmpgt_ps(tc, _mm_sub_ps(_mm_setzero_ps(), lim)), _mm_cmplt_ps(tc, lim)));
        tc = _mm_sub_ps(tc, half);
        // floorf: the truncation, less one where it rounded up.
        __m128 f = _mm_cvtepi32_ps(_mm_cvttps_epi32(tc));
        f = _mm_sub_ps(f, _mm_and_ps(_mm_cmpgt_ps(f, tc), one));
        __m128i w = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(tc, f), _mm_set1_ps(256.0f)));
        __m128i over = _mm_cmpgt_epi32(w, _mm_set1_epi32(255));
        weight = _mm_or_si128(_mm_andnot_si128(over, w), _mm_and_si128(over, _mm_set1_epi32(255)));
        index = _mm_cvttps_epi32(f);
    };
    __m128i iu, iv, fx, fy;
    coord(u, L.w, iu, fx);
    coord(v, L.h, iv, fy);
    const __m128i mw = _mm_set1_epi32(L.w - 1), mh = _mm_set1_epi32(L.h - 1), one32 = _mm_set1_epi32(1);
    const __m128i sh = _mm_cvtsi32_si128(L.rowShift);
    __m128i iu1 = _mm_add_epi32(iu, one32), iv1 = _mm_add_epi32(iv, one32);
    __m128i x0 = clampU ? s_clamp4(iu, mw) : _mm_and_si128(iu, mw);
    __m128i x1 = clampU ? s_clamp4(iu1, mw) : _mm_and_si128(iu1, mw);
    __m128i y0 = _mm_sll_epi32(clampV ? s_clamp4(iv, mh) : _mm_and_si128(iv, mh), sh);
    __m128i y1 = _mm_sll_epi32(clampV ? s_clamp4(iv1, mh) : _mm_and_si128(iv1, mh), sh);
    _mm_store_si128((__m128i *)off[0], _mm_add_epi32(y0, x0));
    _mm_store_si128((__m128i *)off[1], _mm_add_epi32(y0, x1));
    _mm_store_si128((__m128i *)off[2], _mm_add_epi32(y1, x0));
    _mm_store_si128((__m128i *)off[3], _mm_add_epi32(y1, x1));
    _mm_store_si128((__m128i *)wts[0], fx);
    _mm_store_si128((__m128i *)wts[1], fy);
}

// Colours of four pixels in the specialised loops: channels b and r in the 16-bit lanes of e, g
// and a in those of o, pixel i in 32-bit lane i; each channel 0..255.
struct C4 {
    __m128i e, o;
};

// From four ARGB words and back.
inline C4 s_c4(__m128i argb)
{
    const __m128i m = _mm_set1_epi32(0x00FF00FF);
    return {_mm_and_si128(argb, m), _mm_and_si128(_mm_srli_epi32(argb, 8), m)};
}

inline __m128i s_argb4(const C4 &c)
{
    return _mm_or_si128(c.e, _mm_slli_epi16(c.o, 8));
}

// A per-pixel value (32-bit lanes, below 2^16) in both 16-bit lanes of its pixel.
inline __m128i s_pairs(__m128i v)
{
    return _mm_or_si128(v, _mm_slli_epi32(v, 16));
}

inline C4 s_opC4(uint32_t op, const C4 &a, const C4 &b)
{
    return {s_opv(op, a.e, b.e), s_opv(op, a.o, b.o)};
}

// The alpha lanes of o from one value, the rest from another.
inline __m128i s_withAlpha(__m128i colour, __m128i alpha)
{
    const __m128i lanes = _mm_set1_epi32((int)0xFFFF0000u);
    return _mm_or_si128(_mm_andnot_si128(lanes, colour), _mm_and_si128(lanes, alpha));
}

// (top * wTop + bottom * wBottom + 32768) >> 16 in each 16-bit lane, through 32 bits.
inline __attribute__((always_inline)) __m128i s_lerpDown(__m128i top, __m128i bottom, __m128i wTop, __m128i wBottom)
{
    __m128i tl = _mm_mullo_epi16(top, wTop), th = _mm_mulhi_epu16(top, wTop);
    __m128i bl = _mm_mullo_epi16(bottom, wBottom), bh = _mm_mulhi_epu16(bottom, wBottom);
    const __m128i half = _mm_set1_epi32(32768);
    __m128i s0 = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpacklo_epi16(bl, bh)), half);
    __m128i s1 = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(tl, th), _mm_unpackhi_epi16(bl, bh)), half);
    return _mm_packs_epi32(_mm_srli_epi32(s0, 16), _mm_srli_epi32(s1, 16));
}

// a * wa + b * wb through s_div255 in each lane, for weights that add up to 255.
inline __m128i s_mix(__m128i a, __m128i wa, __m128i b, __m128i wb)
{
    return s_div255v(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)));
}

// s_compare on four 32-bit lanes below 2^31, from s_compareBits: all ones where it passes.
inline __m128i s_passes4(uint32_t bits, __m128i a, __m128i b)
{
    __m128i lt = _mm_and_si128(_mm_cmplt_epi32(a, b), _mm_set1_epi32(bits & 1 ? -1 : 0));
    __m128i eq = _mm_and_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(bits & 2 ? -1 : 0));
    __m128i gt = _mm_and_si128(_mm_cmpgt_epi32(a, b), _mm_set1_epi32(bits & 4 ? -1 : 0));
    return _mm_or_si128(lt, _mm_or_si128(eq, gt));
}

// (uint32_t)x for two doubles in 0..2^32 (low two lanes): below 2^31 the conversion truncates as
// the cast does; above, it converts x - 2^31 and sets the top bit.
inline __m128i s_depthsU32(__m128d x)
{
    const __m128d two31 = _mm_set1_pd(2147483648.0);
    __m128d big = _mm_cmpge_pd(x, two31);
    __m128i v = _mm_cvttpd_epi32(_mm_sub_pd(x, _mm_and_pd(big, two31)));
    __m128i top = _mm_shuffle_epi32(_mm_castpd_si128(big), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_or_si128(v, _mm_and_si128(top, _mm_setr_epi32((int)0x80000000u, (int)0x80000000u, 0, 0)));
}

// Packs a pixel position into the pass list of s_triFast, and back.
inline int32_t s_packPos(int x, int y)
{
    return (int32_t)((uint32_t)y << 16 | (uint32_t)x);
}

// For each mask of four lanes, the numbers of the set lanes first, and how many there are.
alignas(16) const int32_t s_packLanes[16][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                                                {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
                                                {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
                                                {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
const int s_laneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Depth of a flat triangle: one quantized value for all its pixels. The planes give a0 + 0 * fy
// + 0 * fx at every pixel, which is a0 (or -0 for 0, which quantizes alike).
inline uint32_t s_quantize(const Ctx &ctx, float depth)
{
    double d = depth > 0.0f ? (depth < 1.0f ? (double)depth : 1.0) : 0.0;   // NaN lands on the near plane
    return (uint32_t)(d * ctx.zScale + 0.5);
}

// Four texels that sit side by side in a row pair up for one load, except where the pair wraps
// around the row's end.
inline __m128i s_texelPair(const uint32_t *texels, int32_t a, int32_t b)
{
    if (b == a + 1)
        return _mm_loadl_epi64((const __m128i *)(texels + a));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[a]), _mm_cvtsi32_si128((int)texels[b]));
}

// The bilinear filter of four pixels from their taps and weights (s_bilinearSetup4).
inline __attribute__((always_inline)) C4 s_bilinearPairs4(const uint32_t *texels, const int32_t off[4][4],
                                                           const int32_t wts[2][4])
{
    __m128i top[4], bottom[4];
    for (int j = 0; j < 4; j++) {
        top[j] = s_texelPair(texels, off[0][j], off[1][j]);
        bottom[j] = s_texelPair(texels, off[2][j], off[3][j]);
    }
    // Pairs (left, right) of pixels 0..3 to the left texels of the four pixels and the right ones.
    __m128i t01 = _mm_unpacklo_epi32(top[0], top[1]), t23 = _mm_unpacklo_epi32(top[2], top[3]);
    __m128i b01 = _mm_unpacklo_epi32(bottom[0], bottom[1]), b23 = _mm_unpacklo_epi32(bottom[2], bottom[3]);
    C4 q[4] = {s_c4(_mm_unpacklo_epi64(t01, t23)), s_c4(_mm_unpackhi_epi64(t01, t23)),
               s_c4(_mm_unpacklo_epi64(b01, b23)), s_c4(_mm_unpackhi_epi64(b01, b23))};
    const __m128i full = _mm_set1_epi16(256);
    __m128i fx = s_pairs(_mm_load_si128((const __m128i *)wts[0])), gx = _mm_sub_epi16(full, fx);
    __m128i fy = s_pairs(_mm_load_si128((const __m128i *)wts[1])), gy = _mm_sub_epi16(full, fy);
    C4 out;
    out.e = s_lerpDown(_mm_add_epi16(_mm_mullo_epi16(q[0].e, gx), _mm_mullo_epi16(q[1].e, fx)),
                       _mm_add_epi16(_mm_mullo_epi16(q[2].e, gx), _mm_mullo_epi16(q[3].e, fx)), gy, fy);
    out.o = s_lerpDown(_mm_add_epi16(_mm_mullo_epi16(q[0].o, gx), _mm_mullo_epi16(q[1].o, fx)),
                       _mm_add_epi16(_mm_mullo_epi16(q[2].o, gx), _mm_mullo_epi16(q[3].o, fx)), gy, fy);
    return out;
}

// One attribute plane at four pixels: (a0 + dady fy) + dadx fx, in the general path's order.
struct Plane4 {
    __m128 a0, dy, dx;
    void set(const Tri &t, int k)
    {
        a0 = _mm_set1_ps(t.a0[k]);
        dy = _mm_set1_ps(t.dady[k]);
        dx = _mm_set1_ps(t.dadx[k]);
    }
    __m128 at(__m128 fx, __m128 fy) const { return _mm_add_ps(_mm_add_ps(a0, _mm_mul_ps(dy, fy)), _mm_mul_ps(dx, fx)); }
};

// A colour attribute (four planes from index k, a r g b) through s_byte.
inline C4 s_c4Planes(const Plane4 p[4], __m128 fx, __m128 fy)
{
    __m128i a = s_bytes4(p[0].at(fx, fy)), r = s_bytes4(p[1].at(fx, fy));
    __m128i g = s_bytes4(p[2].at(fx, fy)), b = s_bytes4(p[3].at(fx, fy));
    return {_mm_or_si128(b, _mm_slli_epi32(r, 16)), _mm_or_si128(g, _mm_slli_epi32(a, 16))};
}

// fmaxf on four lanes: NaN in either operand gives the other one.
inline __m128 s_fmax4(__m128 r, __m128 x)
{
    __m128 m = _mm_max_ps(x, r);   // r where either is NaN
    __m128 rNaN = _mm_cmpunord_ps(r, r);
    return _mm_or_ps(_mm_andnot_ps(rNaN, m), _mm_and_ps(rNaN, x));
}

// Nearest-texel sampling (s_sample's point filter) of a level whose width is a power of two, for
// four pixels; each axis wraps (with a mask: the size along it is a power of two too) or clamps.
inline __attribute__((always_inline)) C4 s_point4(const Level &L, bool clampU, bool clampV, __m128 u, __m128 v)
{
    const __m128 lim = _mm_set1_ps(1.0e9f), one = _mm_set1_ps(1.0f);
    // s_safe, then floorf: the truncation, less one where it rounded up.
    auto coord = [&](__m128 c, int size) {
        __m128 tc = _mm_mul_ps(c, _mm_set1_ps((float)size));
        tc = _mm_and_ps(tc, _mm_and_ps(_mm_cmpgt_ps(tc, _mm_sub_ps(_mm_setzero_ps(), lim)), _mm_cmplt_ps(tc, lim)));
        __m128 f = _mm_cvtepi32_ps(_mm_cvttps_epi32(tc));
        f = _mm_sub_ps(f, _mm_and_ps(_mm_cmpgt_ps(f, tc), one));
        return _mm_cvttps_epi32(f);
    };
    const __m128i mw = _mm_set1_epi32(L.w - 1), mh = _mm_set1_epi32(L.h - 1);
    __m128i iu = coord(u, L.w), iv = coord(v, L.h);
    __m128i x = clampU ? s_clamp4(iu, mw) : _mm_and_si128(iu, mw);
    __m128i y = clampV ? s_clamp4(iv, mh) : _mm_and_si128(iv, mh);
    alignas(16) int32_t off[4];
    _mm_store_si128((__m128i *)off, _mm_add_epi32(_mm_sll_epi32(y, _mm_cvtsi32_si128(L.rowShift)), x));
    const uint32_t *texels = L.argb;
    __m128i t01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[off[0]]), _mm_cvtsi32_si128((int)texels[off[1]]));
    __m128i t23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[off[2]]), _mm_cvtsi32_si128((int)texels[off[3]]));
    return s_c4(_mm_unpacklo_epi64(t01, t23));
}

// Texels of four pixels for a stage that picks its level and filter by the texture footprint
// (s_fillPixel's rho, then s_sample). Where the four pixels take one level with the bilinear filter
// and that level suits s_bilinearSetup4, the filter runs on four lanes; else each pixel goes
// through s_sample. u, v and w are the pixels' texture coordinates and 1/rhw, as in s_fillPixel.
inline __attribute__((always_inline)) C4 s_sampleFootprint4(const Ctx &ctx, int s, const Tri &t, __m128 u,
                                                           __m128 v, __m128 w, const float *us, const float *vs)
{
    const Stage &st = ctx.stages[s];
    const int set = st.texIndex ? 1 : 0;
    const __m128 dRx = _mm_set1_ps(t.dadx[A_RHW]), dRy = _mm_set1_ps(t.dady[A_RHW]);
    __m128 dudx = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(t.dadx[A_UV + 2 * set]), _mm_mul_ps(u, dRx)), w);
    __m128 dvdx = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(t.dadx[A_UV + 2 * set + 1]), _mm_mul_ps(v, dRx)), w);
    __m128 dudy = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(t.dady[A_UV + 2 * set]), _mm_mul_ps(u, dRy)), w);
    __m128 dvdy = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(t.dady[A_UV + 2 * set + 1]), _mm_mul_ps(v, dRy)), w);
    const __m128 noSign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 tw = _mm_set1_ps((float)st.levels[0].w), th = _mm_set1_ps((float)st.levels[0].h);
    __m128 r = _mm_mul_ps(_mm_and_ps(dudx, noSign), tw);
    r = s_fmax4(r, _mm_mul_ps(_mm_and_ps(dvdx, noSign), th));
    r = s_fmax4(r, _mm_mul_ps(_mm_and_ps(dudy, noSign), tw));
    r = s_fmax4(r, _mm_mul_ps(_mm_and_ps(dvdy, noSign), th));
    alignas(16) float rho[4];
    _mm_store_ps(rho, r);
    // Per pixel: minified or not, and the level s_sample takes, from the exponent of
    // rho * sqrt(2) (frexpf's, for the finite values above 1 that get there).
    const __m128 minify = _mm_cmpgt_ps(r, _mm_set1_ps(1.0f));
    const int minMask = _mm_movemask_ps(minify);
    const int n = (int)st.levels.size();
    const bool mips = st.mip != PL_TFP_NONE && n > 1;
    int level = 0;
    bool same = true;
    if (mips && minMask) {
        __m128i bits = _mm_castps_si128(_mm_mul_ps(r, _mm_set1_ps(1.41421356f)));
        __m128i e = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)), _mm_set1_epi32(127));
        // Infinity (exponent 128): frexpf's exponent is left to the library.
        if (_mm_movemask_ps(_mm_and_ps(minify, _mm_castsi128_ps(_mm_cmpgt_epi32(e, _mm_set1_epi32(127))))))
            same = false;
        // Clamped to the levels there are; pixels not minified take level 0.
        __m128i l = s_clamp4(e, _mm_set1_epi32(n - 1));
        l = _mm_and_si128(l, _mm_castps_si128(minify));
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(l, _mm_shuffle_epi32(l, 0)))) != 15)
            same = false;
        level = _mm_cvtsi128_si32(l);
    }
    // One filter for the four: all minified or none.
    if (minMask != 0 && minMask != 15 && st.min != st.mag)
        same = false;
    const uint32_t filter = minMask ? st.min : st.mag;
    if (same) {
        const Level &L = st.levels[level];
        if (L.pow2w && (ctx.clampV[s] || L.pow2h)) {
            if (filter != PL_TFG_LINEAR)
                return s_point4(L, ctx.clampU[s], ctx.clampV[s], u, v);
            alignas(16) int32_t off[4][4], wts[2][4];
            s_bilinearSetup4(L, ctx.clampU[s], ctx.clampV[s], u, v, off, wts);
            return s_bilinearPairs4(L.argb, off, wts);
        }
    }
    alignas(16) uint32_t texel[4];
    for (int j = 0; j < 4; j++)
        texel[j] = s_sample(st, us[j], vs[j], rho[j]);
    return s_c4(_mm_load_si128((const __m128i *)texel));
}

// The specialised loops' colour work on eight pixels at a time where the processor has AVX2: the
// same operations on 256-bit registers, lane for lane what the four-pixel code computes (no fused
// multiply-add is enabled, so every product and sum rounds as before), the texels fetched with
// gathers. Each 16-bit operation on 256 bits works on its two 128-bit halves alike, so the
// unpacks and packs of the filter keep every pixel in its own lane.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

typedef __m256i I8;
typedef __m256 F8;

// Channels as in C4, pixel i in 32-bit lane i of eight.
struct C8 {
    I8 e, o;
};

inline I8 s_div255w(I8 x)
{
    I8 y = _mm256_add_epi16(x, _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(y, _mm256_set1_epi16((short)0x8081)), 7);
}

inline I8 s_opw(uint32_t op, I8 a, I8 b)
{
    switch (op) {
    case PL_TOP_SELECTARG2: return b;
    case PL_TOP_MODULATE: return s_div255w(_mm256_mullo_epi16(a, b));
    case PL_TOP_ADD: return _mm256_min_epi16(_mm256_add_epi16(a, b), _mm256_set1_epi16(255));
    default: return a;
    }
}

inline C8 s_opC8(uint32_t op, const C8 &a, const C8 &b)
{
    return {s_opw(op, a.e, b.e), s_opw(op, a.o, b.o)};
}

inline I8 s_bytesw(F8 v)
{
    F8 c = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(c, _mm256_set1_ps(0.5f)));
}

inline I8 s_clampw(I8 i, I8 n)
{
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), n);
}

inline C8 s_c8(I8 argb)
{
    const I8 m = _mm256_set1_epi32(0x00FF00FF);
    return {_mm256_and_si256(argb, m), _mm256_and_si256(_mm256_srli_epi32(argb, 8), m)};
}

inline I8 s_argb8(const C8 &c)
{
    return _mm256_or_si256(c.e, _mm256_slli_epi16(c.o, 8));
}

inline I8 s_pairsw(I8 v)
{
    return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
}

inline I8 s_withAlphaw(I8 colour, I8 alpha)
{
    const I8 lanes = _mm256_set1_epi32((int)0xFFFF0000u);
    return _mm256_or_si256(_mm256_andnot_si256(lanes, colour), _mm256_and_si256(lanes, alpha));
}

// s_lerpDown on 16-bit lanes: (top wTop + bottom wBottom + 32768) >> 16 where wTop + wBottom is
// 256 and top and bottom are at most 255 * 256. The weights come interleaved (wTop, wBottom) for
// the low and the high four lanes of each half. Each multiply-add takes top and bottom less 32768,
// as signed 16-bit values, which takes 32768 * 256 off the sum; the constant puts it back with
// the rounding.
inline I8 s_lerpDownw(I8 top, I8 bottom, I8 wLow, I8 wHigh)
{
    const I8 flip = _mm256_set1_epi16((short)0x8000), back = _mm256_set1_epi32(32768 * 256 + 32768);
    top = _mm256_xor_si256(top, flip);
    bottom = _mm256_xor_si256(bottom, flip);
    I8 s0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), wLow), back);
    I8 s1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), wHigh), back);
    return _mm256_packs_epi32(_mm256_srli_epi32(s0, 16), _mm256_srli_epi32(s1, 16));
}

inline I8 s_mixw(I8 a, I8 wa, I8 b, I8 wb)
{
    return s_div255w(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)));
}

inline I8 s_passesw(uint32_t bits, I8 a, I8 b)
{
    I8 lt = _mm256_and_si256(_mm256_cmpgt_epi32(b, a), _mm256_set1_epi32(bits & 1 ? -1 : 0));
    I8 eq = _mm256_and_si256(_mm256_cmpeq_epi32(a, b), _mm256_set1_epi32(bits & 2 ? -1 : 0));
    I8 gt = _mm256_and_si256(_mm256_cmpgt_epi32(a, b), _mm256_set1_epi32(bits & 4 ? -1 : 0));
    return _mm256_or_si256(lt, _mm256_or_si256(eq, gt));
}

inline F8 s_fmaxw(F8 r, F8 x)
{
    F8 m = _mm256_max_ps(x, r);
    F8 rNaN = _mm256_cmp_ps(r, r, _CMP_UNORD_Q);
    return _mm256_or_ps(_mm256_andnot_ps(rNaN, m), _mm256_and_ps(rNaN, x));
}

struct Plane8 {
    F8 a0, dy, dx;
    void set(const Tri &t, int k)
    {
        a0 = _mm256_set1_ps(t.a0[k]);
        dy = _mm256_set1_ps(t.dady[k]);
        dx = _mm256_set1_ps(t.dadx[k]);
    }
    F8 at(F8 fx, F8 fy) const
    {
        return _mm256_add_ps(_mm256_add_ps(a0, _mm256_mul_ps(dy, fy)), _mm256_mul_ps(dx, fx));
    }
};

inline C8 s_c8Planes(const Plane8 p[4], F8 fx, F8 fy)
{
    I8 a = s_bytesw(p[0].at(fx, fy)), r = s_bytesw(p[1].at(fx, fy));
    I8 g = s_bytesw(p[2].at(fx, fy)), b = s_bytesw(p[3].at(fx, fy));
    return {_mm256_or_si256(b, _mm256_slli_epi32(r, 16)), _mm256_or_si256(g, _mm256_slli_epi32(a, 16))};
}

// c * size as s_safe leaves it: 0 where it is not within +-1e9 (NaN included).
inline F8 s_safew(F8 c, int size)
{
    const F8 noSign = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    F8 tc = _mm256_mul_ps(c, _mm256_set1_ps((float)size));
    return _mm256_and_ps(tc, _mm256_cmp_ps(_mm256_and_ps(tc, noSign), _mm256_set1_ps(1.0e9f), _CMP_LT_OQ));
}

// s_safe and floorf of c * size, as ints. Within +-1e9 the rounding down is floorf's exactly.
inline I8 s_floorw(F8 c, int size, bool half)
{
    F8 tc = s_safew(c, size);
    if (half)
        tc = _mm256_sub_ps(tc, _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_floor_ps(tc));
}

// The bilinear filter of eight pixels on one level (s_bilinearSetup4 and s_bilinearPairs4).
inline __attribute__((always_inline)) C8 s_bilinear8(const Level &L, bool clampU, bool clampV, F8 u, F8 v)
{
    auto coord = [&](F8 c, int size, I8 &index, I8 &weight) {
        F8 tc = _mm256_sub_ps(s_safew(c, size), _mm256_set1_ps(0.5f));
        F8 f = _mm256_floor_ps(tc);
        weight = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(tc, f), _mm256_set1_ps(256.0f))),
                                  _mm256_set1_epi32(255));
        index = _mm256_cvttps_epi32(f);
    };
    I8 iu, iv, fx, fy;
    coord(u, L.w, iu, fx);
    coord(v, L.h, iv, fy);
    const I8 mw = _mm256_set1_epi32(L.w - 1), mh = _mm256_set1_epi32(L.h - 1), one32 = _mm256_set1_epi32(1);
    const __m128i sh = _mm_cvtsi32_si128(L.rowShift);
    I8 iu1 = _mm256_add_epi32(iu, one32), iv1 = _mm256_add_epi32(iv, one32);
    I8 x0 = clampU ? s_clampw(iu, mw) : _mm256_and_si256(iu, mw);
    I8 x1 = clampU ? s_clampw(iu1, mw) : _mm256_and_si256(iu1, mw);
    I8 y0 = _mm256_sll_epi32(clampV ? s_clampw(iv, mh) : _mm256_and_si256(iv, mh), sh);
    I8 y1 = _mm256_sll_epi32(clampV ? s_clampw(iv1, mh) : _mm256_and_si256(iv1, mh), sh);
    const int *texels = (const int *)L.argb;
    C8 q[4];
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one32)))) == 0xFF) {
        // Every right texel follows its left one: each pair is one 64-bit load (plain loads,
        // which cost less than gathers here), the lefts and rights then sorted into two
        // registers.
        const I8 order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        auto pairs = [&](I8 at, C8 &left, C8 &right) {
            alignas(32) int32_t ix[8];
            _mm256_store_si256((__m256i *)ix, at);
            const uint32_t *tx = L.argb;
            auto two = [&](int i, int j) {
                return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)(tx + ix[i])),
                                          _mm_loadl_epi64((const __m128i *)(tx + ix[j])));
            };
            I8 a = _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0, 1)), two(2, 3), 1), order);
            I8 b = _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(two(4, 5)), two(6, 7), 1), order);
            left = s_c8(_mm256_permute2x128_si256(a, b, 0x20));
            right = s_c8(_mm256_permute2x128_si256(a, b, 0x31));
        };
        const I8 top = _mm256_add_epi32(y0, x0), bottom = _mm256_add_epi32(y1, x0);
        const I8 top0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(top));
        const I8 bottom0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(bottom));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(_mm256_cmpeq_epi32(top, top0),
                                                                    _mm256_cmpeq_epi32(bottom, bottom0)))) == 0xFF) {
            // All eight pixels within one square of four texels (a texture magnified well past a
            // texel a pixel): each texel fetched once.
            const int t0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(top));
            const int b0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(bottom));
            q[0] = s_c8(_mm256_set1_epi32(texels[t0]));
            q[1] = s_c8(_mm256_set1_epi32(texels[t0 + 1]));
            q[2] = s_c8(_mm256_set1_epi32(texels[b0]));
            q[3] = s_c8(_mm256_set1_epi32(texels[b0 + 1]));
        } else {
            pairs(top, q[0], q[1]);
            pairs(bottom, q[2], q[3]);
        }
    } else {
        q[0] = s_c8(_mm256_i32gather_epi32(texels, _mm256_add_epi32(y0, x0), 4));
        q[1] = s_c8(_mm256_i32gather_epi32(texels, _mm256_add_epi32(y0, x1), 4));
        q[2] = s_c8(_mm256_i32gather_epi32(texels, _mm256_add_epi32(y1, x0), 4));
        q[3] = s_c8(_mm256_i32gather_epi32(texels, _mm256_add_epi32(y1, x1), 4));
    }
    const I8 full = _mm256_set1_epi16(256);
    I8 wx = s_pairsw(fx), gx = _mm256_sub_epi16(full, wx);
    I8 wy = s_pairsw(fy), gy = _mm256_sub_epi16(full, wy);
    const I8 wLow = _mm256_unpacklo_epi16(gy, wy), wHigh = _mm256_unpackhi_epi16(gy, wy);
    C8 out;
    out.e = s_lerpDownw(_mm256_add_epi16(_mm256_mullo_epi16(q[0].e, gx), _mm256_mullo_epi16(q[1].e, wx)),
                        _mm256_add_epi16(_mm256_mullo_epi16(q[2].e, gx), _mm256_mullo_epi16(q[3].e, wx)), wLow, wHigh);
    out.o = s_lerpDownw(_mm256_add_epi16(_mm256_mullo_epi16(q[0].o, gx), _mm256_mullo_epi16(q[1].o, wx)),
                        _mm256_add_epi16(_mm256_mullo_epi16(q[2].o, gx), _mm256_mullo_epi16(q[3].o, wx)), wLow, wHigh);
    return out;
}

// The nearest texel of eight pixels on one level (s_point4).
inline __attribute__((always_inline)) C8 s_point8(const Level &L, bool clampU, bool clampV, F8 u, F8 v)
{
    const I8 mw = _mm256_set1_epi32(L.w - 1), mh = _mm256_set1_epi32(L.h - 1);
    I8 iu = s_floorw(u, L.w, false), iv = s_floorw(v, L.h, false);
    I8 x = clampU ? s_clampw(iu, mw) : _mm256_and_si256(iu, mw);
    I8 y = clampV ? s_clampw(iv, mh) : _mm256_and_si256(iv, mh);
    I8 off = _mm256_add_epi32(_mm256_sll_epi32(y, _mm_cvtsi32_si128(L.rowShift)), x);
    return s_c8(_mm256_i32gather_epi32((const int *)L.argb, off, 4));
}

// What s_footprint8 takes from the triangle and the stage, set once per triangle.
struct Foot8 {
    F8 dRx, dRy, dUx, dVx, dUy, dVy, tw, th;
    void set(const Ctx &ctx, int s, const Tri &t)
    {
        const Stage &st = ctx.stages[s];
        const int set = st.texIndex ? 1 : 0;
        dRx = _mm256_set1_ps(t.dadx[A_RHW]);
        dRy = _mm256_set1_ps(t.dady[A_RHW]);
        dUx = _mm256_set1_ps(t.dadx[A_UV + 2 * set]);
        dVx = _mm256_set1_ps(t.dadx[A_UV + 2 * set + 1]);
        dUy = _mm256_set1_ps(t.dady[A_UV + 2 * set]);
        dVy = _mm256_set1_ps(t.dady[A_UV + 2 * set + 1]);
        tw = _mm256_set1_ps(st.levels.empty() ? 0.0f : (float)st.levels[0].w);
        th = _mm256_set1_ps(st.levels.empty() ? 0.0f : (float)st.levels[0].h);
    }
};

// s_sampleFootprint4 on eight pixels.
inline __attribute__((always_inline)) C8 s_footprint8(const Ctx &ctx, int s, const Foot8 &k, F8 u, F8 v, F8 w,
                                                      const float *us, const float *vs)
{
    const Stage &st = ctx.stages[s];
    F8 dudx = _mm256_mul_ps(_mm256_sub_ps(k.dUx, _mm256_mul_ps(u, k.dRx)), w);
    F8 dvdx = _mm256_mul_ps(_mm256_sub_ps(k.dVx, _mm256_mul_ps(v, k.dRx)), w);
    F8 dudy = _mm256_mul_ps(_mm256_sub_ps(k.dUy, _mm256_mul_ps(u, k.dRy)), w);
    F8 dvdy = _mm256_mul_ps(_mm256_sub_ps(k.dVy, _mm256_mul_ps(v, k.dRy)), w);
    const F8 noSign = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const F8 tw = k.tw, th = k.th;
    F8 r = _mm256_mul_ps(_mm256_and_ps(dudx, noSign), tw);
    r = s_fmaxw(r, _mm256_mul_ps(_mm256_and_ps(dvdx, noSign), th));
    r = s_fmaxw(r, _mm256_mul_ps(_mm256_and_ps(dudy, noSign), tw));
    r = s_fmaxw(r, _mm256_mul_ps(_mm256_and_ps(dvdy, noSign), th));
    const F8 minify = _mm256_cmp_ps(r, _mm256_set1_ps(1.0f), _CMP_GT_OQ);
    const int minMask = _mm256_movemask_ps(minify);
    const int n = (int)st.levels.size();
    const bool mips = st.mip != PL_TFP_NONE && n > 1;
    int level = 0;
    bool same = true;
    if (mips && minMask) {
        I8 bits = _mm256_castps_si256(_mm256_mul_ps(r, _mm256_set1_ps(1.41421356f)));
        I8 e = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)),
                                _mm256_set1_epi32(127));
        if (_mm256_movemask_ps(
                _mm256_and_ps(minify, _mm256_castsi256_ps(_mm256_cmpgt_epi32(e, _mm256_set1_epi32(127))))))
            same = false;
        I8 l = s_clampw(e, _mm256_set1_epi32(n - 1));
        l = _mm256_and_si256(l, _mm256_castps_si256(minify));
        const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(l));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(l, _mm256_set1_epi32(first)))) != 0xFF)
            same = false;
        level = first;
    }
    if (minMask != 0 && minMask != 0xFF && st.min != st.mag)
        same = false;
    const uint32_t filter = minMask ? st.min : st.mag;
    if (same) {
        const Level &L = st.levels[level];
        if (L.pow2w && (ctx.clampV[s] || L.pow2h)) {
            if (filter != PL_TFG_LINEAR)
                return s_point8(L, ctx.clampU[s], ctx.clampV[s], u, v);
            return s_bilinear8(L, ctx.clampU[s], ctx.clampV[s], u, v);
        }
    }
    alignas(32) float rho[8];
    _mm256_store_ps(rho, r);
    alignas(32) uint32_t texel[8];
    for (int j = 0; j < 8; j++)
        texel[j] = s_sample(st, us[j], vs[j], rho[j]);
    return s_c8(_mm256_load_si256((const __m256i *)texel));
}

// What s_triFast works out once per triangle for its colour work.
struct Flats {
    bool diffuseFlat, specLive, specFlat, fogLive, fogFlat, uv0, uv1;
    uint32_t diffuseOne, specOne;   // ARGB where flat
    uint32_t fogOne;                // the fog factor in both 16-bit halves where flat
};

// s_triFast's colour work and writes for the listed pixels, eight at a time. list and zqs hold n
// pixels, padded here to a multiple of eight by repeating the last one.
template <bool Z, int NS, bool FOG, bool BLEND>
void s_groups8(const Ctx &ctx, const Tri &t, int32_t *list, uint32_t *zqs, int n, bool flat, uint32_t zflat,
               int zbytes, const Flats &fl)
{
    for (int j = n; j < ((n + 7) & ~7); j++) {
        list[j] = list[n - 1];
        if (!flat)
            zqs[j] = zqs[n - 1];
    }
    Plane8 pd[4] = {}, ps[4] = {}, pf = {}, pw = {}, puv[4] = {};
    for (int k = 0; k < 4; k++) {
        pd[k].set(t, A_D + k);
        if (fl.specLive)
            ps[k].set(t, A_S + k);
    }
    if (FOG)
        pf.set(t, A_S);
    if (fl.uv0 || fl.uv1) {
        pw.set(t, A_RHW);
        for (int k = 0; k < 4; k++)
            puv[k].set(t, A_UV + k);
    }
    plSurface_t *target = ctx.target;
    uint8_t *cbase = target->pixels.data();
    const size_t cpitch = (size_t)target->pitch;
    uint8_t *zbase = Z ? ctx.z->pixels.data() : nullptr;
    const size_t zpitch = Z ? (size_t)ctx.z->pitch : 0;
    const bool x8 = target->formatId == PL_FMT_X8R8G8B8;
    const F8 one = _mm256_set1_ps(1.0f), x0 = _mm256_set1_ps(t.x0), y0f = _mm256_set1_ps(t.y0);
    const I8 c255 = _mm256_set1_epi16(255), lowHalf = _mm256_set1_epi32(0xFFFF);
    const C8 fogc = s_c8(_mm256_set1_epi32(ctx.fogC.c[1] << 16 | ctx.fogC.c[2] << 8 | ctx.fogC.c[3]));
    const uint32_t alphaBits = s_compareBits(ctx.alphaFunc);
    const I8 alphaRef = _mm256_set1_epi32((int)ctx.alphaRef);
    const C8 diffuseOne = s_c8(_mm256_set1_epi32((int)fl.diffuseOne));
    const C8 specOne = s_c8(_mm256_set1_epi32((int)fl.specOne));
    const I8 fogOne = _mm256_set1_epi32((int)fl.fogOne);
    Foot8 foot[NS > 0 ? NS : 1] = {};
    for (int s = 0; s < NS; s++)
        if (ctx.stages[s].needsRho)
            foot[s].set(ctx, s, t);
    C8 vals[5];
    vals[3] = s_c8(_mm256_set1_epi32((int)ctx.tfactor));
    vals[4] = C8{_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int g = 0; g < n; g += 8) {
        const I8 pos = _mm256_loadu_si256((const __m256i *)(list + g));
        const F8 fx = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_and_si256(pos, lowHalf)), x0);
        const F8 fy = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(pos, 16)), y0f);
        C8 current = fl.diffuseFlat ? diffuseOne : s_c8Planes(pd, fx, fy);
        C8 specular = vals[4];
        if (fl.specLive)
            specular = vals[4] = fl.specFlat ? specOne : s_c8Planes(ps, fx, fy);
        if (NS > 0) {
            alignas(32) float uv[4][8];
            F8 c[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
            F8 w = one;
            if (fl.uv0 || fl.uv1) {
                if (!t.affine) {
                    F8 rhw = pw.at(fx, fy), positive = _mm256_cmp_ps(rhw, _mm256_setzero_ps(), _CMP_GT_OQ);
                    w = _mm256_or_ps(_mm256_and_ps(positive, _mm256_div_ps(one, rhw)), _mm256_andnot_ps(positive, one));
                }
                for (int k = fl.uv0 ? 0 : 2; k < (fl.uv1 ? 4 : 2); k++) {
                    c[k] = _mm256_mul_ps(puv[k].at(fx, fy), w);
                    _mm256_store_ps(uv[k], c[k]);
                }
            }
            vals[0] = current;
            // Every stage's texels first: they depend on the coordinates only, so the fetches of
            // the second stage need not wait for the first stage's arithmetic.
            C8 texs[NS > 0 ? NS : 1];
#pragma GCC unroll 2
            for (int s = 0; s < NS; s++) {
                const Stage &st = ctx.stages[s];
                C8 &tex = texs[s];
                tex = C8{c255, c255};
                if (st.usesTexture) {
                    int set = st.texIndex ? 1 : 0;
                    if (st.needsRho) {
                        tex = s_footprint8(ctx, s, foot[s], c[2 * set], c[2 * set + 1], w, uv[2 * set], uv[2 * set + 1]);
                    } else if (ctx.fastBilinear[s]) {
                        tex = s_bilinear8(st.levels[0], ctx.clampU[s], ctx.clampV[s], c[2 * set], c[2 * set + 1]);
                    } else if (ctx.fastPoint[s]) {
                        tex = s_point8(st.levels[0], ctx.clampU[s], ctx.clampV[s], c[2 * set], c[2 * set + 1]);
                    } else {
                        alignas(32) uint32_t texel[8];
                        for (int j = 0; j < 8; j++)
                            texel[j] = s_sample(st, uv[2 * set][j], uv[2 * set + 1][j], 0.0f);
                        tex = s_c8(_mm256_load_si256((const __m256i *)texel));
                    }
                }
            }
#pragma GCC unroll 2
            for (int s = 0; s < NS; s++) {
                const Stage &st = ctx.stages[s];
                const uint8_t *arg = ctx.argIndex[s];
                const C8 &tex = texs[s];
                if (ctx.texTimesCurrent[s]) {
                    C8 color = s_opC8(PL_TOP_MODULATE, tex, current);
                    current = C8{color.e, ctx.texTimesCurrent[s] == 1 ? color.o : s_withAlphaw(color.o, current.o)};
                    continue;
                }
                vals[1] = current;
                vals[2] = tex;
                C8 color = s_opC8(st.colorOp, vals[arg[0]], vals[arg[1]]);
                I8 alpha = st.alphaOp != PL_TOP_DISABLE ? s_opw(st.alphaOp, vals[arg[2]].o, vals[arg[3]].o) : current.o;
                current = C8{color.e, s_withAlphaw(color.o, alpha)};
            }
        }
        if (fl.specLive && ctx.specular) {
            current.e = _mm256_min_epi16(_mm256_add_epi16(current.e, specular.e), c255);
            current.o = s_withAlphaw(_mm256_min_epi16(_mm256_add_epi16(current.o, specular.o), c255), current.o);
        }
        if (fl.fogLive) {
            I8 f = fl.fogFlat ? fogOne : s_pairsw(s_bytesw(pf.at(fx, fy))), nf = _mm256_sub_epi16(c255, f);
            current.e = s_mixw(current.e, f, fogc.e, nf);
            current.o = s_withAlphaw(s_mixw(current.o, f, fogc.o, nf), current.o);
        }
        const I8 alpha32 = _mm256_srli_epi32(current.o, 16);
        const int count = n - g < 8 ? n - g : 8;
        int keep = (1 << count) - 1;
        if (ctx.alphaTest) {
            keep &= _mm256_movemask_ps(_mm256_castsi256_ps(s_passesw(alphaBits, alpha32, alphaRef)));
            if (!keep)
                continue;
        }
        const int32_t *pxs = list + g;
        const bool run8 = count == 8 && pxs[7] == pxs[0] + 7;
        uint8_t *first = cbase + (size_t)(pxs[0] >> 16) * cpitch + (size_t)(pxs[0] & 0xFFFF) * 4;
        if (BLEND) {
            I8 dst;
            if (run8) {
                dst = _mm256_loadu_si256((const __m256i *)first);
            } else {
                alignas(32) uint32_t d[8];
                for (int j = 0; j < 8; j++)
                    memcpy(&d[j], cbase + (size_t)(pxs[j] >> 16) * cpitch + (size_t)(pxs[j] & 0xFFFF) * 4, 4);
                dst = _mm256_load_si256((const __m256i *)d);
            }
            if (x8)
                dst = _mm256_or_si256(dst, _mm256_set1_epi32((int)0xFF000000u));
            C8 dc = s_c8(dst);
            I8 sa = s_pairsw(alpha32), na = _mm256_sub_epi16(c255, sa);
            current = C8{s_mixw(current.e, sa, dc.e, na), s_mixw(current.o, sa, dc.o, na)};
        }
        I8 argb = s_argb8(current);
        if (x8)
            argb = _mm256_and_si256(argb, _mm256_set1_epi32(0xFFFFFF));
        if (run8 && keep == 0xFF) {
            _mm256_storeu_si256((__m256i *)first, argb);
            if (Z && ctx.zWrite) {
                uint8_t *zp = zbase + (size_t)(pxs[0] >> 16) * zpitch + (size_t)(pxs[0] & 0xFFFF) * zbytes;
                I8 zq = flat ? _mm256_set1_epi32((int)zflat) : _mm256_loadu_si256((const __m256i *)(zqs + g));
                if (zbytes == 4 && ctx.zMask == 0xFFFFFFFFu) {
                    _mm256_storeu_si256((__m256i *)zp, zq);
                } else if (zbytes == 4) {
                    const I8 keepBits = _mm256_set1_epi32((int)~ctx.zMask);
                    I8 old = _mm256_loadu_si256((const __m256i *)zp);
                    _mm256_storeu_si256((__m256i *)zp, _mm256_or_si256(_mm256_and_si256(old, keepBits), zq));
                } else {
                    alignas(32) uint32_t zv[8];
                    _mm256_store_si256((__m256i *)zv, zq);
                    for (int j = 0; j < 8; j++)
                        s_store(zp + 2 * j, 2, (s_load(zp + 2 * j, 2) & ~ctx.zMask) | zv[j]);
                }
            }
            continue;
        }
        // The group in pieces of pixels side by side in a row (it may end one row and start the
        // next): each piece is one masked store, its lanes moved to the front.
        const int joined = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(
            _mm256_permutevar8x32_epi32(pos, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)),
            _mm256_add_epi32(pos, _mm256_set1_epi32(1)))));
        const bool zPieces = Z && ctx.zWrite && zbytes == 4;
        const I8 zq = Z && ctx.zWrite ? (flat ? _mm256_set1_epi32((int)zflat) : _mm256_loadu_si256((const __m256i *)(zqs + g)))
                                      : _mm256_setzero_si256();
        for (int j0 = 0; j0 < count;) {
            int j1 = j0 + 1;
            while (j1 < count && (joined >> (j1 - 1) & 1))
                j1++;
            const int m = (keep & ((1 << j1) - 1)) >> j0;
            if (m) {
                const I8 laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
                const I8 lanes = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(m), laneBits), laneBits);
                const I8 from = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(j0));
                const size_t row = (size_t)(pxs[j0] >> 16), col = (size_t)(pxs[j0] & 0xFFFF);
                _mm256_maskstore_epi32((int *)(cbase + row * cpitch + col * 4), lanes,
                                       _mm256_permutevar8x32_epi32(argb, from));
                if (zPieces) {
                    int *zp = (int *)(zbase + row * zpitch + col * 4);
                    I8 z = _mm256_permutevar8x32_epi32(zq, from);
                    if (ctx.zMask != 0xFFFFFFFFu)
                        z = _mm256_or_si256(_mm256_and_si256(_mm256_maskload_epi32(zp, lanes),
                                                             _mm256_set1_epi32((int)~ctx.zMask)),
                                            z);
                    _mm256_maskstore_epi32(zp, lanes, z);
                }
            }
            j0 = j1;
        }
        if (Z && ctx.zWrite && !zPieces) {
            alignas(32) uint32_t zv[8];
            _mm256_store_si256((__m256i *)zv, zq);
            for (int j = 0; j < count; j++) {
                if (!(keep >> j & 1))
                    continue;
                uint8_t *zp = zbase + (size_t)(pxs[j] >> 16) * zpitch + (size_t)(pxs[j] & 0xFFFF) * zbytes;
                s_store(zp, zbytes, (s_load(zp, zbytes) & ~ctx.zMask) | zv[j]);
            }
        }
    }
}

// The depth test of s_triFast on eight pixels of a row at a time, from px while eight fit up to
// xb: the passing pixels go on the list, with their new depths where the triangle is not flat.
// Gives the first pixel it left untested.
int s_depthRow8(const Ctx &ctx, const Tri &t, const uint8_t *zrow, int px, int xb, float rz, bool flat,
                uint32_t zflat, int zbytes, int32_t rowPos, int32_t *list, uint32_t *zqs, int &n)
{
    const uint32_t bits = s_compareBits(ctx.zFunc);
    const bool z32 = ctx.zMask > 0xFFFFFFu, always = bits == 7;
    const I8 bias = _mm256_set1_epi32(z32 ? (int)0x80000000u : 0), maskv = _mm256_set1_epi32((int)ctx.zMask);
    const I8 steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const I8 allowLt = _mm256_set1_epi32(bits & 1 ? -1 : 0), allowEq = _mm256_set1_epi32(bits & 2 ? -1 : 0),
             allowGt = _mm256_set1_epi32(bits & 4 ? -1 : 0);
    const F8 x0 = _mm256_set1_ps(t.x0), rzv = _mm256_set1_ps(rz), dzv = _mm256_set1_ps(t.dadx[A_Z]);
    const __m256d scalev = _mm256_set1_pd(ctx.zScale), half = _mm256_set1_pd(0.5), two31 = _mm256_set1_pd(2147483648.0);
    // (uint32_t)x of four doubles in 0..2^32, as s_depthsU32.
    auto depths = [&](__m256d x) {
        if (!z32)
            return _mm256_cvttpd_epi32(x);
        __m256d big = _mm256_cmp_pd(x, two31, _CMP_GE_OQ);
        __m128i v = _mm256_cvttpd_epi32(_mm256_sub_pd(x, _mm256_and_pd(big, two31)));
        return _mm_or_si128(v, _mm256_cvttpd_epi32(_mm256_and_pd(big, _mm256_set1_pd(-2147483648.0))));
    };
    for (; px + 7 <= xb; px += 8) {
        I8 zq = _mm256_set1_epi32((int)zflat);
        if (!flat) {
            F8 fx = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(px), steps)), x0);
            F8 depth = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(rzv, _mm256_mul_ps(dzv, fx)), _mm256_setzero_ps()),
                                     _mm256_set1_ps(1.0f));
            __m256d dlo = _mm256_cvtps_pd(_mm256_castps256_ps128(depth)), dhi = _mm256_cvtps_pd(_mm256_extractf128_ps(depth, 1));
            __m128i lo = depths(_mm256_add_pd(_mm256_mul_pd(dlo, scalev), half));
            __m128i hi = depths(_mm256_add_pd(_mm256_mul_pd(dhi, scalev), half));
            zq = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        }
        int passed = 0xFF;
        if (!always) {
            const uint8_t *zp = zrow + (size_t)px * zbytes;
            I8 word = zbytes == 4 ? _mm256_loadu_si256((const __m256i *)zp)
                                  : _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)zp));
            I8 old = _mm256_xor_si256(_mm256_and_si256(word, maskv), bias);
            I8 zb = _mm256_xor_si256(zq, bias);
            I8 pass = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(old, zb), allowLt),
                                      _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi32(zb, old), allowEq),
                                                      _mm256_and_si256(_mm256_cmpgt_epi32(zb, old), allowGt)));
            passed = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        }
        if (!passed)
            continue;
        // The passing lanes' positions (and depths) packed to the front, four lanes at a time.
        for (int h = 0; h < 2; h++) {
            const int m = passed >> (4 * h) & 15;
            const __m128i lanes = _mm_load_si128((const __m128i *)s_packLanes[m]);
            _mm_storeu_si128((__m128i *)(list + n), _mm_add_epi32(_mm_set1_epi32(rowPos + px + 4 * h), lanes));
            if (!flat) {
                __m128 half4 = _mm_castsi128_ps(h ? _mm256_extracti128_si256(zq, 1) : _mm256_castsi256_si128(zq));
                _mm_storeu_si128((__m128i *)(zqs + n), _mm_castps_si128(_mm_permutevar_ps(half4, lanes)));
            }
            n += s_laneCount[m];
        }
    }
    return px;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The triangle loop for a 32-bit target, specialised by depth test, stage count, fog, source-alpha
// blending and the specular colour. The depth test runs first over every row of the triangle in
// the tile, leaving the list of pixels that pass; those go on in groups of four, across rows,
// through the attributes the state reads and the colour arithmetic of the general path, in SSE2.
// It gives what the general path gives, bit for bit; s_pickSpan says which states it takes.
template <bool Z, int NS, bool FOG, bool BLEND, bool SPEC>
void s_triFast(const Ctx &ctx, const Tri &t, int y0, const Run *runs, int rows)
{
    alignas(16) int32_t list[TILE * TILE + 4];
    uint32_t zqs[TILE * TILE + 4];   // new depth of each listed pixel where the triangle is not flat
    int n = 0;
    const bool flat = t.dadx[A_Z] == 0.0f && t.dady[A_Z] == 0.0f;
    uint32_t zflat = 0;
    int zbytes = 0;
    // Attribute planes, colours in the order a, r, g, b. A specular colour that is black all over
    // the triangle adds nothing: unless a stage reads it, its planes are left out.
    bool specLive = SPEC && ctx.specArg;
    if (SPEC && !specLive)
        for (int k = 1; k < 4; k++)
            specLive |= t.a0[A_S + k] != 0.0f || t.dadx[A_S + k] != 0.0f || t.dady[A_S + k] != 0.0f;
    Plane4 pd[4] = {}, ps[4] = {}, pf = {}, pw = {}, puv[4] = {};
    for (int k = 0; k < 4; k++) {
        pd[k].set(t, A_D + k);
        if (specLive)
            ps[k].set(t, A_S + k);
    }
    if (FOG)
        pf.set(t, A_S);
    const bool uv0 = NS > 0 && ctx.needUv[0], uv1 = NS > 0 && ctx.needUv[1];
    if (uv0 || uv1) {
        pw.set(t, A_RHW);
        for (int k = 0; k < 4; k++)
            puv[k].set(t, A_UV + k);
    }
    // A plane that does not change along x or y has one value at every pixel: a0 + 0 fy + 0 fx is
    // a0 (or the other zero, which converts alike) for the finite offsets of the pixels. Its
    // value at the triangle's origin stands for all of them.
    auto flatPlanes = [&](int k, int count) {
        for (int i = k; i < k + count; i++)
            if (t.dadx[i] != 0.0f || t.dady[i] != 0.0f)
                return false;
        return true;
    };
    const __m128 zero = _mm_setzero_ps();
    const bool diffuseFlat = flatPlanes(A_D, 4), specFlat = specLive && flatPlanes(A_S, 4);
    const C4 diffuseOne = s_c4Planes(pd, zero, zero), specOne = specLive ? s_c4Planes(ps, zero, zero) : C4{};
    const bool fogFlat = FOG && flatPlanes(A_S, 1);
    const __m128i fogOne = FOG ? s_pairs(s_bytes4(pf.at(zero, zero))) : _mm_setzero_si128();
    // A fog factor of 255 everywhere keeps the colour as it is (255 c / 255 rounds to c).
    const bool fogLive = FOG && !(fogFlat && _mm_cvtsi128_si32(fogOne) == (255 << 16 | 255));
    plSurface_t *target = ctx.target;
    uint8_t *cbase = target->pixels.data();
    const size_t cpitch = (size_t)target->pitch;
    uint8_t *zbase = Z ? ctx.z->pixels.data() : nullptr;
    const size_t zpitch = Z ? (size_t)ctx.z->pitch : 0;
    const bool x8 = target->formatId == PL_FMT_X8R8G8B8;
    const __m128 one = _mm_set1_ps(1.0f), x0 = _mm_set1_ps(t.x0), y0f = _mm_set1_ps(t.y0);
    const __m128i c255 = _mm_set1_epi16(255), lowHalf = _mm_set1_epi32(0xFFFF);
    const C4 fogc = s_c4(_mm_set1_epi32(ctx.fogC.c[1] << 16 | ctx.fogC.c[2] << 8 | ctx.fogC.c[3]));
    const uint32_t alphaBits = s_compareBits(ctx.alphaFunc);
    const __m128i alphaRef = _mm_set1_epi32((int)ctx.alphaRef);
    // Stage arguments: 0 diffuse, 1 current, 2 texture, 3 texture factor, 4 specular (zero where
    // the state reads none).
    C4 vals[5];
    vals[3] = s_c4(_mm_set1_epi32((int)ctx.tfactor));
    vals[4] = C4{_mm_setzero_si128(), _mm_setzero_si128()};
    // The colour of four pixels before the alpha test: the stages, the specular colour, the fog.
    auto shade = [&](__m128 fx, __m128 fy) __attribute__((always_inline)) {
        C4 current = diffuseFlat ? diffuseOne : s_c4Planes(pd, fx, fy);
        C4 specular = vals[4];
        if (specLive)
            specular = vals[4] = specFlat ? specOne : s_c4Planes(ps, fx, fy);
        if (NS > 0) {
            alignas(16) float uv[4][4];
            alignas(16) int32_t off[4][4], wts[2][4];
            __m128 c[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
            __m128 w = one;
            if (uv0 || uv1) {
                if (!t.affine) {
                    __m128 rhw = pw.at(fx, fy), positive = _mm_cmpgt_ps(rhw, _mm_setzero_ps());
                    w = _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(one, rhw)), _mm_andnot_ps(positive, one));
                }
                for (int k = uv0 ? 0 : 2; k < (uv1 ? 4 : 2); k++) {
                    c[k] = _mm_mul_ps(puv[k].at(fx, fy), w);
                    _mm_store_ps(uv[k], c[k]);
                }
            }
            vals[0] = current;
            for (int s = 0; s < NS; s++) {
                const Stage &st = ctx.stages[s];
                const uint8_t *arg = ctx.argIndex[s];
                C4 tex = {c255, c255};
                if (st.usesTexture) {
                    int set = st.texIndex ? 1 : 0;
                    if (st.needsRho) {
                        tex = s_sampleFootprint4(ctx, s, t, c[2 * set], c[2 * set + 1], w, uv[2 * set],
                                                 uv[2 * set + 1]);
                    } else if (ctx.fastBilinear[s]) {
                        s_bilinearSetup4(st.levels[0], ctx.clampU[s], ctx.clampV[s], c[2 * set], c[2 * set + 1], off,
                                         wts);
                        tex = s_bilinearPairs4(st.levels[0].argb, off, wts);
                    } else if (ctx.fastPoint[s]) {
                        tex = s_point4(st.levels[0], ctx.clampU[s], ctx.clampV[s], c[2 * set], c[2 * set + 1]);
                    } else {
                        alignas(16) uint32_t texel[4];
                        for (int j = 0; j < 4; j++)
                            texel[j] = s_sample(st, uv[2 * set][j], uv[2 * set + 1][j], 0.0f);
                        tex = s_c4(_mm_load_si128((const __m128i *)texel));
                    }
                }
                if (ctx.texTimesCurrent[s]) {
                    C4 color = s_opC4(PL_TOP_MODULATE, tex, current);
                    current = C4{color.e, ctx.texTimesCurrent[s] == 1 ? color.o : s_withAlpha(color.o, current.o)};
                    continue;
                }
                vals[1] = current;
                vals[2] = tex;
                C4 color = s_opC4(st.colorOp, vals[arg[0]], vals[arg[1]]);
                __m128i alpha =
                    st.alphaOp != PL_TOP_DISABLE ? s_opv(st.alphaOp, vals[arg[2]].o, vals[arg[3]].o) : current.o;
                current = C4{color.e, s_withAlpha(color.o, alpha)};
            }
        }
        if (specLive && ctx.specular) {
            current.e = _mm_min_epi16(_mm_add_epi16(current.e, specular.e), c255);
            current.o = s_withAlpha(_mm_min_epi16(_mm_add_epi16(current.o, specular.o), c255), current.o);
        }
        if (fogLive) {
            __m128i f = fogFlat ? fogOne : s_pairs(s_bytes4(pf.at(fx, fy))), nf = _mm_sub_epi16(c255, f);
            current.e = s_mix(current.e, f, fogc.e, nf);
            current.o = s_withAlpha(s_mix(current.o, f, fogc.o, nf), current.o);
        }
        return current;
    };

    // One colour over the whole triangle (no texture, flat colours and fog) that replaces what is
    // there, with a depth test that always passes and one depth or none to write: the rows are
    // filled.
    bool untextured = true;
    for (int s = 0; s < NS; s++)
        untextured &= !ctx.stages[s].usesTexture;
    if (!BLEND && untextured && diffuseFlat && (!specLive || specFlat) && (!fogLive || fogFlat) &&
        (!Z || (s_compareBits(ctx.zFunc) == 7 && (flat || !ctx.zWrite)))) {
        const C4 colour = shade(zero, zero);
        if (ctx.alphaTest &&
            !(_mm_movemask_ps(_mm_castsi128_ps(s_passes4(alphaBits, _mm_srli_epi32(colour.o, 16), alphaRef))) & 1))
            return;
        __m128i argb = s_argb4(colour);
        if (x8)
            argb = _mm_and_si128(argb, _mm_set1_epi32(0xFFFFFF));
        const uint32_t word = (uint32_t)_mm_cvtsi128_si32(argb);
        const int zb = Z ? (int)ctx.z->bytesPerPixel : 0;
        const __m128i zword = _mm_set1_epi32((int)(Z ? s_quantize(ctx, t.a0[A_Z]) : 0));
        const bool zWhole = zb == 4 && ctx.zMask == 0xFFFFFFFFu;
        for (int i = 0; i < rows; i++) {
            const int py = y0 + i, xa = runs[i].xa, xb = runs[i].xb;
            if (xa > xb)
                continue;
            uint8_t *crow = cbase + (size_t)py * cpitch;
            int px = xa;
            for (; px + 3 <= xb; px += 4)
                _mm_storeu_si128((__m128i *)(crow + (size_t)px * 4), argb);
            for (; px <= xb; px++)
                memcpy(crow + (size_t)px * 4, &word, 4);
            if (!Z || !ctx.zWrite)
                continue;
            uint8_t *zrow = zbase + (size_t)py * zpitch;
            px = xa;
            if (zWhole)
                for (; px + 3 <= xb; px += 4)
                    _mm_storeu_si128((__m128i *)(zrow + (size_t)px * 4), zword);
            const uint32_t zq = (uint32_t)_mm_cvtsi128_si32(zword);
            for (; px <= xb; px++)
                s_store(zrow + (size_t)px * zb, zb, (s_load(zrow + (size_t)px * zb, zb) & ~ctx.zMask) | zq);
        }
        return;
    }
    if (Z) {
        zbytes = (int)ctx.z->bytesPerPixel;
        if (flat)
            zflat = s_quantize(ctx, t.a0[A_Z]);
        const uint32_t bits = s_compareBits(ctx.zFunc), mask = ctx.zMask;
        const double scale = ctx.zScale;
        // Depths compare as unsigned 32-bit values: with the top bit flipped on both sides, a signed
        // comparison orders them alike. Depths of 32 bits convert in two halves (s_depthsU32).
        const bool z32 = ctx.zMask > 0xFFFFFFu;
        const __m128i bias = _mm_set1_epi32(z32 ? (int)0x80000000u : 0);
        const bool always = bits == 7;
        const __m128i maskv = _mm_set1_epi32((int)mask), steps = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i allowLt = _mm_set1_epi32(bits & 1 ? -1 : 0), allowEq = _mm_set1_epi32(bits & 2 ? -1 : 0),
                      allowGt = _mm_set1_epi32(bits & 4 ? -1 : 0);
        const __m128i zflatv = _mm_set1_epi32((int)zflat);
        const __m128 x0 = _mm_set1_ps(t.x0);
        const __m128d scalev = _mm_set1_pd(scale), half = _mm_set1_pd(0.5);
        for (int i = 0; i < rows; i++) {
            const int py = y0 + i, xb = runs[i].xb;
            int px = runs[i].xa;
            if (px > xb)
                continue;
            const uint8_t *zrow = ctx.z->pixels.data() + (size_t)py * ctx.z->pitch;
            const float fy = (float)py - t.y0;
            const float rz = t.a0[A_Z] + t.dady[A_Z] * fy, dz = t.dadx[A_Z];
            const int32_t rowPos = s_packPos(0, py);
            {
                const __m128 rzv = _mm_set1_ps(rz), dzv = _mm_set1_ps(dz);
                alignas(16) uint32_t q[4];
                if (s_wide)
                    px = s_depthRow8(ctx, t, zrow, px, xb, rz, flat, zflat, zbytes, rowPos, list, zqs, n);
                for (; px + 3 <= xb; px += 4) {
                    __m128i zq = zflatv;
                    if (!flat) {
                        __m128 fx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(px), steps)), x0);
                        // max and min take their second operand for NaN: NaN lands on the near plane.
                        __m128 depth = _mm_min_ps(_mm_max_ps(_mm_add_ps(rzv, _mm_mul_ps(dzv, fx)), _mm_setzero_ps()),
                                                  _mm_set1_ps(1.0f));
                        __m128d dlo = _mm_cvtps_pd(depth), dhi = _mm_cvtps_pd(_mm_movehl_ps(depth, depth));
                        __m128d xlo = _mm_add_pd(_mm_mul_pd(dlo, scalev), half);
                        __m128d xhi = _mm_add_pd(_mm_mul_pd(dhi, scalev), half);
                        __m128i lo = z32 ? s_depthsU32(xlo) : _mm_cvttpd_epi32(xlo);
                        __m128i hi = z32 ? s_depthsU32(xhi) : _mm_cvttpd_epi32(xhi);
                        zq = _mm_unpacklo_epi64(lo, hi);
                        _mm_store_si128((__m128i *)q, zq);
                    }
                    int passed = 15;
                    if (!always) {
                        const uint8_t *zp = zrow + (size_t)px * zbytes;
                        __m128i word = zbytes == 4 ? _mm_loadu_si128((const __m128i *)zp)
                                                   : _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i *)zp),
                                                                        _mm_setzero_si128());
                        __m128i old = _mm_xor_si128(_mm_and_si128(word, maskv), bias);
                        __m128i zb = _mm_xor_si128(zq, bias);
                        __m128i pass = _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(zb, old), allowLt),
                                                    _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi32(zb, old), allowEq),
                                                                 _mm_and_si128(_mm_cmpgt_epi32(zb, old), allowGt)));
                        passed = _mm_movemask_ps(_mm_castsi128_ps(pass));
                    }
                    if (!passed)
                        continue;
                    if (flat) {
                        // The passing lanes' positions packed to the front in one store.
                        _mm_storeu_si128((__m128i *)(list + n),
                                         _mm_add_epi32(_mm_set1_epi32(rowPos + px),
                                                       _mm_load_si128((const __m128i *)s_packLanes[passed])));
                        n += s_laneCount[passed];
                        continue;
                    }
                    for (int j = 0; j < 4; j++) {
                        list[n] = rowPos + px + j;
                        if (!flat)
                            zqs[n] = q[j];
                        n += (passed >> j) & 1;
                    }
                }
            }
            for (; px <= xb; px++) {
                uint32_t zq = zflat;
                if (!flat) {
                    float depth = rz + dz * ((float)px - t.x0);
                    double d = depth > 0.0f ? (depth < 1.0f ? (double)depth : 1.0) : 0.0;
                    zq = (uint32_t)(d * scale + 0.5);
                }
                uint32_t word = s_load(zrow + (size_t)px * zbytes, zbytes);
                list[n] = rowPos + px;
                zqs[n] = zq;
                n += (int)s_passes(bits, zq, word & mask);
            }
        }
    } else {
        for (int i = 0; i < rows; i++)
            for (int px = runs[i].xa; px <= runs[i].xb; px++)
                list[n++] = s_packPos(px, y0 + i);
    }
    if (n == 0)
        return;
    if (s_wide) {
        Flats fl;
        fl.diffuseFlat = diffuseFlat;
        fl.specLive = specLive;
        fl.specFlat = specFlat;
        fl.fogLive = fogLive;
        fl.fogFlat = fogFlat;
        fl.uv0 = uv0;
        fl.uv1 = uv1;
        fl.diffuseOne = (uint32_t)_mm_cvtsi128_si32(s_argb4(diffuseOne));
        fl.specOne = (uint32_t)_mm_cvtsi128_si32(s_argb4(specOne));
        fl.fogOne = (uint32_t)_mm_cvtsi128_si32(fogOne);
        s_groups8<Z, NS, FOG, BLEND>(ctx, t, list, zqs, n, flat, zflat, zbytes, fl);
        return;
    }

    // The last group of four repeats the last pixel; only real pixels are written.
    for (int j = n; j < ((n + 3) & ~3); j++) {
        list[j] = list[n - 1];
        if (!flat)
            zqs[j] = zqs[n - 1];
    }
    for (int g = 0; g < n; g += 4) {
        const __m128i pos = _mm_load_si128((const __m128i *)(list + g));
        const __m128 fx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_and_si128(pos, lowHalf)), x0);
        const __m128 fy = _mm_sub_ps(_mm_cvtepi32_ps(_mm_srli_epi32(pos, 16)), y0f);
        C4 current = shade(fx, fy);
        const __m128i alpha32 = _mm_srli_epi32(current.o, 16);
        const int count = n - g < 4 ? n - g : 4;
        int keep = (1 << count) - 1;
        if (ctx.alphaTest) {
            keep &= _mm_movemask_ps(_mm_castsi128_ps(s_passes4(alphaBits, alpha32, alphaRef)));
            if (!keep)
                continue;
        }
        const int32_t *pxs = list + g;
        uint8_t *cp[4];
        for (int j = 0; j < 4; j++)
            cp[j] = cbase + (size_t)(pxs[j] >> 16) * cpitch + (size_t)(pxs[j] & 0xFFFF) * 4;
        // Four pixels side by side in one row (positions packed as y << 16 | x): one load and one
        // store each way.
        const bool run4 = count == 4 && pxs[3] == pxs[0] + 3;
        if (BLEND && run4) {
            __m128i dst = _mm_loadu_si128((const __m128i *)cp[0]);
            if (x8)
                dst = _mm_or_si128(dst, _mm_set1_epi32((int)0xFF000000u));
            C4 dc = s_c4(dst);
            __m128i sa = s_pairs(alpha32), na = _mm_sub_epi16(c255, sa);
            current = C4{s_mix(current.e, sa, dc.e, na), s_mix(current.o, sa, dc.o, na)};
        } else if (BLEND) {
            __m128i d01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)s_load(cp[0], 4)), _mm_cvtsi32_si128((int)s_load(cp[1], 4)));
            __m128i d23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)s_load(cp[2], 4)), _mm_cvtsi32_si128((int)s_load(cp[3], 4)));
            __m128i dst = _mm_unpacklo_epi64(d01, d23);
            if (x8)
                dst = _mm_or_si128(dst, _mm_set1_epi32((int)0xFF000000u));
            C4 dc = s_c4(dst);
            __m128i sa = s_pairs(alpha32), na = _mm_sub_epi16(c255, sa);
            current = C4{s_mix(current.e, sa, dc.e, na), s_mix(current.o, sa, dc.o, na)};
        }
        __m128i argb = s_argb4(current);
        if (x8)
            argb = _mm_and_si128(argb, _mm_set1_epi32(0xFFFFFF));
        if (run4 && keep == 15) {
            _mm_storeu_si128((__m128i *)cp[0], argb);
            if (Z && ctx.zWrite) {
                uint8_t *zp = zbase + (size_t)(pxs[0] >> 16) * zpitch + (size_t)(pxs[0] & 0xFFFF) * zbytes;
                __m128i zq = flat ? _mm_set1_epi32((int)zflat) : _mm_loadu_si128((const __m128i *)(zqs + g));
                if (zbytes == 4 && ctx.zMask == 0xFFFFFFFFu) {
                    // The depth is the whole word: nothing of the old one stays, so it is not read.
                    _mm_storeu_si128((__m128i *)zp, zq);
                } else if (zbytes == 4) {
                    const __m128i keepBits = _mm_set1_epi32((int)~ctx.zMask);
                    __m128i old = _mm_loadu_si128((const __m128i *)zp);
                    _mm_storeu_si128((__m128i *)zp, _mm_or_si128(_mm_and_si128(old, keepBits), zq));
                } else {
                    // 16-bit depths: the values fit 16 bits, and the mask is the whole word.
                    alignas(16) uint32_t zv[4];
                    _mm_store_si128((__m128i *)zv, zq);
                    for (int j = 0; j < 4; j++)
                        s_store(zp + 2 * j, 2, (s_load(zp + 2 * j, 2) & ~ctx.zMask) | zv[j]);
                }
            }
            continue;
        }
        alignas(16) uint32_t out[4];
        _mm_store_si128((__m128i *)out, argb);
        for (int j = 0; j < count; j++) {
            if (!(keep >> j & 1))
                continue;
            memcpy(cp[j], &out[j], 4);
            if (Z && ctx.zWrite) {
                uint8_t *zp = zbase + (size_t)(pxs[j] >> 16) * zpitch + (size_t)(pxs[j] & 0xFFFF) * zbytes;
                // The pass list holds each pixel of the triangle once: the word is still what the
                // depth test read.
                s_store(zp, zbytes, (s_load(zp, zbytes) & ~ctx.zMask) | (flat ? zflat : zqs[g + j]));
            }
        }
    }
}

template <bool Z, int NS, bool FOG, bool BLEND>
TriFn s_pickSpec(bool spec)
{
    return spec ? s_triFast<Z, NS, FOG, BLEND, true> : s_triFast<Z, NS, FOG, BLEND, false>;
}

template <bool Z, int NS, bool FOG>
TriFn s_pickBlend(bool blend, bool spec)
{
    return blend ? s_pickSpec<Z, NS, FOG, true>(spec) : s_pickSpec<Z, NS, FOG, false>(spec);
}

template <bool Z, int NS>
TriFn s_pickFog(bool fog, bool blend, bool spec)
{
    return fog ? s_pickBlend<Z, NS, true>(blend, spec) : s_pickBlend<Z, NS, false>(blend, spec);
}

template <bool Z>
TriFn s_pickStages(int stages, bool fog, bool blend, bool spec)
{
    switch (stages) {
    case 0: return s_pickFog<Z, 0>(fog, blend, spec);
    case 1: return s_pickFog<Z, 1>(fog, blend, spec);
    default: return s_pickFog<Z, 2>(fog, blend, spec);
    }
}

// The loop for a draw's state: a specialised one where it covers the state, else none (the
// general path row by row).
TriFn s_pickSpan(const Ctx &c)
{
    if (!s_specialised || !c.fast32)
        return nullptr;
    bool spec = c.specular;
    auto simpleOp = [](uint32_t op) {
        return op == PL_TOP_SELECTARG1 || op == PL_TOP_SELECTARG2 || op == PL_TOP_MODULATE || op == PL_TOP_ADD;
    };
    for (int s = 0; s < c.stageCount; s++) {
        const Stage &st = c.stages[s];
        if (!simpleOp(st.colorOp) || (st.alphaOp != PL_TOP_DISABLE && !simpleOp(st.alphaOp)))
            return nullptr;
        for (uint32_t arg : {st.colorArg1, st.colorArg2, st.alphaArg1, st.alphaArg2})
            spec |= (arg & 0xF) == PL_TA_SPECULAR;
    }
    bool blend = false;
    if (c.blend) {
        uint32_t sf = c.srcBlend, df = c.destBlend;
        if (sf == PL_BLEND_BOTHSRCALPHA) {
            sf = PL_BLEND_SRCALPHA;
            df = PL_BLEND_INVSRCALPHA;
        }
        if (sf != PL_BLEND_SRCALPHA || df != PL_BLEND_INVSRCALPHA)
            return nullptr;
        blend = true;
    }
    return c.zEnable ? s_pickStages<true>(c.stageCount, c.fog, blend, spec)
                     : s_pickStages<false>(c.stageCount, c.fog, blend, spec);
}

// Clips a screen-space polygon to |x|, |y| <= limit so that the fixed-point set-up cannot overflow.
// Works in double: the coordinates that get here may be anywhere in the float range.
int s_guardClip(Linear *poly, int n, double limit)
{
    Linear tmp[12];
    Linear *in = poly, *out = tmp;
    for (int plane = 0; plane < 4 && n > 0; plane++) {
        auto dist = [&](const Linear &p) {
            switch (plane) {
            case 0: return limit + p.x;
            case 1: return limit - p.x;
            case 2: return limit + p.y;
            default: return limit - p.y;
            }
        };
        int m = 0;
        for (int i = 0; i < n; i++) {
            const Linear &A = in[i], &B = in[(i + 1) % n];
            double da = dist(A), db = dist(B);
            if (da >= 0)
                out[m++] = A;
            if ((da >= 0) != (db >= 0)) {
                const Linear &I = da >= 0 ? A : B, &O = da >= 0 ? B : A;
                double di = da >= 0 ? da : db, dout = da >= 0 ? db : da;
                double t = di / (di - dout);
                Linear &r = out[m++];
                r.x = (float)(I.x + ((double)O.x - I.x) * t);
                r.y = (float)(I.y + ((double)O.y - I.y) * t);
                for (int k = 0; k < A_COUNT; k++)
                    r.a[k] = (float)(I.a[k] + ((double)O.a[k] - I.a[k]) * t);
            }
        }
        n = m;
        std::swap(in, out);
    }
    if (in != poly)
        for (int i = 0; i < n; i++)
            poly[i] = in[i];
    return n;
}

void s_lineLinear(const Ctx &ctx, Linear A, Linear B)
{
    // Clip the segment to the pixels of the target (centres within half a pixel of its edges), in
    // double. Positions come from the slope along the major axis, never from A + d t, which loses
    // everything below the ends' magnitude when an end lies far out.
    double dx = (double)B.x - A.x, dy = (double)B.y - A.y;
    bool xMajor = fabs(dx) >= fabs(dy);
    double a0 = xMajor ? A.x : A.y, a1 = xMajor ? B.x : B.y;   // major coordinate
    double b0 = xMajor ? A.y : A.x;                           // minor coordinate at a0
    double da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    double majorHi = (xMajor ? ctx.width : ctx.height) - 0.5, minorHi = (xMajor ? ctx.height : ctx.width) - 0.5;
    double lo = std::max(std::min(a0, a1), -0.5), hi = std::min(std::max(a0, a1), majorHi);
    if (da != 0.0 && db != 0.0) {
        // Where the minor coordinate stays on the target.
        double m0 = a0 + (-0.5 - b0) * (da / db), m1 = a0 + (minorHi - b0) * (da / db);
        lo = std::max(lo, std::min(m0, m1));
        hi = std::min(hi, std::max(m0, m1));
    } else if (b0 < -0.5 || b0 > minorHi) {
        return;
    }
    if (lo > hi)
        return;
    double s0 = da >= 0.0 ? lo : hi, s1 = da >= 0.0 ? hi : lo;   // from the A end to the B end
    bool clippedEnd = s1 != a1;
    double t0 = da != 0.0 ? (s0 - a0) / da : 0.0, t1 = da != 0.0 ? (s1 - a0) / da : 0.0;
    double m0 = da != 0.0 ? b0 + (s0 - a0) * (db / da) : b0, m1 = da != 0.0 ? b0 + (s1 - a0) * (db / da) : b0;
    double px0 = xMajor ? s0 : m0, py0 = xMajor ? m0 : s0, px1 = xMajor ? s1 : m1, py1 = xMajor ? m1 : s1;
    float P[A_COUNT], Q[A_COUNT];
    for (int k = 0; k < A_COUNT; k++) {
        P[k] = (float)(A.a[k] + ((double)B.a[k] - A.a[k]) * t0);
        Q[k] = (float)(A.a[k] + ((double)B.a[k] - A.a[k]) * t1);
    }
    int64_t xa = (int64_t)floor(px0 + 0.5), ya = (int64_t)floor(py0 + 0.5);
    int64_t xb = (int64_t)floor(px1 + 0.5), yb = (int64_t)floor(py1 + 0.5);
    int64_t ddx = xb - xa, ddy = yb - ya;
    int64_t n = std::max(ddx < 0 ? -ddx : ddx, ddy < 0 ? -ddy : ddy);
    int64_t last = (ctx.lastPixel || clippedEnd) ? n : n - 1;
    if (n == 0)
        last = 0;
    float a[A_COUNT];
    PixelIn in;
    for (int64_t i = 0; i <= last; i++) {
        int64_t x = xa, y = ya;
        float t = 0.0f;
        if (n) {
            // Nearest pixel on the ideal line: round(i * d / n) in integers.
            x = xa + (2 * i * ddx + (ddx >= 0 ? n : -n)) / (2 * n);
            y = ya + (2 * i * ddy + (ddy >= 0 ? n : -n)) / (2 * n);
            t = (float)i / (float)n;
        }
        if (x < 0 || y < 0 || x >= ctx.width || y >= ctx.height)
            continue;
        for (int k = 0; k < A_COUNT; k++)
            a[k] = P[k] + (Q[k] - P[k]) * t;
        s_fillPixel(ctx, a, nullptr, nullptr, in);
        s_pixel(ctx, (int)x, (int)y, a[A_Z], in);
        s_pixelsGeneral.fetch_add(1, std::memory_order_relaxed);
    }
}

bool s_finite(const plRasterVertex_t *v)
{
    return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z) && std::isfinite(v->rhw);
}

}  // namespace

static double s_depthScale(const plSurface_t *z)
{
    switch (z->formatId) {
    case PL_FMT_Z16: return 65535.0;
    case PL_FMT_Z24S8: return 16777215.0;
    default: return 4294967295.0;
    }
}

uint32_t plRasterDepthQuantize(const plSurface_t *z, float depth)
{
    double d = depth > 0.0f ? (depth < 1.0f ? (double)depth : 1.0) : 0.0;   // NaN lands on the near plane
    return (uint32_t)(d * s_depthScale(z) + 0.5);
}

// Whether the sampling copy of a texture chain must be made again before it can be read.
static bool s_chainStale(plSurface_t *tex)
{
    for (plSurface_t *l = tex; l; l = plSurfaceGetLevel(l, 1))
        if (l->argbVersion != l->version || l->argb.size() != (size_t)l->width * l->height)
            return true;
    return false;
}

// How many stages a draw runs (those before the first disabled colour op), and whether stage s
// reads its texture.
static int s_stagesOn(const plDevice_t *dev)
{
    int n = 0;
    while (n < 2) {
        uint32_t op = dev->tss[n][PL_TSS_COLOROP];
        if (op == PL_TOP_DISABLE || op == 0 || op > PL_TOP_DOTPRODUCT3)
            break;
        n++;
    }
    return n;
}

static bool s_stageReadsTexture(const uint32_t *t)
{
    auto reads = [](uint32_t arg) { return (arg & 0xF) == PL_TA_TEXTURE; };
    uint32_t alphaOp = (t[PL_TSS_ALPHAOP] == 0 || t[PL_TSS_ALPHAOP] > PL_TOP_DOTPRODUCT3) ? (uint32_t)PL_TOP_DISABLE
                                                                                         : t[PL_TSS_ALPHAOP];
    bool alphaOn = alphaOp != PL_TOP_DISABLE;
    return reads(t[PL_TSS_COLORARG1]) || (t[PL_TSS_COLOROP] != PL_TOP_SELECTARG1 && reads(t[PL_TSS_COLORARG2])) ||
           (alphaOn && (reads(t[PL_TSS_ALPHAARG1]) || (alphaOp != PL_TOP_SELECTARG1 && reads(t[PL_TSS_ALPHAARG2]))));
}

void plRasterFlush(void)
{
    s_flush();
}

void plRasterSetSpecialised(bool on)
{
    plRasterFlush();
    s_specialised = on;
}

bool plRasterSetWide(bool on)
{
    plRasterFlush();
    s_wide = on && s_canWide();
    return s_wide;
}

void plDeviceSetThreads(uint32_t count)
{
    plRasterFlush();
    plWorkersSetThreads(count);
}

void plRasterBeginDraw(plDevice_t *dev)
{
    // Queued triangles draw first when this draw goes to other surfaces, or when it samples a
    // texture whose sampling copy is about to be made again (it may be the target itself). A
    // texture bound to a stage that does not read it is not brought up to date, so it does not
    // drain the queue either.
    const int stagesOn = s_stagesOn(dev);
    if (!s_q.tris.empty()) {
        bool flush = s_q.target != dev->target || s_q.z != dev->z;
        for (int s = 0; s < stagesOn; s++)
            flush |= dev->textures[s] && s_stageReadsTexture(dev->tss[s]) && s_chainStale(dev->textures[s]);
        if (flush)
            s_flush();
    }
    s_q.curQueued = false;
    Ctx &c = s_cur;
    const uint32_t *rs = dev->rs;
    c.dev = dev;
    c.target = dev->target;
    c.z = dev->z;
    c.width = (int)dev->target->width;
    c.height = (int)dev->target->height;
    c.zEnable = rs[PL_RS_ZENABLE] != 0 && dev->z;
    c.zWrite = rs[PL_RS_ZWRITEENABLE] != 0;
    c.zFunc = rs[PL_RS_ZFUNC];
    c.alphaTest = rs[PL_RS_ALPHATESTENABLE] != 0;
    c.alphaFunc = rs[PL_RS_ALPHAFUNC];
    c.alphaRef = rs[PL_RS_ALPHAREF] & 0xFF;   // only the low byte is the reference
    c.blend = rs[PL_RS_ALPHABLENDENABLE] != 0;
    c.srcBlend = rs[PL_RS_SRCBLEND];
    c.destBlend = rs[PL_RS_DESTBLEND];
    c.fog = rs[PL_RS_FOGENABLE] != 0;
    c.fogColor = rs[PL_RS_FOGCOLOR];
    c.specular = rs[PL_RS_SPECULARENABLE] != 0;
    c.tfactor = rs[PL_RS_TEXTUREFACTOR];
    c.tfactorC = s_unpack(c.tfactor);
    c.fogC = s_unpack(rs[PL_RS_FOGCOLOR]);
    c.zScale = dev->z ? s_depthScale(dev->z) : 0.0;
    c.zMask = dev->z ? dev->z->format.mask[0] : 0;
    c.cull = rs[PL_RS_CULLMODE];
    c.fill = rs[PL_RS_FILLMODE];
    c.lastPixel = rs[PL_RS_LASTPIXEL] != 0;
    c.fast32 = c.target->bytesPerPixel == 4;
    c.needUv[0] = c.needUv[1] = false;
    c.needSpec = c.specular || c.fog;
    c.stageCount = 0;
    for (int s = 0; s < stagesOn; s++) {
        const uint32_t *t = dev->tss[s];
        Stage &st = c.stages[s];
        st.colorOp = t[PL_TSS_COLOROP];
        st.colorArg1 = t[PL_TSS_COLORARG1];
        st.colorArg2 = t[PL_TSS_COLORARG2];
        st.alphaOp = (t[PL_TSS_ALPHAOP] == 0 || t[PL_TSS_ALPHAOP] > PL_TOP_DOTPRODUCT3) ? (uint32_t)PL_TOP_DISABLE : t[PL_TSS_ALPHAOP];
        st.alphaArg1 = t[PL_TSS_ALPHAARG1];
        st.alphaArg2 = t[PL_TSS_ALPHAARG2];
        st.texIndex = t[PL_TSS_TEXCOORDINDEX] & 1;
        st.addrU = t[PL_TSS_ADDRESSU];
        st.addrV = t[PL_TSS_ADDRESSV];
        st.mag = t[PL_TSS_MAGFILTER];
        st.min = t[PL_TSS_MINFILTER];
        st.mip = t[PL_TSS_MIPFILTER] == 0 ? (uint32_t)PL_TFP_NONE : t[PL_TSS_MIPFILTER];
        st.levels.clear();
        st.usesTexture = s_stageReadsTexture(t);
        plSurface_t *tex = dev->textures[s];
        if (st.usesTexture && tex) {
            for (plSurface_t *l = tex; l; l = plSurfaceGetLevel(l, 1)) {
                plSurfaceArgbVersionSync(l);
                int shift = 0;
                while ((1u << shift) < l->width)
                    shift++;
                st.levels.push_back(Level{l->argb.data(), (int)l->width, (int)l->height, shift,
                                          (l->width & (l->width - 1)) == 0, (l->height & (l->height - 1)) == 0});
            }
        }
        if (st.levels.empty())
            st.usesTexture = false;   // a stage without a texture samples opaque white
        st.needsRho = st.usesTexture && (st.mag != st.min || (st.mip != PL_TFP_NONE && st.levels.size() > 1));
        if (st.usesTexture)
            c.needUv[st.texIndex] = true;
        const Level &l0 = st.levels.empty() ? Level{nullptr, 0, 0, 0, false, false} : st.levels[0];
        // Any other address mode samples as a wrap.
        c.clampU[s] = st.addrU == PL_TADDRESS_CLAMP;
        c.clampV[s] = st.addrV == PL_TADDRESS_CLAMP;
        c.fastBilinear[s] = st.usesTexture && st.mag == PL_TFG_LINEAR && (l0.w & (l0.w - 1)) == 0 &&
                            (c.clampV[s] || (l0.h & (l0.h - 1)) == 0);
        c.fastPoint[s] = st.usesTexture && st.mag != PL_TFG_LINEAR && (l0.w & (l0.w - 1)) == 0 &&
                         (c.clampV[s] || (l0.h & (l0.h - 1)) == 0);
        const uint32_t args[4] = {st.colorArg1, st.colorArg2, st.alphaArg1, st.alphaArg2};
        for (int k = 0; k < 4; k++)
            c.argIndex[s][k] = (uint8_t)((args[k] & 0xF) <= PL_TA_SPECULAR ? args[k] & 0xF : (uint32_t)PL_TA_CURRENT);
        // The current colour: diffuse too in the first stage, where they are the same.
        auto current = [&](uint8_t i) { return i == PL_TA_CURRENT || (s == 0 && i == PL_TA_DIFFUSE); };
        auto texTimesCurrent = [&](uint8_t a, uint8_t b) {
            return (a == PL_TA_TEXTURE && current(b)) || (b == PL_TA_TEXTURE && current(a));
        };
        c.texTimesCurrent[s] = 0;
        if (st.usesTexture && st.colorOp == PL_TOP_MODULATE && texTimesCurrent(c.argIndex[s][0], c.argIndex[s][1])) {
            if (st.alphaOp == PL_TOP_MODULATE && texTimesCurrent(c.argIndex[s][2], c.argIndex[s][3]))
                c.texTimesCurrent[s] = 1;
            else if (st.alphaOp == PL_TOP_DISABLE)
                c.texTimesCurrent[s] = 2;
        }
        c.stageCount = s + 1;
    }
    c.needRho = false;
    for (int s = 0; s < c.stageCount; s++)
        c.needRho |= c.stages[s].needsRho;
    c.specArg = false;
    for (int s = 0; s < c.stageCount; s++) {
        const Stage &st = c.stages[s];
        if ((st.colorArg1 & 0xF) == PL_TA_SPECULAR || (st.colorArg2 & 0xF) == PL_TA_SPECULAR ||
            (st.alphaArg1 & 0xF) == PL_TA_SPECULAR || (st.alphaArg2 & 0xF) == PL_TA_SPECULAR)
            c.needSpec = c.specArg = true;
    }
    c.tri = s_pickSpan(c);
}

void plRasterTriangle(plDevice_t *dev, const plRasterVertex_t *a, const plRasterVertex_t *b, const plRasterVertex_t *c)
{
    (void)dev;
    const Ctx &ctx = s_cur;
    if (!s_finite(a) || !s_finite(b) || !s_finite(c))
        return;
    // With y down, a positive signed area is a clockwise triangle on the screen. Double keeps the
    // sign right for coordinates far out of the float product's range.
    double area = ((double)b->x - a->x) * ((double)c->y - a->y) - ((double)c->x - a->x) * ((double)b->y - a->y);
    if ((ctx.cull == PL_CULL_CW && area > 0.0) || (ctx.cull == PL_CULL_CCW && area < 0.0))
        return;
    if (ctx.fill == PL_FILL_WIREFRAME) {
        plRasterLine(dev, a, b);
        plRasterLine(dev, b, c);
        plRasterLine(dev, c, a);
        return;
    }
    if (ctx.fill == PL_FILL_POINT) {
        plRasterPoint(dev, a);
        plRasterPoint(dev, b);
        plRasterPoint(dev, c);
        return;
    }
    Linear poly[12];
    s_toLinear(a, &poly[0]);
    s_toLinear(b, &poly[1]);
    s_toLinear(c, &poly[2]);
    const double limit = 1048576.0;
    bool far = false;
    for (int i = 0; i < 3; i++)
        far |= fabs((double)poly[i].x) > limit || fabs((double)poly[i].y) > limit;
    if (!far) {
        s_rasterTri(ctx, &poly[0], &poly[1], &poly[2]);
        return;
    }
    int n = s_guardClip(poly, 3, limit);
    for (int i = 1; i + 1 < n; i++)
        s_rasterTri(ctx, &poly[0], &poly[i], &poly[i + 1]);
}

void plRasterLine(plDevice_t *dev, const plRasterVertex_t *a, const plRasterVertex_t *b)
{
    (void)dev;
    if (!s_finite(a) || !s_finite(b))
        return;
    Linear A, B;
    s_toLinear(a, &A);
    s_toLinear(b, &B);
    // Lines and points draw at once, after what is queued.
    s_flush();
    s_lineLinear(s_cur, A, B);
}

void plRasterPoint(plDevice_t *dev, const plRasterVertex_t *v)
{
    (void)dev;
    const Ctx &ctx = s_cur;
    if (!s_finite(v))
        return;
    s_flush();
    float fx = floorf(v->x + 0.5f), fy = floorf(v->y + 0.5f);
    if (fx < 0.0f || fy < 0.0f || fx >= (float)ctx.width || fy >= (float)ctx.height)
        return;
    Linear L;
    s_toLinear(v, &L);
    PixelIn in;
    s_fillPixel(ctx, L.a, nullptr, nullptr, in);
    s_pixel(ctx, (int)fx, (int)fy, L.a[A_Z], in);
    s_pixelsGeneral.fetch_add(1, std::memory_order_relaxed);
}

void plRasterPixelCounts(uint64_t *specialised, uint64_t *general)
{
    plRasterFlush();
    *specialised = s_pixelsFast.load();
    *general = s_pixelsGeneral.load();
}

void plRasterPixelCountsReset(void)
{
    plRasterFlush();
    s_pixelsFast = 0;
    s_pixelsGeneral = 0;
}
