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
// rows at once (four pixels at a time in SSE2, eight in AVX2, sixteen in AVX-512: the widest the
// processor has), else the general pixel path row by row; all compute the same operations in the
// same order. Lines and points draw at once, after the queue.
//
// A clear of the whole target waits in the queue too and is applied tile by tile. Each tile keeps
// a digest of the work that made its pixels since the last scene ended (the clear, and every
// triangle's set-up with its draw's states and textures). A tile whose work began with a clear of
// colour and depth holds pixels that depend on that work alone; when the next scene's work on the
// tile has the same digest and nothing else wrote the target or its depth buffer in between, the
// tile keeps its pixels instead of being drawn again: an animated figure before a still view
// redraws only the tiles it touches.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// GCC 12's AVX-512 intrinsics start some results from a self-initialised undefined register,
// which its flow analysis then reports wherever they are inlined: the warning is the header's.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/pldigest.h"
#include "platform/device/plworkers.h"

namespace {

// Colours inside the pipeline: a, r, g, b as ints 0..255.
struct Color {
    int c[4];
};

// Attributes as interpolated in screen space: z, rhw, diffuse argb, specular argb, u0 rhw, v0 rhw,
// u1 rhw, v1 rhw.
enum { A_Z, A_RHW, A_D, A_S = A_D + 4, A_UV = A_S + 4, A_COUNT = A_UV + 4 };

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
    float fw, fh;   // w and h as floats, for the sampling loops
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
    // Every pixel the draw covers gets a colour and a depth that do not depend on what the pixel
    // held: no blending, no alpha test, depth written and always passing (or no depth buffer).
    bool overwrites;
    // The attribute planes the draw's pixels read: a set-up stores these alone, in attribute
    // order. planeAt gives each attribute's slot among them (NO_PLANE: not stored, reads as 0).
    uint8_t planeCount;
    uint8_t planeAttr[A_COUNT];
    uint8_t planeAt[A_COUNT];
    uint32_t triBytes;   // a set-up's size: the Tri and its planes
};

// The state of the draw in hand.
Ctx s_cur;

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

// A triangle set up for the tiles: its edge functions at its pixel box's top-left pixel, the box
// on the target, and after it the attribute planes its draw reads over the snapped positions
// (Ctx::planeCount of each: all the values at the origin, then all the steps along x, then along
// y). The queue holds set-ups of different sizes one after another.
struct Tri {
    Tri() {}                       // set up in place, not cleared first
    int64_t eRow[3];
    int32_t eA[3], eB[3], bias[3];
    float x0, y0;
    uint32_t draw;                 // index into the queue's draw states
    int32_t px0, px1, py0, py1;
    uint32_t affine;               // rhw is 1 everywhere: texture coordinates need no division
    float *planes() { return reinterpret_cast<float *>(this + 1); }
    const float *planes() const { return reinterpret_cast<const float *>(this + 1); }
};
static_assert(sizeof(Tri) % 8 == 0, "set-ups follow one another at 8-byte boundaries");

const uint8_t NO_PLANE = 0xFF;

// One attribute plane of a set-up: its value at the origin and its steps along x and y; zero
// for a plane the draw does not read.
struct PlaneOf {
    float a0, dx, dy;
};

inline PlaneOf s_plane(const Ctx &ctx, const Tri &t, int k)
{
    const unsigned at = ctx.planeAt[k], n = ctx.planeCount;
    if (at == NO_PLANE)
        return PlaneOf{0.0f, 0.0f, 0.0f};
    const float *p = t.planes();
    return PlaneOf{p[at], p[n + at], p[2 * n + at]};
}

// Triangles wait in the queue until something needs the pixels (plRasterFlush); each screen tile
// of 64 x 64 pixels lists the triangles whose box meets it, in submission order.
const int TILE_SHIFT = 6;
const int TILE = 1 << TILE_SHIFT;
const size_t QUEUE_MOST = 65536;   // triangles before the queue drains by itself

// A triangle as its draw handed it over: with several threads set up (and binned) on the workers
// when the queue drains, so that the thread submitting the draws does no more than take its
// vertices. With one thread each triangle is set up as it comes (immediate): nothing would run
// beside the submission, and the vertices are not written out only to be read back.
// Three whole cache lines: past the first few thousand triangles of a queue (which then goes to
// the workers) they are written around the caches, so that the submitting thread does not wait
// for the lines the workers read in the last frame.
struct alignas(64) Raw {
    Raw() {}   // written in place, not cleared first
    Linear v[3];
};
static_assert(sizeof(Raw) == 192, "a queued triangle is three cache lines");
const size_t RAW_STREAMED = 4096;   // triangles of a queue before its vertices go around the caches

// The tiles a set-up triangle's box meets (none where ty0 > ty1).
struct TileBox {
    uint16_t tx0, tx1, ty0, ty1;
};

struct Queue {
    std::vector<Ctx> draws;
    std::vector<uint64_t> drawSums;   // each draw's digest (s_drawSum when it was queued)
    bool curQueued;   // s_cur is the last of draws
    size_t queued;    // triangles waiting
    bool immediate;   // the waiting triangles were set up as they came; else each is in raws
    std::vector<Raw> raws;
    std::vector<uint32_t> rawDraws;   // each raw's index into draws
    // Where each raw's set-up goes in setups (bytes), and the bytes they take together; the
    // largest set-up of the queue.
    std::vector<uint32_t> triAt;
    size_t setupBytes, setupMost;
    // Made from raws as the queue drains (immediate: as the triangles come): the set-ups (at
    // triAt), and index for index their tiles and digests.
    std::vector<uint64_t> setups;
    std::vector<TileBox> boxes;
    std::vector<uint64_t> triSums;
    bool summed;      // while draining: the tiles' digests take the triangles
    size_t setupSpan; // while draining: triangles set up a job
    // A long queue drains on the workers a chunk of triangles a job, each chunk set up and listed
    // on its own: per tile (start[tile]..start[tile + 1]) where its triangles' set-ups are, in
    // submission order, and the digest of those triangles on the tile (sum). The tiles' lists
    // are the chunks' lists one after another, joined by the thread that draws the tile; until
    // then binCount gives each tile's length.
    struct Chunk {
        std::vector<uint32_t> at, start, fill;
        std::vector<uint64_t> sum;
    };
    std::vector<Chunk> chunks;
    size_t chunked;   // chunks of the queue in hand, 0 when the lists are made whole
    std::vector<uint32_t> binCount;
    const plSurface_t *target, *z;
    int tilesX, tilesY;
    std::vector<std::vector<uint32_t>> bins;   // per tile, where its triangles' set-ups are
    std::vector<uint32_t> order;   // tiles with work: the dearest first, with one thread in row order
    // Per tile, what drawing it took the last time (time stamp counts; 0: not drawn yet).
    std::vector<uint64_t> cost;
    // With more than one thread each worker slot has a share of the tiles, about the same part of
    // the target from one flush to the next, so that a tile's pixels are still in the caches of
    // the core that drew them. order holds the shares one after another; ends[slot] the share's
    // first and past-the-end places in order (first in the low half): its slot takes from the
    // front, a thread done with its own share from the back. share and split are scratch.
    uint32_t shares;
    std::atomic<uint64_t> ends[64];
    std::vector<uint8_t> share;
    std::vector<uint32_t> split;
    // A clear of the whole target waiting for the tiles (flags 0: none), as raw pixel values,
    // one tile row of each built.
    uint32_t clearFlags;
    plSurface_t *clearTarget, *clearZ;
    std::vector<uint8_t> clearRow, clearDepthRow;
    // Per tile of sumTarget, the digest of the work since the last scene ended, and whether that
    // work began with a clear of colour and depth (the pixels then depend on nothing before it;
    // at the scene's end: or every pixel either overwritten or not touched at all).
    const plSurface_t *sumTarget, *sumZ;
    int sumWidth, sumHeight;
    std::vector<uint64_t> sums;
    std::vector<uint8_t> closed;
    // Per tile row, the pixels covered since then by overwriting draws and by the others; pixels
    // that only the others cover depend on what the tile held before.
    std::vector<uint64_t> over, read;
    bool drew;      // tiles were drawn since the last scene ended: none can keep its pixels now
    bool unknown;   // other writes or other targets since the last scene ended: no digest holds
};

// The tiles as the last scene left them.
struct Kept {
    bool valid;
    const plSurface_t *target, *z;
    int width, height;
    std::vector<uint64_t> sums;
    std::vector<uint8_t> closed;
};

Queue s_q;
Kept s_kept;
bool s_keepOn = true;
std::atomic<uint64_t> s_tilesDrawn{0}, s_tilesKept{0};
// The digest of the draw state in hand (s_cur with the textures it reads).
uint64_t s_drawSum;

bool s_specialised = true;
// The specialised loops take sixteen pixels at a time where the processor has AVX-512 (with its
// byte and word, double and quad word and vector length parts), eight where it has AVX2, else four.
int s_widest()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return 16;
    return __builtin_cpu_supports("avx2") ? 8 : 4;
}
int s_lanes = s_widest();
// Pixels covered by triangles through the specialised loops and through the general path, and
// pixels of lines and points (always the general path). A tile adds its sums once.
std::atomic<uint64_t> s_pixelsFast{0}, s_pixelsGeneral{0};

// corners: the snapped corners in the set-up's order (x in the high half), from which its edges,
// origin and box follow on the target.
bool s_setupTri(const Ctx &ctx, const Linear *v0, const Linear *v1, const Linear *v2, Tri &t, uint64_t corners[3])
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
        t.eA[i] = (int32_t)-dy;   // within the guard band: at most 2^25 sixteenths
        t.eB[i] = (int32_t)dx;
        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        t.bias[i] = topLeft ? 0 : -1;
        t.eRow[i] = dx * (py0 * 16 - Y[i]) - dy * (px0 * 16 - X[i]);
    }

    // Attribute planes over the snapped positions, those the draw reads.
    float x0 = (float)X[0] / 16.0f, y0 = (float)Y[0] / 16.0f;
    float x1 = (float)X[1] / 16.0f - x0, y1 = (float)Y[1] / 16.0f - y0;
    float x2 = (float)X[2] / 16.0f - x0, y2 = (float)Y[2] / 16.0f - y0;
    float det = x1 * y2 - x2 * y1;
    if (det == 0.0f)
        return false;
    float inv = 1.0f / det;
    const int n = ctx.planeCount;
    float *a0 = t.planes(), *dadx = a0 + n, *dady = a0 + 2 * n;
    for (int i = 0; i < n; i++) {
        const int k = ctx.planeAttr[i];
        float d1 = v[1]->a[k] - v[0]->a[k], d2 = v[2]->a[k] - v[0]->a[k];
        dadx[i] = (d1 * y2 - d2 * y1) * inv;
        dady[i] = (d2 * x1 - d1 * x2) * inv;
        a0[i] = v[0]->a[k];
    }
    t.x0 = x0;
    t.y0 = y0;
    t.px0 = (int32_t)px0;
    t.px1 = (int32_t)px1;
    t.py0 = (int32_t)py0;
    t.py1 = (int32_t)py1;
    for (int i = 0; i < 3; i++)
        corners[i] = (uint64_t)(uint32_t)X[i] << 32 | (uint32_t)Y[i];
    // 1 + 0 * x is 1 for any finite x, so such a plane gives rhw 1 at every pixel. A draw that
    // reads no rhw reads no texture coordinates either.
    const PlaneOf rhw = s_plane(ctx, t, A_RHW);
    t.affine = ctx.planeAt[A_RHW] == NO_PLANE || (rhw.a0 == 1.0f && rhw.dx == 0.0f && rhw.dy == 0.0f);
    return true;
}

// The planes a draw's pixels read, and so the size of its set-ups. The general path reads them
// all; a specialised loop the depth where it tests depth, the diffuse colour, the specular colour
// where it adds it or a stage reads it, its alpha (the fog factor) where it fogs, and rhw with the
// texture coordinates its stages read.
void s_pickPlanes(Ctx &c)
{
    bool live[A_COUNT] = {};
    for (int k = 0; k < A_COUNT; k++)
        live[k] = !c.tri;
    if (c.tri) {
        live[A_Z] = c.zEnable;
        for (int k = 0; k < 4; k++) {
            live[A_D + k] = true;
            live[A_S + k] = c.specular || c.specArg;
        }
        live[A_S] |= c.fog;
        for (int set = 0; set < 2; set++)
            if (c.stageCount > 0 && c.needUv[set]) {
                live[A_RHW] = true;
                live[A_UV + 2 * set] = live[A_UV + 2 * set + 1] = true;
            }
    }
    c.planeCount = 0;
    for (int k = 0; k < A_COUNT; k++) {
        c.planeAt[k] = live[k] ? c.planeCount : NO_PLANE;
        if (live[k])
            c.planeAttr[c.planeCount++] = (uint8_t)k;
    }
    c.triBytes = (uint32_t)((sizeof(Tri) + 3 * sizeof(float) * c.planeCount + 7) & ~(size_t)7);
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

// The rows' runs of a triangle's box in a tile from its edge values, sixteen lanes a step
// (w16::coverRows; a plain function, so that no code outside the AVX-512 region declares one of
// its functions).
int64_t s_coverRows16(const int32_t e[3], const int32_t step[3], const int32_t rowStep[3], int x, int width, int rows,
                      Run *runs, uint64_t *bits);

// The pixels of a triangle inside the tile columns cx0..cx1 and rows cy0..cy1, which it counts.
// Each row's covered run is solved from the three edge functions: an edge that is not horizontal
// bounds the run at floor(e / |step|), which moves by a fixed quotient and remainder from row to
// row, so it is divided once per tile and then stepped exactly.
// over and read, one word of 64 pixels per row of the tile, gather the pixels covered by draws
// that overwrite them and by the others.
int64_t s_tileTri(const Ctx &ctx, const Tri &t, int cx0, int cy0, int cx1, int cy1, uint64_t *over, uint64_t *read)
{
    int y0 = std::max(t.py0, cy0), y1 = std::min(t.py1, cy1);
    int64_t lo = std::max(t.px0, cx0) - t.px0, hi = std::min(t.px1, cx1) - t.px0;
    if (y0 > y1 || lo > hi)
        return 0;
    // Pixel lo + k of row y0 + j is covered where every edge's value e + step k + rowStep j is
    // not negative (the bounds below solve that per row). The values are linear in k and j: where
    // each edge's least value over the box's four corners is not negative, every row covers the
    // box's whole width, with no bound to solve.
    bool whole = true;
    for (int i = 0; i < 3 && whole; i++) {
        const int64_t step = (int64_t)t.eA[i] * 16, rowStep = (int64_t)t.eB[i] * 16;
        const int64_t row = rowStep > 0 ? y0 : y1, k = step > 0 ? lo : hi;
        whole = t.eRow[i] + rowStep * (row - t.py0) + t.bias[i] + step * k >= 0;
    }
    if (whole) {
        const int a = (int)(t.px0 + lo), b = (int)(t.px0 + hi);
        const uint64_t bits = (~0ULL >> (63 - (b - a))) << (a - cx0);
        uint64_t *cover = ctx.overwrites ? over : read;
        for (int py = y0; py <= y1; py++)
            cover[py - cy0] |= bits;
        if (!ctx.tri) {
            for (int py = y0; py <= y1; py++)
                s_spanGeneral(ctx, t, py, a, b);
        } else {
            Run runs[TILE];
            for (int py = y0; py <= y1; py++)
                runs[py - y0] = Run{a, b};
            ctx.tri(ctx, t, y0, runs, y1 - y0 + 1);
        }
        return (int64_t)(b - a + 1) * (y1 - y0 + 1);
    }
    int64_t covered = 0;
    Run runs[TILE];
    uint64_t *cover = ctx.overwrites ? over : read;
    // Where the edge values over the box fit 32 bits, sixteen lanes test every pixel of a row at
    // once: the covered pixels of a row are side by side, from the lowest set bit to the highest.
    int32_t e32[3], step32[3], rowStep32[3];
    bool narrow = s_lanes == 16;
    for (int i = 0; i < 3 && narrow; i++) {
        const int64_t step = (int64_t)t.eA[i] * 16, rowStep = (int64_t)t.eB[i] * 16;
        const int64_t e = t.eRow[i] + rowStep * (y0 - t.py0) + t.bias[i] + step * lo;
        const int64_t most = std::abs(e) + std::abs(step) * (hi - lo) + std::abs(rowStep) * (y1 - y0);
        narrow = most <= INT32_MAX;
        e32[i] = (int32_t)e;
        step32[i] = (int32_t)step;
        rowStep32[i] = (int32_t)rowStep;
    }
    if (narrow) {
        uint64_t bits[TILE];
        covered = s_coverRows16(e32, step32, rowStep32, (int)(t.px0 + lo), (int)(hi - lo + 1), y1 - y0 + 1, runs, bits);
        const int shift = (int)(t.px0 + lo) - cx0;
        for (int py = y0; py <= y1; py++)
            cover[py - cy0] |= bits[py - y0] << shift;
    } else {
        // Per edge: q the bound (or the edge value when horizontal), r its remainder against d, and
        // their steps per row.
        int64_t q[3], r[3], d[3], dq[3], dr[3];
        int kind[3];   // 0 horizontal, 1 bounds the run's start, 2 its end
        for (int i = 0; i < 3; i++) {
            int64_t step = (int64_t)t.eA[i] * 16, rowStep = (int64_t)t.eB[i] * 16;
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
            if (kmin <= kmax) {
                covered += kmax - kmin + 1;
                int a = (int)(t.px0 + kmin - cx0), b = (int)(t.px0 + kmax - cx0);
                cover[py - cy0] |= (~0ULL >> (63 - (b - a))) << a;
                runs[py - y0] = Run{(int)(t.px0 + kmin), (int)(t.px0 + kmax)};
            } else {
                runs[py - y0] = Run{1, 0};
            }
        }
    }
    if (ctx.tri) {
        ctx.tri(ctx, t, y0, runs, y1 - y0 + 1);
    } else {
        for (int py = y0; py <= y1; py++)
            if (runs[py - y0].xa <= runs[py - y0].xb)
                s_spanGeneral(ctx, t, py, runs[py - y0].xa, runs[py - y0].xb);
    }
    return covered;
}

// The waiting clear over one tile's pixels.
void s_clearTile(int cx0, int cy0)
{
    auto fill = [&](plSurface_t *s, const std::vector<uint8_t> &row) {
        int x1 = std::min(cx0 + TILE, (int)s->width), y1 = std::min(cy0 + TILE, (int)s->height);
        if (cx0 >= x1)
            return;
        size_t bytes = (size_t)(x1 - cx0) * s->bytesPerPixel;
        for (int y = cy0; y < y1; y++)
            memcpy(s->pixels.data() + (size_t)y * s->pitch + (size_t)cx0 * s->bytesPerPixel, row.data(), bytes);
    };
    if (s_q.clearFlags & PL_CLEAR_TARGET)
        fill(s_q.clearTarget, s_q.clearRow);
    if (s_q.clearFlags & PL_CLEAR_ZBUFFER)
        fill(s_q.clearZ, s_q.clearDepthRow);
}

void s_joinChunks(uint32_t tile);

// Draws one tile's list, and notes what it took.
void s_drawTile(uint32_t tile)
{
    const uint64_t start = __rdtsc();
    if (s_q.chunked)
        s_joinChunks(tile);
    const std::vector<uint32_t> &bin = s_q.bins[tile];
    int tx = (int)(tile % (uint32_t)s_q.tilesX), ty = (int)(tile / (uint32_t)s_q.tilesX);
    int cx0 = tx * TILE, cy0 = ty * TILE;
    if (s_q.clearFlags)
        s_clearTile(cx0, cy0);
    // Coverage is gathered on the digests' target only (another target's tiles are not kept).
    uint64_t scratch[2][TILE];
    bool tracked = !s_q.unknown && s_q.target == s_q.sumTarget && s_q.over.size() == s_q.bins.size() * TILE;
    uint64_t *over = tracked ? &s_q.over[(size_t)tile * TILE] : scratch[0];
    uint64_t *read = tracked ? &s_q.read[(size_t)tile * TILE] : scratch[1];
    const size_t n = bin.size();
    const char *setups = reinterpret_cast<const char *>(s_q.setups.data());
    uint64_t fast = 0, general = 0;
    for (size_t i = 0; i < n; i++) {
        // The set-ups were written long before: fetch the next ones while this one draws.
        if (i + 2 < n) {
            const char *next = setups + bin[i + 2];
            for (size_t line = 0; line < s_q.setupMost; line += 64)
                __builtin_prefetch(next + line);
        }
        const Tri &t = *reinterpret_cast<const Tri *>(setups + bin[i]);
        const Ctx &ctx = s_q.draws[t.draw];
        uint64_t covered = (uint64_t)s_tileTri(ctx, t, cx0, cy0, cx0 + TILE - 1, cy0 + TILE - 1, over, read);
        (ctx.tri ? fast : general) += covered;
    }
    s_pixelsFast.fetch_add(fast, std::memory_order_relaxed);
    s_pixelsGeneral.fetch_add(general, std::memory_order_relaxed);
    s_q.cost[tile] = std::max<uint64_t>(__rdtsc() - start, 1);
}

void s_tileJob(void *, uint32_t job)
{
    s_drawTile(s_q.order[job]);
}

// One job a thread: its own share of the tiles from the front, dearest first, then the cheapest
// left in the others' shares from their backs, until none is left.
void s_shareJob(void *, uint32_t)
{
    const uint32_t n = s_q.shares, own = plWorkersSlot() % n;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t slot = (own + k) % n;
        std::atomic<uint64_t> &ends = s_q.ends[slot];
        uint64_t e = ends.load(std::memory_order_acquire);
        for (;;) {
            uint32_t from = (uint32_t)e, to = (uint32_t)(e >> 32);
            if (from >= to)
                break;
            const uint64_t next = k == 0 ? e + 1 : e - (1ULL << 32);
            if (!ends.compare_exchange_weak(e, next, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            s_drawTile(s_q.order[k == 0 ? from : to - 1]);
            e = ends.load(std::memory_order_acquire);
        }
    }
}

// The tiles of order shared out among n threads: the tiles in row order cut into n runs of
// about equal cost by what each took the last time (a tile not drawn yet counts as the mean of
// the others), so that a share covers about the same rows from frame to frame; each share keeps
// order's dearest first.
void s_shareTiles(uint32_t n)
{
    const uint8_t none = 0xFF;
    s_q.share.assign(s_q.bins.size(), none);
    uint64_t known = 0, total = 0;
    size_t counted = 0;
    for (uint32_t tile : s_q.order) {
        s_q.share[tile] = 0;
        if (s_q.cost[tile]) {
            known += s_q.cost[tile];
            counted++;
        }
    }
    const uint64_t mean = counted ? std::max<uint64_t>(known / counted, 1) : 1;
    for (uint32_t tile : s_q.order)
        total += s_q.cost[tile] ? s_q.cost[tile] : mean;
    uint64_t before = 0;
    for (size_t tile = 0; tile < s_q.share.size(); tile++) {
        if (s_q.share[tile] == none)
            continue;
        // The share in which the tile's middle falls.
        const uint64_t c = s_q.cost[tile] ? s_q.cost[tile] : mean;
        const unsigned __int128 at = (unsigned __int128)(before + c / 2) * n / total;
        s_q.share[tile] = (uint8_t)std::min<uint64_t>(n - 1, (uint64_t)at);
        before += c;
    }
    s_q.split.clear();
    for (uint32_t slot = 0; slot < n; slot++) {
        const uint32_t from = (uint32_t)s_q.split.size();
        for (uint32_t tile : s_q.order)
            if (s_q.share[tile] == slot)
                s_q.split.push_back(tile);
        s_q.ends[slot].store((uint64_t)s_q.split.size() << 32 | from, std::memory_order_relaxed);
    }
    s_q.shares = n;
    s_q.order.swap(s_q.split);
}

uint64_t s_triSum(const uint64_t corners[3], const Tri &t, uint64_t drawSum, int planeCount);

// Triangles set up a job, and the fewest set up on the workers.
const uint32_t SETUP_CHUNK = 512;
const size_t SETUP_WORKERS = 4096;

// Triangle i of the queue set up at triAt[i], its tiles and (summed) its digest.
inline void s_setupOne(size_t i, const Ctx &ctx, uint32_t draw, uint64_t drawSum, bool summed, const Linear *v0,
                       const Linear *v1, const Linear *v2)
{
    Tri &t = *new (reinterpret_cast<char *>(s_q.setups.data()) + s_q.triAt[i]) Tri;
    uint64_t corners[3];
    if (!s_setupTri(ctx, v0, v1, v2, t, corners)) {
        s_q.boxes[i] = TileBox{0, 0, 1, 0};
        return;
    }
    t.draw = draw;
    s_q.boxes[i] = TileBox{(uint16_t)(t.px0 >> TILE_SHIFT), (uint16_t)(t.px1 >> TILE_SHIFT),
                           (uint16_t)(t.py0 >> TILE_SHIFT), (uint16_t)(t.py1 >> TILE_SHIFT)};
    if (summed)
        s_q.triSums[i] = s_triSum(corners, t, drawSum, ctx.planeCount);
}

void s_setupJob(void *, uint32_t job)
{
    const size_t i0 = (size_t)job * s_q.setupSpan, i1 = std::min(i0 + s_q.setupSpan, s_q.queued);
    for (size_t i = i0; i < i1; i++) {
        const Raw &r = s_q.raws[i];
        const uint32_t draw = s_q.rawDraws[i];
        s_setupOne(i, s_q.draws[draw], draw, s_q.drawSums[draw], s_q.summed, &r.v[0], &r.v[1], &r.v[2]);
    }
}

// The starting value of a chunk's digest on a tile.
const uint64_t CHUNK_SUM = 0x13198A2E03707344ULL;

// One chunk of a long queue set up, and listed in its own tiles' lists.
void s_chunkJob(void *, uint32_t job)
{
    s_setupJob(nullptr, job);
    const size_t i0 = (size_t)job * s_q.setupSpan, i1 = std::min(i0 + s_q.setupSpan, s_q.queued);
    const size_t tiles = s_q.bins.size();
    const uint32_t tilesX = (uint32_t)s_q.tilesX;
    const TileBox *boxes = s_q.boxes.data();
    Queue::Chunk &c = s_q.chunks[job];
    c.start.assign(tiles + 1, 0);
    for (size_t i = i0; i < i1; i++) {
        const TileBox b = boxes[i];
        for (uint32_t ty = b.ty0; ty <= b.ty1; ty++)
            for (uint32_t tx = b.tx0; tx <= b.tx1; tx++)
                c.start[ty * tilesX + tx + 1]++;
    }
    for (size_t t = 0; t < tiles; t++)
        c.start[t + 1] += c.start[t];
    c.fill.assign(c.start.begin(), c.start.end() - 1);
    c.at.resize(c.start[tiles]);
    if (s_q.summed)
        c.sum.assign(tiles, CHUNK_SUM);
    for (size_t i = i0; i < i1; i++) {
        const TileBox b = boxes[i];
        for (uint32_t ty = b.ty0; ty <= b.ty1; ty++)
            for (uint32_t tx = b.tx0; tx <= b.tx1; tx++) {
                const uint32_t tile = ty * tilesX + tx;
                c.at[c.fill[tile]++] = s_q.triAt[i];
                if (s_q.summed)
                    c.sum[tile] = plDigestMix(c.sum[tile], s_q.triSums[i]);
            }
    }
}

// The lengths of the tiles' lists, and the chunks' digests joined into the tiles'.
void s_countChunks(size_t count)
{
    s_q.binCount.assign(s_q.bins.size(), 0);
    for (size_t tile = 0; tile < s_q.bins.size(); tile++)
        for (size_t k = 0; k < count; k++) {
            const Queue::Chunk &c = s_q.chunks[k];
            const uint32_t from = c.start[tile], to = c.start[tile + 1];
            if (from == to)
                continue;
            s_q.binCount[tile] += to - from;
            if (s_q.summed)
                s_q.sums[tile] = plDigestMix(s_q.sums[tile], c.sum[tile]);
        }
    s_q.chunked = count;
}

// A tile's list from the chunks' lists, by the thread about to draw it.
void s_joinChunks(uint32_t tile)
{
    std::vector<uint32_t> &bin = s_q.bins[tile];
    for (size_t k = 0; k < s_q.chunked; k++) {
        const Queue::Chunk &c = s_q.chunks[k];
        bin.insert(bin.end(), c.at.begin() + c.start[tile], c.at.begin() + c.start[tile + 1]);
    }
}

// Every tile's list in one pass over the triangles, in submission order, for the calling thread
// alone.
void s_binAll()
{
    const size_t n = s_q.queued;
    const TileBox *boxes = s_q.boxes.data();
    for (size_t i = 0; i < n; i++) {
        const TileBox b = boxes[i];
        for (uint32_t ty = b.ty0; ty <= b.ty1; ty++)
            for (uint32_t tx = b.tx0; tx <= b.tx1; tx++) {
                const size_t tile = (size_t)ty * s_q.tilesX + tx;
                s_q.bins[tile].push_back(s_q.triAt[i]);
                if (s_q.summed)
                    s_q.sums[tile] = plDigestMix(s_q.sums[tile], s_q.triSums[i]);
            }
    }
}

// The waiting triangles set up and listed in their tiles, on the workers when they are many.
void s_setupQueued()
{
    const size_t n = s_q.queued;
    if (n == 0)
        return;
    s_q.summed = !s_q.unknown && s_keepOn;
    if (s_q.immediate) {
        s_binAll();
        return;
    }
    // Grown only: a vector made larger again clears what it adds.
    if (s_q.setups.size() < s_q.setupBytes / 8)
        s_q.setups.resize(s_q.setupBytes / 8);
    if (s_q.boxes.size() < n)
        s_q.boxes.resize(n);
    if (s_q.summed && s_q.triSums.size() < n)
        s_q.triSums.resize(n);
    // A few thousand triangles are set up on the calling thread: a batch on the workers costs
    // their waking and the wait for the last of them, which a busy machine stretches.
    if (n < SETUP_WORKERS || plWorkersThreads() <= 1) {
        s_q.setupSpan = n;
        s_setupJob(nullptr, 0);
        s_binAll();
        return;
    }
    // More are set up and listed in one batch, a chunk a job, each chunk in lists of its own.
    s_q.setupSpan = SETUP_CHUNK;
    const size_t chunks = (n + SETUP_CHUNK - 1) / SETUP_CHUNK;
    if (s_q.chunks.size() < chunks)
        s_q.chunks.resize(chunks);
    _mm_sfence();   // the streamed vertices are in memory before the workers read them
    plWorkersRun((uint32_t)chunks, s_chunkJob, nullptr);
    s_countChunks(chunks);
}

// The length of a tile's list of the queue in hand.
size_t s_binLength(uint32_t tile)
{
    return s_q.chunked ? s_q.binCount[tile] : s_q.bins[tile].size();
}

// Draws what waits. At the end of a scene (scene set) tiles may keep what the last scene left
// there, and the digests become the kept ones.
void s_flush(bool scene = false)
{
    if (s_q.queued || s_q.clearFlags) {
        s_setupQueued();
        bool keep = scene && s_keepOn && s_kept.valid && !s_q.drew && !s_q.unknown && s_q.sumTarget == s_q.target &&
                    s_kept.target == s_q.sumTarget && s_kept.z == s_q.sumZ && s_kept.width == s_q.sumWidth &&
                    s_kept.height == s_q.sumHeight && s_kept.sums.size() == s_q.bins.size();
        s_q.order.clear();
        uint64_t kept = 0;
        for (uint32_t i = 0; i < (uint32_t)s_q.bins.size(); i++) {
            if (s_binLength(i) == 0 && !s_q.clearFlags)
                continue;
            if (keep && s_kept.closed[i] && s_q.sums[i] == s_kept.sums[i]) {
                // The same work as last time, on pixels that follow from it alone.
                s_q.closed[i] = 1;
                kept++;
                continue;
            }
            s_q.order.push_back(i);
        }
        const uint32_t threads = std::min<uint32_t>(plWorkersThreads(), (uint32_t)s_q.order.size());
        // With several threads the dearest tiles go first, so that no thread starts a long one
        // when the rest are done: by what each took the last time it was drawn, else by the
        // length of its list. One thread draws them in row order, in which a triangle's set-up
        // read for one tile is still in the cache for its neighbours.
        if (threads > 1)
            std::sort(s_q.order.begin(), s_q.order.end(), [](uint32_t a, uint32_t b) {
                uint64_t ca = s_q.cost[a], cb = s_q.cost[b];
                if (ca != cb)
                    return ca > cb;
                size_t na = s_binLength(a), nb = s_binLength(b);
                return na != nb ? na > nb : a < b;
            });
        plPresentSettle(s_q.target);   // a present may still be reading the target
        if (threads > 1) {
            s_shareTiles(threads);
            plWorkersRun(threads, s_shareJob, nullptr);
        } else {
            plWorkersRun((uint32_t)s_q.order.size(), s_tileJob, nullptr);
        }
        plSurfaceTilesWritten(s_q.target, TILE, s_q.tilesX, s_q.order.data(), s_q.order.size());
        s_tilesDrawn.fetch_add(s_q.order.size(), std::memory_order_relaxed);
        s_tilesKept.fetch_add(kept, std::memory_order_relaxed);
        for (std::vector<uint32_t> &bin : s_q.bins)
            bin.clear();
        s_q.chunked = 0;
        s_q.raws.clear();
        s_q.rawDraws.clear();
        s_q.queued = 0;
        s_q.triAt.clear();
        s_q.setupBytes = s_q.setupMost = 0;
        s_q.clearFlags = 0;
        if (!scene)
            s_q.drew = true;
    }
    s_q.draws.clear();
    s_q.drawSums.clear();
    s_q.curQueued = false;
    if (scene) {
        if (s_q.sumTarget && !s_q.unknown)
            for (size_t i = 0; i < s_q.closed.size(); i++) {
                if (s_q.closed[i])
                    continue;
                uint64_t depends = 0;
                for (int y = 0; y < TILE; y++)
                    depends |= s_q.read[i * TILE + y] & ~s_q.over[i * TILE + y];
                s_q.closed[i] = depends == 0;
            }
        s_kept.valid = s_q.sumTarget && !s_q.unknown;
        s_kept.target = s_q.sumTarget;
        s_kept.z = s_q.sumZ;
        s_kept.width = s_q.sumWidth;
        s_kept.height = s_q.sumHeight;
        s_kept.sums.swap(s_q.sums);
        s_kept.closed.swap(s_q.closed);
        s_q.sumTarget = s_q.sumZ = nullptr;
        s_q.drew = s_q.unknown = false;
    }
}

// plDigestBytes over runs of a few hundred bytes, quicker: the words go into four sums side by
// side, folded together at the end, four independent chains of the mix in place of one four
// times as long. Only the rasteriser's own digests (kept tiles) take it.
uint64_t s_digestWide(uint64_t h, const void *bytes, size_t n)
{
    const char *from = (const char *)bytes;
    const size_t words = n / 8;
    uint64_t sum[4] = {h, h ^ 0x452821E638D01377ULL, h ^ 0xBE5466CF34E90C6CULL, h ^ 0xC0AC29B7C97C50DDULL};
    size_t i = 0;
    for (; i + 4 <= words; i += 4)
        for (int k = 0; k < 4; k++) {
            uint64_t w;
            memcpy(&w, from + 8 * (i + k), 8);
            sum[k] = plDigestMix(sum[k], w);
        }
    h = plDigestMix(plDigestMix(plDigestMix(sum[0], sum[1]), sum[2]), sum[3]);
    return plDigestBytes(h, from + 8 * i, n - 8 * i);
}

// The queue starts on a target: its tiles, and the digests' target when none is set yet since
// the last scene ended (work on a second target leaves no digest standing).
void s_begin(const plSurface_t *target, const plSurface_t *z, int width, int height)
{
    s_q.target = target;
    s_q.z = z;
    int tx = (width + TILE - 1) >> TILE_SHIFT, ty = (height + TILE - 1) >> TILE_SHIFT;
    if (tx != s_q.tilesX || ty != s_q.tilesY) {
        s_q.tilesX = tx;
        s_q.tilesY = ty;
        s_q.bins.assign((size_t)tx * ty, {});
        s_q.cost.assign((size_t)tx * ty, 0);
    }
    if (!s_q.sumTarget) {
        s_q.sumTarget = target;
        s_q.sumZ = z;
        s_q.sumWidth = width;
        s_q.sumHeight = height;
        s_q.sums.assign((size_t)tx * ty, 0);
        s_q.closed.assign((size_t)tx * ty, 0);
        s_q.over.assign((size_t)tx * ty * TILE, 0);
        s_q.read.assign((size_t)tx * ty * TILE, 0);
    } else if (s_q.sumTarget != target || s_q.sumZ != z || s_q.sumWidth != width || s_q.sumHeight != height) {
        s_q.unknown = true;
    }
}

// The digest of a triangle's set-up on its draw's state: everything its pixels follow from. The
// edges, the origin and the box follow from the snapped corners on the draw's target (in the
// draw's digest), so the corners stand for them.
uint64_t s_triSum(const uint64_t corners[3], const Tri &t, uint64_t drawSum, int planeCount)
{
    uint64_t h = plDigestMix(drawSum, corners[0]);
    h = plDigestMix(h, corners[1]);
    h = plDigestMix(h, corners[2]);
    return s_digestWide(h, t.planes(), 3 * sizeof(float) * planeCount);
}

void s_rasterTri(const Ctx &ctx, const Linear *v0, const Linear *v1, const Linear *v2)
{
    if (!s_q.curQueued) {
        if (!s_q.queued && !s_q.clearFlags)
            s_begin(ctx.target, ctx.z, ctx.width, ctx.height);
        s_q.draws.push_back(ctx);
        s_q.drawSums.push_back(s_drawSum);
        s_q.curQueued = true;
    }
    if (!s_q.queued)
        s_q.immediate = plWorkersThreads() == 1;
    const size_t i = s_q.queued++;
    const uint32_t draw = (uint32_t)s_q.draws.size() - 1;
    s_q.triAt.push_back((uint32_t)s_q.setupBytes);
    s_q.setupBytes += ctx.triBytes;
    s_q.setupMost = std::max(s_q.setupMost, (size_t)ctx.triBytes);
    if (s_q.immediate) {
        // Grown by doubling; the set-ups are found by their offsets, so they may move.
        if (s_q.setups.size() < s_q.setupBytes / 8)
            s_q.setups.resize(std::max(s_q.setupBytes / 8, 2 * s_q.setups.size()));
        if (s_q.boxes.size() <= i)
            s_q.boxes.resize(std::max(i + 1, 2 * s_q.boxes.size()));
        // The digests are wanted when the queue drains unless other writes come first; those
        // can only turn them off (s_flush looks again).
        const bool summed = !s_q.unknown && s_keepOn;
        if (summed && s_q.triSums.size() <= i)
            s_q.triSums.resize(std::max(i + 1, 2 * s_q.triSums.size()));
        s_setupOne(i, ctx, draw, s_drawSum, summed, v0, v1, v2);
    } else {
        Raw &r = s_q.raws.emplace_back();
        s_q.rawDraws.push_back(draw);
        if (i < RAW_STREAMED) {
            r.v[0] = *v0;
            r.v[1] = *v1;
            r.v[2] = *v2;
        } else {
            const Linear *from[3] = {v0, v1, v2};
            for (int k = 0; k < 3; k++)
                for (int q = 0; q < 4; q++)
                    _mm_stream_si128(reinterpret_cast<__m128i *>(&r.v[k]) + q,
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(from[k]) + q));
        }
    }
    if (s_q.queued >= QUEUE_MOST)
        s_flush();
}

// The general pixel path: every attribute, every state, one pixel at a time.
void s_spanGeneral(const Ctx &ctx, const Tri &t, int py, int xa, int xb)
{
    // The general path's draws keep every plane, in attribute order.
    const float *a0 = t.planes(), *dadx = a0 + A_COUNT, *dady = a0 + 2 * A_COUNT;
    float a[A_COUNT], row[A_COUNT];
    PixelIn in;
    float fy = (float)py - t.y0;
    for (int k = 0; k < A_COUNT; k++)
        row[k] = a0[k] + dady[k] * fy;
    for (int px = xa; px <= xb; px++) {
        // Each pixel evaluates the planes afresh, so its value does not depend on where the
        // run starts.
        float fx = (float)px - t.x0;
        for (int k = 0; k < A_COUNT; k++)
            a[k] = row[k] + dadx[k] * fx;
        s_fillPixel(ctx, a, ctx.needRho ? dadx : nullptr, dady, in);
        s_pixel(ctx, px, py, a[A_Z], in);
    }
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

// What s_triFast works out once per triangle for its colour work.
struct Flats {
    bool diffuseFlat, specLive, specFlat, fogLive, fogFlat, uv0, uv1;
    uint32_t diffuseOne, specOne;   // ARGB where flat
    uint32_t fogOne;                // the fog factor in both 16-bit halves where flat
};

// The lane work of the specialised loops (plrasterlanes.h) is compiled once for each width, in
// a namespace of its own whose Lanes gives it the operations of its registers.
#define PL_LANEFN inline __attribute__((always_inline))

// Four pixels at a time in SSE2. Its depth test of a row goes inline into s_triFast, where it
// takes what the eight-lane one leaves.
#define PL_LANEROW PL_LANEFN
namespace w4 {

struct Lanes {
    enum { N = 4 };
    // Each stage fetches its texels and applies them before the next one fetches.
    static const bool TEXELS_FIRST = false;
    typedef __m128i I;
    typedef __m128 F;
    // No mask registers: a row's depth test takes whole groups only (what is left goes on at a
    // narrower width), and the comparisons give all-ones lanes.
    static const bool MASKED = false;

    static PL_LANEFN I set16(short v) { return _mm_set1_epi16(v); }
    static PL_LANEFN I set32(int v) { return _mm_set1_epi32(v); }
    static PL_LANEFN I zero() { return _mm_setzero_si128(); }
    static PL_LANEFN I steps() { return _mm_setr_epi32(0, 1, 2, 3); }
    static PL_LANEFN I add16(I a, I b) { return _mm_add_epi16(a, b); }
    static PL_LANEFN I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    static PL_LANEFN I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    static PL_LANEFN I mulhi16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    static PL_LANEFN I min16(I a, I b) { return _mm_min_epi16(a, b); }
    template <int K> static PL_LANEFN I srli16(I a) { return _mm_srli_epi16(a, K); }
    template <int K> static PL_LANEFN I slli16(I a) { return _mm_slli_epi16(a, K); }
    static PL_LANEFN I madd16(I a, I b) { return _mm_madd_epi16(a, b); }
    static PL_LANEFN I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    static PL_LANEFN I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    static PL_LANEFN I packs32(I a, I b) { return _mm_packs_epi32(a, b); }
    static PL_LANEFN I add32(I a, I b) { return _mm_add_epi32(a, b); }
    static PL_LANEFN I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    template <int K> static PL_LANEFN I srli32(I a) { return _mm_srli_epi32(a, K); }
    template <int K> static PL_LANEFN I slli32(I a) { return _mm_slli_epi32(a, K); }
    static PL_LANEFN I sll32(I a, int n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(n)); }
    static PL_LANEFN I cmpgt32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static PL_LANEFN I cmpeq32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    static PL_LANEFN I and_(I a, I b) { return _mm_and_si128(a, b); }
    static PL_LANEFN I or_(I a, I b) { return _mm_or_si128(a, b); }
    static PL_LANEFN I andnot(I a, I b) { return _mm_andnot_si128(a, b); }
    static PL_LANEFN I xor_(I a, I b) { return _mm_xor_si128(a, b); }
    // The lesser of two 32-bit lanes, and i clamped to 0..n.
    static PL_LANEFN I min32(I a, I b)
    {
        I over = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_andnot_si128(over, a), _mm_and_si128(over, b));
    }
    static PL_LANEFN I clamp(I i, I n) { return min32(_mm_andnot_si128(_mm_srai_epi32(i, 31), i), n); }
    static PL_LANEFN int mask(I a) { return _mm_movemask_ps(_mm_castsi128_ps(a)); }
    static PL_LANEFN int first(I a) { return _mm_cvtsi128_si32(a); }
    static PL_LANEFN I load(const void *p) { return _mm_load_si128((const __m128i *)p); }
    static PL_LANEFN I loadu(const void *p) { return _mm_loadu_si128((const __m128i *)p); }
    static PL_LANEFN void store(void *p, I a) { _mm_store_si128((__m128i *)p, a); }
    static PL_LANEFN void storeu(void *p, I a) { _mm_storeu_si128((__m128i *)p, a); }

    static PL_LANEFN F setf(float v) { return _mm_set1_ps(v); }
    static PL_LANEFN F zerof() { return _mm_setzero_ps(); }
    static PL_LANEFN F addf(F a, F b) { return _mm_add_ps(a, b); }
    static PL_LANEFN F subf(F a, F b) { return _mm_sub_ps(a, b); }
    static PL_LANEFN F mulf(F a, F b) { return _mm_mul_ps(a, b); }
    static PL_LANEFN F divf(F a, F b) { return _mm_div_ps(a, b); }
    static PL_LANEFN F minf(F a, F b) { return _mm_min_ps(a, b); }
    static PL_LANEFN F maxf(F a, F b) { return _mm_max_ps(a, b); }
    static PL_LANEFN F andf(F a, F b) { return _mm_and_ps(a, b); }
    static PL_LANEFN F orf(F a, F b) { return _mm_or_ps(a, b); }
    static PL_LANEFN F andnotf(F a, F b) { return _mm_andnot_ps(a, b); }
    static PL_LANEFN F gtf(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static PL_LANEFN F ltf(F a, F b) { return _mm_cmplt_ps(a, b); }
    static PL_LANEFN F unordf(F a, F b) { return _mm_cmpunord_ps(a, b); }
    static PL_LANEFN int maskf(F a) { return _mm_movemask_ps(a); }
    static PL_LANEFN void storef(float *p, F a) { _mm_store_ps(p, a); }
    static PL_LANEFN F asF(I a) { return _mm_castsi128_ps(a); }
    static PL_LANEFN I asI(F a) { return _mm_castps_si128(a); }
    static PL_LANEFN I cvtt(F a) { return _mm_cvttps_epi32(a); }
    static PL_LANEFN F cvt(I a) { return _mm_cvtepi32_ps(a); }
    // floorf within +-2^31: the truncation, less one where it rounded up.
    static PL_LANEFN F floorF(F a)
    {
        F f = _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
        return _mm_sub_ps(f, _mm_and_ps(_mm_cmpgt_ps(f, a), _mm_set1_ps(1.0f)));
    }

    // Two texels that sit side by side in a row pair up for one load, except where the pair
    // wraps around the row's end.
    static PL_LANEFN I pair(const uint32_t *texels, int32_t a, int32_t b)
    {
        if (b == a + 1)
            return _mm_loadl_epi64((const __m128i *)(texels + a));
        return _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[a]), _mm_cvtsi32_si128((int)texels[b]));
    }

    // The texels of the bilinear filter (top-left, top-right, bottom-left, bottom-right) of four
    // pixels from the offsets of their rows and columns, through colours.
    template <class Colour, class Colours>
    static PL_LANEFN void taps(const uint32_t *texels, int w, int size, I y0, I y1, I x0, I x1, Colour out[4],
                                Colours colours)
    {
        (void)w;
        (void)size;
        alignas(16) int32_t off[4][4];
        store(off[0], add32(y0, x0));
        store(off[1], add32(y0, x1));
        store(off[2], add32(y1, x0));
        store(off[3], add32(y1, x1));
        I top[4], bottom[4];
        for (int j = 0; j < 4; j++) {
            top[j] = pair(texels, off[0][j], off[1][j]);
            bottom[j] = pair(texels, off[2][j], off[3][j]);
        }
        // Pairs (left, right) of pixels 0..3 to the left texels of the four pixels and the right ones.
        I t01 = _mm_unpacklo_epi32(top[0], top[1]), t23 = _mm_unpacklo_epi32(top[2], top[3]);
        I b01 = _mm_unpacklo_epi32(bottom[0], bottom[1]), b23 = _mm_unpacklo_epi32(bottom[2], bottom[3]);
        out[0] = colours(_mm_unpacklo_epi64(t01, t23));
        out[1] = colours(_mm_unpackhi_epi64(t01, t23));
        out[2] = colours(_mm_unpacklo_epi64(b01, b23));
        out[3] = colours(_mm_unpackhi_epi64(b01, b23));
    }

    // The texels at four offsets.
    static PL_LANEFN I fetch(const uint32_t *texels, I off)
    {
        alignas(16) int32_t o[4];
        store(o, off);
        I t01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[o[0]]), _mm_cvtsi32_si128((int)texels[o[1]]));
        I t23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[o[2]]), _mm_cvtsi32_si128((int)texels[o[3]]));
        return _mm_unpacklo_epi64(t01, t23);
    }

    // The 32-bit pixels of the target at four listed positions.
    static PL_LANEFN I pixels(const uint8_t *cbase, size_t cpitch, const int32_t *pxs)
    {
        auto at = [&](int j) {
            const uint8_t *p = cbase + (size_t)(pxs[j] >> 16) * cpitch + (size_t)(pxs[j] & 0xFFFF) * 4;
            return _mm_cvtsi32_si128((int)s_load(p, 4));
        };
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(at(0), at(1)), _mm_unpacklo_epi32(at(2), at(3)));
    }

    // (uint32_t)x for two doubles in 0..2^32 (low two lanes): below 2^31 the conversion truncates
    // as the cast does; above, it converts x - 2^31 and sets the top bit.
    static PL_LANEFN I depthsU32(__m128d x)
    {
        const __m128d two31 = _mm_set1_pd(2147483648.0);
        __m128d big = _mm_cmpge_pd(x, two31);
        I v = _mm_cvttpd_epi32(_mm_sub_pd(x, _mm_and_pd(big, two31)));
        I top = _mm_shuffle_epi32(_mm_castpd_si128(big), _MM_SHUFFLE(3, 3, 2, 0));
        return _mm_or_si128(v, _mm_and_si128(top, _mm_setr_epi32((int)0x80000000u, (int)0x80000000u, 0, 0)));
    }

    // Depths 0..1 in depth-buffer units, as s_quantize gives them; z32 where they take 32 bits.
    static PL_LANEFN I quantize(F depth, double scale, bool z32)
    {
        const __m128d scalev = _mm_set1_pd(scale), half = _mm_set1_pd(0.5);
        __m128d dlo = _mm_cvtps_pd(depth), dhi = _mm_cvtps_pd(_mm_movehl_ps(depth, depth));
        __m128d xlo = _mm_add_pd(_mm_mul_pd(dlo, scalev), half);
        __m128d xhi = _mm_add_pd(_mm_mul_pd(dhi, scalev), half);
        I lo = z32 ? depthsU32(xlo) : _mm_cvttpd_epi32(xlo);
        I hi = z32 ? depthsU32(xhi) : _mm_cvttpd_epi32(xhi);
        return _mm_unpacklo_epi64(lo, hi);
    }

    // Four 16-bit words as 32-bit lanes.
    static PL_LANEFN I loadu16(const void *p)
    {
        return _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i *)p), _mm_setzero_si128());
    }

    // The pixels pos.. of the lanes set in passed go on the pass list, with their depths zq
    // where the triangle is not flat.
    static PL_LANEFN void append(int passed, I zq, int32_t pos, bool flat, int32_t *list, uint32_t *zqs, int &n)
    {
        if (flat) {
            // The passing lanes' positions packed to the front in one store.
            storeu(list + n, add32(set32(pos), load(s_packLanes[passed])));
            n += s_laneCount[passed];
            return;
        }
        alignas(16) uint32_t q[4];
        store(q, zq);
        for (int j = 0; j < 4; j++) {
            list[n] = pos + j;
            zqs[n] = q[j];
            n += (passed >> j) & 1;
        }
    }

    // The kept pixels (keep) of a group of count listed pixels that is not four side by side,
    // one at a time, with their depths.
    template <bool Z>
    static PL_LANEFN void scattered(const Ctx &ctx, I pos, I argb, int keep, int count, const int32_t *pxs,
                                    uint8_t *cbase, size_t cpitch, uint8_t *zbase, size_t zpitch, int zbytes,
                                    bool writeZ, bool flat, uint32_t zflat, const uint32_t *zqs)
    {
        (void)pos;
        alignas(16) uint32_t out[4];
        store(out, argb);
        for (int j = 0; j < count; j++) {
            if (!(keep >> j & 1))
                continue;
            memcpy(cbase + (size_t)(pxs[j] >> 16) * cpitch + (size_t)(pxs[j] & 0xFFFF) * 4, &out[j], 4);
            if (Z && writeZ) {
                uint8_t *zp = zbase + (size_t)(pxs[j] >> 16) * zpitch + (size_t)(pxs[j] & 0xFFFF) * zbytes;
                // The pass list holds each pixel of the triangle once: the word is still what the
                // depth test read.
                s_store(zp, zbytes, (s_load(zp, zbytes) & ~ctx.zMask) | (flat ? zflat : zqs[j]));
            }
        }
    }
};

#include "platform/device/plrasterlanes.h"

}  // namespace w4
#undef PL_LANEROW

// Eight pixels at a time where the processor has AVX2: the same operations on 256-bit
// registers, lane for lane what the four-pixel code computes (no fused multiply-add is enabled,
// so every product and sum rounds as before), the texels fetched with gathers. Each 16-bit
// operation on 256 bits works on its two 128-bit halves alike, so the unpacks and packs of the
// filter keep every pixel in its own lane.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define PL_LANEROW
namespace w8 {

struct Lanes {
    enum { N = 8 };
    // Every stage's texels are fetched before any is applied.
    static const bool TEXELS_FIRST = true;
    typedef __m256i I;
    typedef __m256 F;
    // No mask registers: a row's depth test takes whole groups only (what is left goes on at a
    // narrower width), and the comparisons give all-ones lanes.
    static const bool MASKED = false;

    static PL_LANEFN I set16(short v) { return _mm256_set1_epi16(v); }
    static PL_LANEFN I set32(int v) { return _mm256_set1_epi32(v); }
    static PL_LANEFN I zero() { return _mm256_setzero_si256(); }
    static PL_LANEFN I steps() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static PL_LANEFN I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    static PL_LANEFN I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    static PL_LANEFN I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    static PL_LANEFN I mulhi16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    static PL_LANEFN I min16(I a, I b) { return _mm256_min_epi16(a, b); }
    template <int K> static PL_LANEFN I srli16(I a) { return _mm256_srli_epi16(a, K); }
    template <int K> static PL_LANEFN I slli16(I a) { return _mm256_slli_epi16(a, K); }
    static PL_LANEFN I madd16(I a, I b) { return _mm256_madd_epi16(a, b); }
    static PL_LANEFN I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    static PL_LANEFN I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    static PL_LANEFN I packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
    static PL_LANEFN I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    static PL_LANEFN I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    template <int K> static PL_LANEFN I srli32(I a) { return _mm256_srli_epi32(a, K); }
    template <int K> static PL_LANEFN I slli32(I a) { return _mm256_slli_epi32(a, K); }
    static PL_LANEFN I sll32(I a, int n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(n)); }
    static PL_LANEFN I cmpgt32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    static PL_LANEFN I cmpeq32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    static PL_LANEFN I and_(I a, I b) { return _mm256_and_si256(a, b); }
    static PL_LANEFN I or_(I a, I b) { return _mm256_or_si256(a, b); }
    static PL_LANEFN I andnot(I a, I b) { return _mm256_andnot_si256(a, b); }
    static PL_LANEFN I xor_(I a, I b) { return _mm256_xor_si256(a, b); }
    static PL_LANEFN I min32(I a, I b) { return _mm256_min_epi32(a, b); }
    static PL_LANEFN I clamp(I i, I n) { return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), n); }
    static PL_LANEFN int mask(I a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
    static PL_LANEFN int first(I a) { return _mm_cvtsi128_si32(_mm256_castsi256_si128(a)); }
    static PL_LANEFN I load(const void *p) { return _mm256_load_si256((const __m256i *)p); }
    static PL_LANEFN I loadu(const void *p) { return _mm256_loadu_si256((const __m256i *)p); }
    static PL_LANEFN void store(void *p, I a) { _mm256_store_si256((__m256i *)p, a); }
    static PL_LANEFN void storeu(void *p, I a) { _mm256_storeu_si256((__m256i *)p, a); }

    static PL_LANEFN F setf(float v) { return _mm256_set1_ps(v); }
    static PL_LANEFN F zerof() { return _mm256_setzero_ps(); }
    static PL_LANEFN F addf(F a, F b) { return _mm256_add_ps(a, b); }
    static PL_LANEFN F subf(F a, F b) { return _mm256_sub_ps(a, b); }
    static PL_LANEFN F mulf(F a, F b) { return _mm256_mul_ps(a, b); }
    static PL_LANEFN F divf(F a, F b) { return _mm256_div_ps(a, b); }
    static PL_LANEFN F minf(F a, F b) { return _mm256_min_ps(a, b); }
    static PL_LANEFN F maxf(F a, F b) { return _mm256_max_ps(a, b); }
    static PL_LANEFN F andf(F a, F b) { return _mm256_and_ps(a, b); }
    static PL_LANEFN F orf(F a, F b) { return _mm256_or_ps(a, b); }
    static PL_LANEFN F andnotf(F a, F b) { return _mm256_andnot_ps(a, b); }
    static PL_LANEFN F gtf(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static PL_LANEFN F ltf(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static PL_LANEFN F unordf(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
    static PL_LANEFN int maskf(F a) { return _mm256_movemask_ps(a); }
    static PL_LANEFN void storef(float *p, F a) { _mm256_store_ps(p, a); }
    static PL_LANEFN F asF(I a) { return _mm256_castsi256_ps(a); }
    static PL_LANEFN I asI(F a) { return _mm256_castps_si256(a); }
    static PL_LANEFN I cvtt(F a) { return _mm256_cvttps_epi32(a); }
    static PL_LANEFN F cvt(I a) { return _mm256_cvtepi32_ps(a); }
    static PL_LANEFN F floorF(F a) { return _mm256_floor_ps(a); }

    // The texels of the bilinear filter (top-left, top-right, bottom-left, bottom-right) of eight
    // pixels from the offsets of their rows and columns, through colours.
    template <class Colour, class Colours>
    static PL_LANEFN void taps(const uint32_t *texels, int w, int size, I y0, I y1, I x0, I x1, Colour out[4],
                                Colours colours)
    {
        (void)w;
        (void)size;
        const int *words = (const int *)texels;
        const I one32 = _mm256_set1_epi32(1);
        if (mask(_mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one32))) != 0xFF) {
            out[0] = colours(_mm256_i32gather_epi32(words, _mm256_add_epi32(y0, x0), 4));
            out[1] = colours(_mm256_i32gather_epi32(words, _mm256_add_epi32(y0, x1), 4));
            out[2] = colours(_mm256_i32gather_epi32(words, _mm256_add_epi32(y1, x0), 4));
            out[3] = colours(_mm256_i32gather_epi32(words, _mm256_add_epi32(y1, x1), 4));
            return;
        }
        // Every right texel follows its left one: each pair is one 64-bit load (plain loads, which
        // cost less than gathers here), the lefts and rights then sorted into two registers.
        const I top = _mm256_add_epi32(y0, x0), bottom = _mm256_add_epi32(y1, x0);
        const I top0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(top));
        const I bottom0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(bottom));
        if (mask(_mm256_and_si256(_mm256_cmpeq_epi32(top, top0), _mm256_cmpeq_epi32(bottom, bottom0))) == 0xFF) {
            // All eight pixels within one square of four texels (a texture magnified well past a
            // texel a pixel): each texel fetched once.
            const int t0 = first(top), b0 = first(bottom);
            out[0] = colours(_mm256_set1_epi32(words[t0]));
            out[1] = colours(_mm256_set1_epi32(words[t0 + 1]));
            out[2] = colours(_mm256_set1_epi32(words[b0]));
            out[3] = colours(_mm256_set1_epi32(words[b0 + 1]));
            return;
        }
        const I order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        auto pairs = [&](I at, Colour &left, Colour &right) __attribute__((always_inline)) {
            alignas(32) int32_t ix[8];
            store(ix, at);
            auto two = [&](int i, int j) __attribute__((always_inline)) {
                return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)(texels + ix[i])),
                                          _mm_loadl_epi64((const __m128i *)(texels + ix[j])));
            };
            I a = _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0, 1)), two(2, 3), 1), order);
            I b = _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(two(4, 5)), two(6, 7), 1), order);
            left = colours(_mm256_permute2x128_si256(a, b, 0x20));
            right = colours(_mm256_permute2x128_si256(a, b, 0x31));
        };
        pairs(top, out[0], out[1]);
        pairs(bottom, out[2], out[3]);
    }

    // The texels at eight offsets.
    static PL_LANEFN I fetch(const uint32_t *texels, I off)
    {
        return _mm256_i32gather_epi32((const int *)texels, off, 4);
    }

    // The 32-bit pixels of the target at eight listed positions.
    static PL_LANEFN I pixels(const uint8_t *cbase, size_t cpitch, const int32_t *pxs)
    {
        alignas(32) uint32_t d[8];
        for (int j = 0; j < 8; j++)
            memcpy(&d[j], cbase + (size_t)(pxs[j] >> 16) * cpitch + (size_t)(pxs[j] & 0xFFFF) * 4, 4);
        return load(d);
    }

    // Depths 0..1 in depth-buffer units, as s_quantize gives them; z32 where they take 32 bits:
    // (uint32_t)x of doubles in 0..2^32 converts x - 2^31 above 2^31 and sets the top bit.
    static PL_LANEFN I quantize(F depth, double scale, bool z32)
    {
        const __m256d scalev = _mm256_set1_pd(scale), half = _mm256_set1_pd(0.5), two31 = _mm256_set1_pd(2147483648.0);
        auto words = [&](__m256d x) __attribute__((always_inline)) {
            if (!z32)
                return _mm256_cvttpd_epi32(x);
            __m256d big = _mm256_cmp_pd(x, two31, _CMP_GE_OQ);
            __m128i v = _mm256_cvttpd_epi32(_mm256_sub_pd(x, _mm256_and_pd(big, two31)));
            return _mm_or_si128(v, _mm256_cvttpd_epi32(_mm256_and_pd(big, _mm256_set1_pd(-2147483648.0))));
        };
        __m256d dlo = _mm256_cvtps_pd(_mm256_castps256_ps128(depth)), dhi = _mm256_cvtps_pd(_mm256_extractf128_ps(depth, 1));
        __m128i lo = words(_mm256_add_pd(_mm256_mul_pd(dlo, scalev), half));
        __m128i hi = words(_mm256_add_pd(_mm256_mul_pd(dhi, scalev), half));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }

    // Eight 16-bit words as 32-bit lanes.
    static PL_LANEFN I loadu16(const void *p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)p)); }

    // The pixels pos.. of the lanes set in passed go on the pass list, with their depths zq
    // where the triangle is not flat: packed to the front four lanes at a time.
    static PL_LANEFN void append(int passed, I zq, int32_t pos, bool flat, int32_t *list, uint32_t *zqs, int &n)
    {
        for (int h = 0; h < 2; h++) {
            const int m = passed >> (4 * h) & 15;
            const __m128i lanes = _mm_load_si128((const __m128i *)s_packLanes[m]);
            _mm_storeu_si128((__m128i *)(list + n), _mm_add_epi32(_mm_set1_epi32(pos + 4 * h), lanes));
            if (!flat) {
                __m128 half4 = _mm_castsi128_ps(h ? _mm256_extracti128_si256(zq, 1) : _mm256_castsi256_si128(zq));
                _mm_storeu_si128((__m128i *)(zqs + n), _mm_castps_si128(_mm_permutevar_ps(half4, lanes)));
            }
            n += s_laneCount[m];
        }
    }

    // The kept pixels (keep) of a group of count listed pixels that is not eight side by side, in
    // pieces of pixels side by side in a row (the group may end one row and start the next):
    // each piece is one masked store, its lanes moved to the front; the same for 32-bit depths.
    template <bool Z>
    static PL_LANEFN void scattered(const Ctx &ctx, I pos, I argb, int keep, int count, const int32_t *pxs,
                                    uint8_t *cbase, size_t cpitch, uint8_t *zbase, size_t zpitch, int zbytes,
                                    bool writeZ, bool flat, uint32_t zflat, const uint32_t *zqs)
    {
        const I next = _mm256_permutevar8x32_epi32(pos, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
        const int joined = mask(_mm256_cmpeq_epi32(next, _mm256_add_epi32(pos, _mm256_set1_epi32(1))));
        const bool zPieces = Z && writeZ && zbytes == 4;
        const I zq = Z && writeZ ? (flat ? _mm256_set1_epi32((int)zflat) : loadu(zqs)) : _mm256_setzero_si256();
        for (int j0 = 0; j0 < count;) {
            int j1 = j0 + 1;
            while (j1 < count && (joined >> (j1 - 1) & 1))
                j1++;
            const int m = (keep & ((1 << j1) - 1)) >> j0;
            if (m) {
                const I laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
                const I lanes = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(m), laneBits), laneBits);
                const I from = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(j0));
                const size_t row = (size_t)(pxs[j0] >> 16), col = (size_t)(pxs[j0] & 0xFFFF);
                _mm256_maskstore_epi32((int *)(cbase + row * cpitch + col * 4), lanes,
                                       _mm256_permutevar8x32_epi32(argb, from));
                if (zPieces) {
                    int *zp = (int *)(zbase + row * zpitch + col * 4);
                    I z = _mm256_permutevar8x32_epi32(zq, from);
                    if (ctx.zMask != 0xFFFFFFFFu)
                        z = _mm256_or_si256(_mm256_and_si256(_mm256_maskload_epi32(zp, lanes),
                                                             _mm256_set1_epi32((int)~ctx.zMask)),
                                            z);
                    _mm256_maskstore_epi32(zp, lanes, z);
                }
            }
            j0 = j1;
        }
        if (Z && writeZ && !zPieces) {
            alignas(32) uint32_t zv[8];
            store(zv, zq);
            for (int j = 0; j < count; j++) {
                if (!(keep >> j & 1))
                    continue;
                uint8_t *zp = zbase + (size_t)(pxs[j] >> 16) * zpitch + (size_t)(pxs[j] & 0xFFFF) * zbytes;
                s_store(zp, zbytes, (s_load(zp, zbytes) & ~ctx.zMask) | zv[j]);
            }
        }
    }
};

#include "platform/device/plrasterlanes.h"

}  // namespace w8
#undef PL_LANEROW

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Sixteen pixels at a time where the processor has AVX-512 (foundation, byte and word, double
// and quad word, vector length): the same operations on 512-bit registers, lane for lane what the
// four- and eight-pixel code computes. Comparisons give masks, turned into all-ones lanes where
// the shared code wants registers; the pass list is packed with a compress. The file is built
// without contraction of products and sums (the AVX-512 target has fused multiply-add), so every
// product and sum rounds as in the narrower loops.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl")
#endif

#define PL_LANEROW PL_LANEFN
namespace w16 {

struct Lanes {
    enum { N = 16 };
    // Every stage's texels are fetched before any is applied.
    static const bool TEXELS_FIRST = true;
    typedef __m512i I;
    typedef __m512 F;
    // Mask registers: a row's depth test runs to the row's end, its last group's lanes past the
    // end masked off (a masked load reads nothing there), and the operations below that the
    // narrower lanes do with all-ones lanes (passesUnsigned, fmaxf, within, whereGt) are here.
    static const bool MASKED = true;
    static PL_LANEFN I loadWithin(const void *p, int bytes, int within)
    {
        if (bytes == 4)
            return _mm512_maskz_loadu_epi32((__mmask16)within, p);
        return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16((__mmask16)within, p));
    }

    // The lanes set in lanes stored as words of bytes (2 or 4) at p, the others left as they are.
    static PL_LANEFN void storeWithin(void *p, int bytes, int lanes, I v)
    {
        if (bytes == 4)
            _mm512_mask_storeu_epi32(p, (__mmask16)lanes, v);
        else
            _mm512_mask_cvtepi32_storeu_epi16(p, (__mmask16)lanes, v);
    }

    static PL_LANEFN I fromMask(__mmask16 m) { return _mm512_movm_epi32(m); }
    static PL_LANEFN I set16(short v) { return _mm512_set1_epi16(v); }
    static PL_LANEFN I set32(int v) { return _mm512_set1_epi32(v); }
    static PL_LANEFN I zero() { return _mm512_setzero_si512(); }
    static PL_LANEFN I steps() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static PL_LANEFN I add16(I a, I b) { return _mm512_add_epi16(a, b); }
    static PL_LANEFN I sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
    static PL_LANEFN I mullo16(I a, I b) { return _mm512_mullo_epi16(a, b); }
    static PL_LANEFN I mulhi16(I a, I b) { return _mm512_mulhi_epu16(a, b); }
    static PL_LANEFN I min16(I a, I b) { return _mm512_min_epi16(a, b); }
    template <int K> static PL_LANEFN I srli16(I a) { return _mm512_srli_epi16(a, K); }
    template <int K> static PL_LANEFN I slli16(I a) { return _mm512_slli_epi16(a, K); }
    static PL_LANEFN I madd16(I a, I b) { return _mm512_madd_epi16(a, b); }
    static PL_LANEFN I unpacklo16(I a, I b) { return _mm512_unpacklo_epi16(a, b); }
    static PL_LANEFN I unpackhi16(I a, I b) { return _mm512_unpackhi_epi16(a, b); }
    static PL_LANEFN I packs32(I a, I b) { return _mm512_packs_epi32(a, b); }
    static PL_LANEFN I add32(I a, I b) { return _mm512_add_epi32(a, b); }
    static PL_LANEFN I sub32(I a, I b) { return _mm512_sub_epi32(a, b); }
    template <int K> static PL_LANEFN I srli32(I a) { return _mm512_srli_epi32(a, K); }
    template <int K> static PL_LANEFN I slli32(I a) { return _mm512_slli_epi32(a, K); }
    static PL_LANEFN I sll32(I a, int n) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(n)); }
    static PL_LANEFN I cmpgt32(I a, I b) { return fromMask(_mm512_cmpgt_epi32_mask(a, b)); }
    static PL_LANEFN I cmpeq32(I a, I b) { return fromMask(_mm512_cmpeq_epi32_mask(a, b)); }
    static PL_LANEFN I and_(I a, I b) { return _mm512_and_si512(a, b); }
    static PL_LANEFN I or_(I a, I b) { return _mm512_or_si512(a, b); }
    static PL_LANEFN I andnot(I a, I b) { return _mm512_andnot_si512(a, b); }
    static PL_LANEFN I xor_(I a, I b) { return _mm512_xor_si512(a, b); }
    static PL_LANEFN I min32(I a, I b) { return _mm512_min_epi32(a, b); }
    static PL_LANEFN I clamp(I i, I n) { return _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), n); }
    static PL_LANEFN int mask(I a) { return (int)_mm512_movepi32_mask(a); }
    static PL_LANEFN int first(I a) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(a)); }
    static PL_LANEFN I load(const void *p) { return _mm512_load_si512(p); }
    static PL_LANEFN I loadu(const void *p) { return _mm512_loadu_si512(p); }
    static PL_LANEFN void store(void *p, I a) { _mm512_store_si512(p, a); }
    static PL_LANEFN void storeu(void *p, I a) { _mm512_storeu_si512(p, a); }

    static PL_LANEFN F setf(float v) { return _mm512_set1_ps(v); }
    static PL_LANEFN F zerof() { return _mm512_setzero_ps(); }
    static PL_LANEFN F addf(F a, F b) { return _mm512_add_ps(a, b); }
    static PL_LANEFN F subf(F a, F b) { return _mm512_sub_ps(a, b); }
    static PL_LANEFN F mulf(F a, F b) { return _mm512_mul_ps(a, b); }
    static PL_LANEFN F divf(F a, F b) { return _mm512_div_ps(a, b); }
    static PL_LANEFN F minf(F a, F b) { return _mm512_min_ps(a, b); }
    static PL_LANEFN F maxf(F a, F b) { return _mm512_max_ps(a, b); }
    static PL_LANEFN F andf(F a, F b) { return _mm512_and_ps(a, b); }
    static PL_LANEFN F orf(F a, F b) { return _mm512_or_ps(a, b); }
    static PL_LANEFN F andnotf(F a, F b) { return _mm512_andnot_ps(a, b); }
    static PL_LANEFN F gtf(F a, F b) { return asF(fromMask(_mm512_cmp_ps_mask(a, b, _CMP_GT_OQ))); }
    static PL_LANEFN F ltf(F a, F b) { return asF(fromMask(_mm512_cmp_ps_mask(a, b, _CMP_LT_OQ))); }
    static PL_LANEFN F unordf(F a, F b) { return asF(fromMask(_mm512_cmp_ps_mask(a, b, _CMP_UNORD_Q))); }
    // s_passes on sixteen lanes at once, from s_compareBits: the lanes where a compares with b
    // as the bits allow, as unsigned 32-bit values.
    static PL_LANEFN int passesUnsigned(uint32_t bits, I a, I b)
    {
        switch (bits) {
        case 0: return 0;
        case 1: return (int)_mm512_cmp_epu32_mask(a, b, _MM_CMPINT_LT);
        case 2: return (int)_mm512_cmp_epu32_mask(a, b, _MM_CMPINT_EQ);
        case 3: return (int)_mm512_cmp_epu32_mask(a, b, _MM_CMPINT_LE);
        case 4: return (int)_mm512_cmp_epu32_mask(a, b, _MM_CMPINT_NLE);
        case 5: return (int)_mm512_cmp_epu32_mask(a, b, _MM_CMPINT_NE);
        case 6: return (int)_mm512_cmp_epu32_mask(a, b, _MM_CMPINT_NLT);
        default: return 0xFFFF;
        }
    }
    // The same three on masks.
    static PL_LANEFN F fmaxf(F r, F x)
    {
        return _mm512_mask_mov_ps(_mm512_max_ps(x, r), _mm512_cmp_ps_mask(r, r, _CMP_UNORD_Q), x);
    }
    static PL_LANEFN F within(F v, F limit)
    {
        return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(_mm512_abs_ps(v), limit, _CMP_LT_OQ), v);
    }
    static PL_LANEFN F whereGt(F x, F y, F a, F b)
    {
        return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, y, _CMP_GT_OQ), b, a);
    }
    static PL_LANEFN int maskf(F a) { return (int)_mm512_movepi32_mask(_mm512_castps_si512(a)); }
    static PL_LANEFN void storef(float *p, F a) { _mm512_store_ps(p, a); }
    static PL_LANEFN F asF(I a) { return _mm512_castsi512_ps(a); }
    static PL_LANEFN I asI(F a) { return _mm512_castps_si512(a); }
    static PL_LANEFN I cvtt(F a) { return _mm512_cvttps_epi32(a); }
    static PL_LANEFN F cvt(I a) { return _mm512_cvtepi32_ps(a); }
    static PL_LANEFN F floorF(F a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }

    // The texels of the bilinear filter (top-left, top-right, bottom-left, bottom-right) of
    // sixteen pixels from the offsets of their rows and columns, through colours.
    template <class Colour, class Colours>
    static PL_LANEFN void taps(const uint32_t *texels, int w, int size, I y0, I y1, I x0, I x1, Colour out[4],
                                Colours colours)
    {
        const I one = _mm512_set1_epi32(1);
        const I evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const I odds = _mm512_add_epi32(evens, one);
        // The texel pairs at the offsets at: each pair one 64-bit element of a gather, the first
        // and the second texels then sorted into two registers.
        auto pairs = [&](I at, I &first, I &second) __attribute__((always_inline)) {
            const I lo = _mm512_i32gather_epi64(_mm512_castsi512_si256(at), texels, 4);
            const I hi = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(at, 1), texels, 4);
            first = _mm512_permutex2var_epi32(lo, evens, hi);
            second = _mm512_permutex2var_epi32(lo, odds, hi);
        };
        if (size <= 64) {
            // A level of at most 64 texels (the far end of a mip chain) held whole in up to four
            // registers: each lane's texel picked by its offset, no gather.
            I part[4];
            for (int k = 0; k < 4; k++)
                part[k] = k * 16 < size
                              ? _mm512_maskz_loadu_epi32((__mmask16)(size - k * 16 >= 16 ? 0xFFFF : (1u << (size - k * 16)) - 1),
                                                         texels + k * 16)
                              : _mm512_setzero_si512();
            const I above = _mm512_set1_epi32(32);
            auto at = [&](I off) __attribute__((always_inline)) {
                if (size <= 16)
                    return _mm512_permutexvar_epi32(off, part[0]);
                const I low = _mm512_permutex2var_epi32(part[0], off, part[1]);
                if (size <= 32)
                    return low;
                return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(off, above), low,
                                               _mm512_permutex2var_epi32(part[2], off, part[3]));
            };
            out[0] = colours(at(_mm512_add_epi32(y0, x0)));
            out[1] = colours(at(_mm512_add_epi32(y0, x1)));
            out[2] = colours(at(_mm512_add_epi32(y1, x0)));
            out[3] = colours(at(_mm512_add_epi32(y1, x1)));
            return;
        }
        if (_mm512_cmpeq_epi32_mask(x1, _mm512_add_epi32(x0, one)) != 0xFFFF) {
            if (w < 2) {
                out[0] = colours(_mm512_i32gather_epi32(_mm512_add_epi32(y0, x0), texels, 4));
                out[1] = colours(_mm512_i32gather_epi32(_mm512_add_epi32(y0, x1), texels, 4));
                out[2] = colours(_mm512_i32gather_epi32(_mm512_add_epi32(y1, x0), texels, 4));
                out[3] = colours(_mm512_i32gather_epi32(_mm512_add_epi32(y1, x1), texels, 4));
                return;
            }
            // Some pixels' texels lie at the row's ends (clamped, or wrapped round): the pair
            // at p = min(x0, w - 2) lies within the row and holds x0, and x1 where x1 is p or
            // p + 1; a texel x1 elsewhere (wrapped to the row's start) is fetched on its own.
            const I p = _mm512_min_epi32(x0, _mm512_set1_epi32(w - 2));
            const __mmask16 leftSecond = _mm512_cmpneq_epi32_mask(x0, p);
            const __mmask16 rightSecond = _mm512_cmpeq_epi32_mask(x1, _mm512_add_epi32(p, one));
            const __mmask16 rightAlone = (__mmask16)~(rightSecond | _mm512_cmpeq_epi32_mask(x1, p));
            I row[2][2];
            pairs(_mm512_add_epi32(y0, p), row[0][0], row[0][1]);
            pairs(_mm512_add_epi32(y1, p), row[1][0], row[1][1]);
            for (int k = 0; k < 2; k++) {
                I left = _mm512_mask_blend_epi32(leftSecond, row[k][0], row[k][1]);
                I right = _mm512_mask_blend_epi32(rightSecond, row[k][0], row[k][1]);
                if (rightAlone)
                    right = _mm512_mask_i32gather_epi32(right, rightAlone, _mm512_add_epi32(k ? y1 : y0, x1), texels, 4);
                out[2 * k] = colours(left);
                out[2 * k + 1] = colours(right);
            }
            return;
        }
        const I top = _mm512_add_epi32(y0, x0), bottom = _mm512_add_epi32(y1, x0);
        const I top0 = _mm512_broadcastd_epi32(_mm512_castsi512_si128(top));
        const I bottom0 = _mm512_broadcastd_epi32(_mm512_castsi512_si128(bottom));
        if ((_mm512_cmpeq_epi32_mask(top, top0) & _mm512_cmpeq_epi32_mask(bottom, bottom0)) == 0xFFFF) {
            // All sixteen pixels within one square of four texels: each texel fetched once.
            const int t0 = first(top), b0 = first(bottom);
            out[0] = colours(_mm512_set1_epi32((int)texels[t0]));
            out[1] = colours(_mm512_set1_epi32((int)texels[t0 + 1]));
            out[2] = colours(_mm512_set1_epi32((int)texels[b0]));
            out[3] = colours(_mm512_set1_epi32((int)texels[b0 + 1]));
            return;
        }
        // Every right texel follows its left one.
        I q[4];
        pairs(top, q[0], q[1]);
        pairs(bottom, q[2], q[3]);
        for (int k = 0; k < 4; k++)
            out[k] = colours(q[k]);
    }

    // The texels at sixteen offsets.
    static PL_LANEFN I fetch(const uint32_t *texels, I off) { return _mm512_i32gather_epi32(off, texels, 4); }

    // The byte offsets of sixteen packed positions on a 32-bit target (a surface is at most 8192
    // pixels a side: the offsets fit 31 bits).
    static PL_LANEFN I offsets(I pos, size_t cpitch)
    {
        const I rows = _mm512_mullo_epi32(_mm512_srli_epi32(pos, 16), _mm512_set1_epi32((int)cpitch));
        return _mm512_add_epi32(rows, _mm512_slli_epi32(_mm512_and_si512(pos, _mm512_set1_epi32(0xFFFF)), 2));
    }

    // The 32-bit pixels of the target at sixteen listed positions, in one gather.
    static PL_LANEFN I pixels(const uint8_t *cbase, size_t cpitch, const int32_t *pxs)
    {
        return _mm512_i32gather_epi32(offsets(loadu(pxs), cpitch), cbase, 1);
    }

    // Depths 0..1 in depth-buffer units, as s_quantize gives them: the unsigned conversion of
    // doubles in 0..2^32 truncates as the cast does, for 32-bit depths as for the narrower ones.
    static PL_LANEFN I quantize(F depth, double scale, bool z32)
    {
        (void)z32;
        const __m512d scalev = _mm512_set1_pd(scale), half = _mm512_set1_pd(0.5);
        const __m512d dlo = _mm512_cvtps_pd(_mm512_castps512_ps256(depth));
        const __m512d dhi = _mm512_cvtps_pd(_mm512_extractf32x8_ps(depth, 1));
        const __m256i lo = _mm512_cvttpd_epu32(_mm512_add_pd(_mm512_mul_pd(dlo, scalev), half));
        const __m256i hi = _mm512_cvttpd_epu32(_mm512_add_pd(_mm512_mul_pd(dhi, scalev), half));
        return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    }

    // Sixteen 16-bit words as 32-bit lanes.
    static PL_LANEFN I loadu16(const void *p) { return _mm512_cvtepu16_epi32(_mm256_loadu_si256((const __m256i *)p)); }

    // The pixels pos.. of the lanes set in passed go on the pass list, with their depths zq
    // where the triangle is not flat: packed to the front by a compress (sixteen words written).
    static PL_LANEFN void append(int passed, I zq, int32_t pos, bool flat, int32_t *list, uint32_t *zqs, int &n)
    {
        const __mmask16 m = (__mmask16)passed;
        storeu(list + n, _mm512_maskz_compress_epi32(m, _mm512_add_epi32(_mm512_set1_epi32(pos), steps())));
        if (!flat)
            storeu(zqs + n, _mm512_maskz_compress_epi32(m, zq));
        n += __builtin_popcount((unsigned)passed);
    }

    // The kept pixels (keep) of a group of count listed pixels that is not sixteen side by side.
    // Where their depths are not written here (the depth test wrote them), the colours go out in
    // one scatter. Else in pieces of pixels side by side in a row: each piece is one masked store,
    // its lanes moved to the front; the same for 32-bit depths.
    template <bool Z>
    static PL_LANEFN void scattered(const Ctx &ctx, I pos, I argb, int keep, int count, const int32_t *pxs,
                                    uint8_t *cbase, size_t cpitch, uint8_t *zbase, size_t zpitch, int zbytes,
                                    bool writeZ, bool flat, uint32_t zflat, const uint32_t *zqs)
    {
        if (!(Z && writeZ)) {
            _mm512_mask_i32scatter_epi32(cbase, (__mmask16)keep, offsets(pos, cpitch), argb, 1);
            return;
        }
        const I next = _mm512_permutexvar_epi32(
            _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15), pos);
        const int joined = (int)_mm512_cmpeq_epi32_mask(next, _mm512_add_epi32(pos, _mm512_set1_epi32(1)));
        const bool zPieces = Z && writeZ && zbytes == 4;
        const I zq = Z && writeZ ? (flat ? _mm512_set1_epi32((int)zflat) : loadu(zqs)) : _mm512_setzero_si512();
        // A piece ends at a lane the next one does not follow, and at the group's last lane.
        const unsigned ends = ~(unsigned)joined | 1u << (count - 1);
        for (int j0 = 0; j0 < count;) {
            const int j1 = __builtin_ctz(ends & (~0u << j0)) + 1;
            const int m = (keep & ((1 << j1) - 1)) >> j0;
            if (m) {
                const __mmask16 lanes = (__mmask16)m;
                const I from = _mm512_add_epi32(steps(), _mm512_set1_epi32(j0));
                const size_t row = (size_t)(pxs[j0] >> 16), col = (size_t)(pxs[j0] & 0xFFFF);
                _mm512_mask_storeu_epi32(cbase + row * cpitch + col * 4, lanes, _mm512_permutexvar_epi32(from, argb));
                if (zPieces) {
                    uint8_t *zp = zbase + row * zpitch + col * 4;
                    I z = _mm512_permutexvar_epi32(from, zq);
                    if (ctx.zMask != 0xFFFFFFFFu)
                        z = _mm512_or_si512(_mm512_and_si512(_mm512_maskz_loadu_epi32(lanes, zp),
                                                             _mm512_set1_epi32((int)~ctx.zMask)),
                                            z);
                    _mm512_mask_storeu_epi32(zp, lanes, z);
                }
            }
            j0 = j1;
        }
        if (Z && writeZ && !zPieces) {
            alignas(64) uint32_t zv[16];
            store(zv, zq);
            for (int j = 0; j < count; j++) {
                if (!(keep >> j & 1))
                    continue;
                uint8_t *zp = zbase + (size_t)(pxs[j] >> 16) * zpitch + (size_t)(pxs[j] & 0xFFFF) * zbytes;
                s_store(zp, zbytes, (s_load(zp, zbytes) & ~ctx.zMask) | zv[j]);
            }
        }
    }
};

#include "platform/device/plrasterlanes.h"

// depthRows with the compare bits (BITS) and the triangle's flatness (FLAT) fixed where they are
// not -1, so that the test's choice is made once, not once a group.
template <int BITS, int FLAT>
PL_LANEFN void depthRowsAs(uint32_t bits, uint32_t zMask, double zScale, float tx0, float ty0, float dz, float dzy,
                           float z0, uint8_t *zbase, size_t zpitch, int y0, const Run *runs, int rows, bool flat,
                           uint32_t zflat, int zbytes, bool writes, int32_t *list, uint32_t *zqs, int &n)
{
    if (BITS >= 0)
        bits = BITS;
    if (FLAT >= 0)
        flat = FLAT;
    // The count in a register of its own: the list's stores could otherwise change it, as far
    // as the compiler knows, and each group would wait to read it back.
    int listed = n;
    for (int i = 0; i < rows; i++) {
        const int py = y0 + i, xb = runs[i].xb, px = runs[i].xa;
        if (px > xb)
            continue;
        const float rz = z0 + dzy * ((float)py - ty0);
        depthRow(bits, zMask, zScale, tx0, dz, zbase + (size_t)py * zpitch, px, xb, rz, flat, zflat, zbytes, writes,
                 (int32_t)((uint32_t)py << 16), list, zqs, listed);
    }
    n = listed;
}

// The depth test of every row of a triangle in a tile (depthRow on each), in one call: the
// constants of the test are made once, not once a row; the common tests (less, less or equal) on
// a flat or sloping triangle each have their own loop.
void depthRows(uint32_t bits, uint32_t zMask, double zScale, float tx0, float ty0, float dz, float dzy, float z0,
               uint8_t *zbase, size_t zpitch, int y0, const Run *runs, int rows, bool flat, uint32_t zflat,
               int zbytes, bool writes, int32_t *list, uint32_t *zqs, int &n)
{
#define PL_ROWS(B, F)                                                                                          \
    return depthRowsAs<B, F>(bits, zMask, zScale, tx0, ty0, dz, dzy, z0, zbase, zpitch, y0, runs, rows, flat, \
                             zflat, zbytes, writes, list, zqs, n)
    if (bits == 3 && flat)
        PL_ROWS(3, 1);
    if (bits == 3)
        PL_ROWS(3, 0);
    if (bits == 1 && flat)
        PL_ROWS(1, 1);
    if (bits == 1)
        PL_ROWS(1, 0);
    PL_ROWS(-1, -1);
#undef PL_ROWS
}

// The covered pixels of each row of a triangle's box in a tile, every pixel of a row tested at
// once, sixteen lanes a step: e[i] is edge i's value (with its fill-rule bias) at the box's
// top-left pixel, step[i] and rowStep[i] what it gains a pixel right and a row down, and every
// value over the box fits 32 bits. The box is width pixels (at most 64) from column x, rows rows
// down. A pixel is covered where no edge's value is negative; a row's covered pixels are side by
// side (three half-planes meet in one run). runs[j] gets row j's run (xa > xb: none), bits[j] its
// pixels from bit 0 at x; gives how many pixels are covered. Lanes past the box may wrap round:
// they are not read.
template <int P>
int64_t coverParts(const int32_t e[3], const int32_t step[3], const int32_t rowStep[3], int x, int width, int rows,
                   Run *runs, uint64_t *bits)
{
    __m512i v[3][P], down[3];
    for (int i = 0; i < 3; i++) {
        const __m512i s = _mm512_set1_epi32(step[i]);
        __m512i at = _mm512_add_epi32(_mm512_set1_epi32(e[i]), _mm512_mullo_epi32(Lanes::steps(), s));
        for (int p = 0; p < P; p++) {
            v[i][p] = at;
            at = _mm512_add_epi32(at, _mm512_slli_epi32(s, 4));
        }
        down[i] = _mm512_set1_epi32(rowStep[i]);
    }
    const uint64_t inside = width >= 64 ? ~0ULL : (1ULL << width) - 1;
    int64_t covered = 0;
    for (int j = 0; j < rows; j++) {
        uint64_t outside = 0;
        for (int p = 0; p < P; p++) {
            // The sign of any of the three values: the lane's pixel lies outside an edge.
            const __m512i any = _mm512_ternarylogic_epi32(v[0][p], v[1][p], v[2][p], 0xFE);
            outside |= (uint64_t)_mm512_movepi32_mask(any) << (16 * p);
            for (int i = 0; i < 3; i++)
                v[i][p] = _mm512_add_epi32(v[i][p], down[i]);
        }
        const uint64_t m = ~outside & inside;
        bits[j] = m;
        if (m) {
            runs[j] = Run{x + __builtin_ctzll(m), x + 63 - __builtin_clzll(m)};
            covered += __builtin_popcountll(m);
        } else {
            runs[j] = Run{1, 0};
        }
    }
    return covered;
}

int64_t coverRows(const int32_t e[3], const int32_t step[3], const int32_t rowStep[3], int x, int width, int rows,
                  Run *runs, uint64_t *bits)
{
    switch ((width + 15) >> 4) {
    case 1: return coverParts<1>(e, step, rowStep, x, width, rows, runs, bits);
    case 2: return coverParts<2>(e, step, rowStep, x, width, rows, runs, bits);
    case 3: return coverParts<3>(e, step, rowStep, x, width, rows, runs, bits);
    default: return coverParts<4>(e, step, rowStep, x, width, rows, runs, bits);
    }
}

// count 32-bit words from p set to word, sixteen a store, the last few through a mask.
void fillWords(uint8_t *p, int count, uint32_t word)
{
    const __m512i v = _mm512_set1_epi32((int)word);
    int i = 0;
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_si512(p + 4 * (size_t)i, v);
    if (i < count)
        _mm512_mask_storeu_epi32(p + 4 * (size_t)i, (__mmask16)((1u << (count - i)) - 1), v);
}

}  // namespace w16
#undef PL_LANEROW

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

int64_t s_coverRows16(const int32_t e[3], const int32_t step[3], const int32_t rowStep[3], int x, int width, int rows,
                      Run *runs, uint64_t *bits)
{
    return w16::coverRows(e, step, rowStep, x, width, rows, runs, bits);
}

#undef PL_LANEFN

// The triangle loop for a 32-bit target, specialised by depth test, stage count, fog, source-alpha
// blending and the specular colour. The depth test runs first over every row of the triangle in
// the tile, leaving the list of pixels that pass; those go on in groups of four or eight, across
// rows, through the attributes the state reads and the colour arithmetic of the general path.
// It gives what the general path gives, bit for bit; s_pickSpan says which states it takes.
template <bool Z, int NS, bool FOG, bool BLEND, bool SPEC>
void s_triFast(const Ctx &ctx, const Tri &t, int y0, const Run *runs, int rows)
{
    // Room for a group's padding and for the sixteen words a packing store writes.
    alignas(64) int32_t list[TILE * TILE + 16];
    uint32_t zqs[TILE * TILE + 16];   // new depth of each listed pixel where the triangle is not flat
    int n = 0;
    const PlaneOf pz = s_plane(ctx, t, A_Z);
    const bool flat = pz.dx == 0.0f && pz.dy == 0.0f;
    uint32_t zflat = 0;
    int zbytes = 0;
    bool zWritten = false;   // the depth test wrote the passing pixels' depths
    // A specular colour that is black all over the triangle adds nothing: unless a stage reads it,
    // its planes are left out.
    Flats fl;
    fl.specLive = SPEC && ctx.specArg;
    if (SPEC && !fl.specLive)
        for (int k = 1; k < 4; k++) {
            const PlaneOf p = s_plane(ctx, t, A_S + k);
            fl.specLive |= p.a0 != 0.0f || p.dx != 0.0f || p.dy != 0.0f;
        }
    fl.uv0 = NS > 0 && ctx.needUv[0];
    fl.uv1 = NS > 0 && ctx.needUv[1];
    // A plane that does not change along x or y has one value at every pixel: a0 + 0 fy + 0 fx is
    // a0 (or the other zero, which converts alike) for the finite offsets of the pixels. Its
    // value at the triangle's origin stands for all of them.
    auto flatPlanes = [&](int k, int count) {
        for (int i = k; i < k + count; i++) {
            const PlaneOf p = s_plane(ctx, t, i);
            if (p.dx != 0.0f || p.dy != 0.0f)
                return false;
        }
        return true;
    };
    const __m128 zero = _mm_setzero_ps();
    w4::Plane pd[4], ps[4], pf;
    for (int k = 0; k < 4; k++) {
        pd[k].set(ctx, t, A_D + k);
        ps[k].set(ctx, t, A_S + k);
    }
    pf.set(ctx, t, A_S);
    fl.diffuseFlat = flatPlanes(A_D, 4);
    fl.specFlat = fl.specLive && flatPlanes(A_S, 4);
    fl.diffuseOne = (uint32_t)_mm_cvtsi128_si32(w4::pack(w4::planes(pd, zero, zero)));
    fl.specOne = fl.specLive ? (uint32_t)_mm_cvtsi128_si32(w4::pack(w4::planes(ps, zero, zero))) : 0;
    fl.fogFlat = FOG && flatPlanes(A_S, 1);
    fl.fogOne = FOG ? (uint32_t)_mm_cvtsi128_si32(w4::pairs(w4::bytes(pf.at(zero, zero)))) : 0;
    // A fog factor of 255 everywhere keeps the colour as it is (255 c / 255 rounds to c).
    fl.fogLive = FOG && !(fl.fogFlat && fl.fogOne == (255 << 16 | 255));
    uint8_t *zbase = Z ? ctx.z->pixels.data() : nullptr;
    const size_t zpitch = Z ? (size_t)ctx.z->pitch : 0;

    // One colour over the whole triangle (no texture, flat colours and fog) that replaces what is
    // there, with a depth test that always passes and one depth or none to write: the rows are
    // filled.
    bool untextured = true;
    for (int s = 0; s < NS; s++)
        untextured &= !ctx.stages[s].usesTexture;
    if (!BLEND && untextured && fl.diffuseFlat && (!fl.specLive || fl.specFlat) && (!fl.fogLive || fl.fogFlat) &&
        (!Z || (s_compareBits(ctx.zFunc) == 7 && (flat || !ctx.zWrite)))) {
        w4::Shader<NS, FOG> shader;
        shader.set(ctx, t, fl);
        const w4::C colour = shader.at(ctx, t, fl, zero, zero);
        const __m128i alpha = _mm_srli_epi32(colour.o, 16), ref = _mm_set1_epi32((int)ctx.alphaRef);
        if (ctx.alphaTest && !(w4::Lanes::mask(w4::passes(s_compareBits(ctx.alphaFunc), alpha, ref)) & 1))
            return;
        __m128i argb = w4::pack(colour);
        if (ctx.target->formatId == PL_FMT_X8R8G8B8)
            argb = _mm_and_si128(argb, _mm_set1_epi32(0xFFFFFF));
        const uint32_t word = (uint32_t)_mm_cvtsi128_si32(argb);
        const int zb = Z ? (int)ctx.z->bytesPerPixel : 0;
        const __m128i zword = _mm_set1_epi32((int)(Z ? s_quantize(ctx, pz.a0) : 0));
        const bool zWhole = zb == 4 && ctx.zMask == 0xFFFFFFFFu;
        uint8_t *cbase = ctx.target->pixels.data();
        const size_t cpitch = (size_t)ctx.target->pitch;
        for (int i = 0; i < rows; i++) {
            const int py = y0 + i, xa = runs[i].xa, xb = runs[i].xb;
            if (xa > xb)
                continue;
            uint8_t *crow = cbase + (size_t)py * cpitch;
            int px = xa;
            if (s_lanes == 16) {
                w16::fillWords(crow + (size_t)px * 4, xb - xa + 1, word);
                px = xb + 1;
            }
            for (; px + 3 <= xb; px += 4)
                _mm_storeu_si128((__m128i *)(crow + (size_t)px * 4), argb);
            for (; px <= xb; px++)
                memcpy(crow + (size_t)px * 4, &word, 4);
            if (!Z || !ctx.zWrite)
                continue;
            uint8_t *zrow = zbase + (size_t)py * zpitch;
            px = xa;
            if (zWhole && s_lanes == 16) {
                w16::fillWords(zrow + (size_t)px * 4, xb - xa + 1, (uint32_t)_mm_cvtsi128_si32(zword));
                px = xb + 1;
            }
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
            zflat = s_quantize(ctx, pz.a0);
        const uint32_t bits = s_compareBits(ctx.zFunc), mask = ctx.zMask;
        const double scale = ctx.zScale;
        const float tx0 = t.x0, dz = pz.dx;
        if (s_lanes == 16) {
            // Every row to its end, the last lanes of each masked. Where every pixel that passes
            // keeps its new depth (no alpha test), the depth is written with the test, while the
            // row's words are at hand.
            zWritten = ctx.zWrite && !ctx.alphaTest;
            w16::depthRows(bits, mask, scale, tx0, t.y0, dz, pz.dy, pz.a0, zbase, zpitch, y0, runs, rows, flat, zflat,
                           zbytes, zWritten, list, zqs, n);
            rows = 0;
        }
        for (int i = 0; i < rows; i++) {
            const int py = y0 + i, xb = runs[i].xb;
            int px = runs[i].xa;
            if (px > xb)
                continue;
            uint8_t *zrow = zbase + (size_t)py * zpitch;
            const float fy = (float)py - t.y0;
            const float rz = pz.a0 + pz.dy * fy;
            const int32_t rowPos = s_packPos(0, py);
            if (s_lanes == 8)
                px = w8::depthRow(bits, mask, scale, tx0, dz, zrow, px, xb, rz, flat, zflat, zbytes, false, rowPos, list,
                                  zqs, n);
            px = w4::depthRow(bits, mask, scale, tx0, dz, zrow, px, xb, rz, flat, zflat, zbytes, false, rowPos, list, zqs,
                              n);
            for (; px <= xb; px++) {
                uint32_t zq = zflat;
                if (!flat) {
                    float depth = rz + dz * ((float)px - tx0);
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
    const bool writeZ = Z && ctx.zWrite && !zWritten;
    if (s_lanes == 16)
        w16::groups<Z, NS, FOG, BLEND>(ctx, t, list, zqs, n, flat, zflat, zbytes, writeZ, fl);
    else if (s_lanes == 8)
        w8::groups<Z, NS, FOG, BLEND>(ctx, t, list, zqs, n, flat, zflat, zbytes, writeZ, fl);
    else
        w4::groups<Z, NS, FOG, BLEND>(ctx, t, list, zqs, n, flat, zflat, zbytes, writeZ, fl);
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

void plRasterFlushScene(void)
{
    s_flush(true);
}

void plRasterForget(const plSurface_t *s)
{
    if (!s)
        return;
    if (s == s_kept.target || s == s_kept.z)
        s_kept.valid = false;
    if (s_q.sumTarget && (s == s_q.sumTarget || s == s_q.sumZ))
        s_q.unknown = true;
}

void plRasterClear(plDevice_t *dev, uint32_t flags, uint32_t colorRaw, uint32_t depthRaw)
{
    // After queued work (or another waiting clear) the clear comes second.
    if (s_q.queued || s_q.clearFlags)
        s_flush();
    plSurface_t *target = dev->target, *z = (flags & PL_CLEAR_ZBUFFER) ? dev->z : nullptr;
    s_begin(target, dev->z, (int)target->width, (int)target->height);
    s_q.clearFlags = flags & (PL_CLEAR_TARGET | PL_CLEAR_ZBUFFER);
    s_q.clearTarget = target;
    s_q.clearZ = z;
    auto row = [](std::vector<uint8_t> &out, const plSurface_t *s, uint32_t raw) {
        out.resize((size_t)TILE * s->bytesPerPixel);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = (uint8_t)(raw >> (8 * (i % s->bytesPerPixel)));
    };
    if (flags & PL_CLEAR_TARGET)
        row(s_q.clearRow, target, colorRaw);
    if (z)
        row(s_q.clearDepthRow, z, depthRaw);
    if (s_q.unknown || !s_keepOn)
        return;
    // Colour and depth both cleared: the tiles' pixels follow from this clear on.
    bool whole = (flags & PL_CLEAR_TARGET) && (!dev->z || z);
    uint64_t sum = plDigestMix(plDigestMix(0x243F6A8885A308D3ULL, s_q.clearFlags), colorRaw);
    sum = plDigestMix(sum, z ? depthRaw : 0);
    for (size_t i = 0; i < s_q.sums.size(); i++) {
        s_q.sums[i] = whole ? sum : plDigestMix(s_q.sums[i], sum);
        s_q.closed[i] |= whole;
    }
    if (whole) {
        std::fill(s_q.over.begin(), s_q.over.end(), 0);
        std::fill(s_q.read.begin(), s_q.read.end(), 0);
    } else {
        // A clear of colour or depth alone leaves the other as it was: its pixels count as read.
        std::fill(s_q.read.begin(), s_q.read.end(), ~0ULL);
    }
}

void plRasterSetKeep(bool on)
{
    plRasterFlush();
    s_keepOn = on;
    s_kept.valid = false;
    s_q.unknown = true;
}

void plRasterTileCounts(uint64_t *drawn, uint64_t *kept)
{
    plRasterFlush();
    *drawn = s_tilesDrawn.load();
    *kept = s_tilesKept.load();
}

void plRasterSetSpecialised(bool on)
{
    plRasterFlush();
    s_specialised = on;
    s_kept.valid = false;   // a frame drawn again in the other mode is drawn whole
}

bool plRasterSetWide(bool on)
{
    plRasterFlush();
    return plRasterSetLanes(on ? 16 : 4) > 4;
}

uint32_t plRasterSetLanes(uint32_t lanes)
{
    plRasterFlush();
    const int widest = s_widest();
    s_lanes = lanes >= 16 && widest >= 16 ? 16 : (lanes >= 8 && widest >= 8 ? 8 : 4);
    s_kept.valid = false;
    return (uint32_t)s_lanes;
}

void plDeviceSetThreads(uint32_t count)
{
    plRasterFlush();
    plWorkersSetThreads(count);
    s_kept.valid = false;
}

void plRasterBeginDraw(plDevice_t *dev)
{
    // Queued triangles draw first when this draw goes to other surfaces, or when it samples a
    // texture whose sampling copy is about to be made again (it may be the target itself). A
    // texture bound to a stage that does not read it is not brought up to date, so it does not
    // drain the queue either.
    const int stagesOn = s_stagesOn(dev);
    if (s_q.queued || s_q.clearFlags) {
        bool flush = s_q.target != dev->target || s_q.z != dev->z;
        for (int s = 0; s < stagesOn && s_q.queued; s++)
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
                                          (l->width & (l->width - 1)) == 0, (l->height & (l->height - 1)) == 0,
                                          (float)l->width, (float)l->height});
            }
        }
        if (st.levels.empty())
            st.usesTexture = false;   // a stage without a texture samples opaque white
        st.needsRho = st.usesTexture && (st.mag != st.min || (st.mip != PL_TFP_NONE && st.levels.size() > 1));
        if (st.usesTexture)
            c.needUv[st.texIndex] = true;
        const Level &l0 = st.levels.empty() ? Level{nullptr, 0, 0, 0, false, false, 0.0f, 0.0f} : st.levels[0];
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
    s_pickPlanes(c);
    c.overwrites = !c.blend && !c.alphaTest && (!dev->z || (c.zEnable && c.zWrite && c.zFunc == PL_CMP_ALWAYS));
    // The draw's digest: the device's states and the surfaces it draws to and samples, each
    // texture level by its stamp (which every change of its pixels moves).
    uint64_t h = s_digestWide(0x13198A2E03707344ULL, dev->rs, sizeof dev->rs);
    h = s_digestWide(h, dev->tss, sizeof dev->tss);
    h = plDigestMix(h, (uint64_t)(uintptr_t)c.target);
    h = plDigestMix(h, (uint64_t)(uintptr_t)c.z);
    for (int s = 0; s < 2; s++)
        for (plSurface_t *l = dev->textures[s]; l; l = plSurfaceGetLevel(l, 1))
            h = plDigestMix(plDigestMix(h, l->stamp), (uint64_t)l->width << 32 | l->height);
    s_drawSum = h;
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
    plRasterForget(s_cur.target);
    plRasterForget(s_cur.z);
    s_lineLinear(s_cur, A, B);
}

void plRasterPoint(plDevice_t *dev, const plRasterVertex_t *v)
{
    (void)dev;
    const Ctx &ctx = s_cur;
    if (!s_finite(v))
        return;
    s_flush();
    plRasterForget(ctx.target);
    plRasterForget(ctx.z);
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
