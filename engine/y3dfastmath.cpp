// Table roots: the result's exponent and mantissa come from two look-ups and an or, no division
// and no iteration. The tables are built at compile time with exact integer arithmetic, so every
// mantissa entry is the correctly rounded one.
#include "engine/y3dfastmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// round(sqrt(num / den)), ties impossible for the inputs used here; exact in integers.
constexpr uint64_t s_RoundSqrtRatio(unsigned __int128 num, unsigned __int128 den)
{
    // Largest r with r - 1/2 <= sqrt(num / den), i.e. (2r - 1)^2 den <= 4 num.
    uint64_t lo = 1, hi = uint64_t(1) << 26;
    while (lo < hi) {
        uint64_t mid = (lo + hi + 1) / 2;
        unsigned __int128 odd = 2 * (unsigned __int128)mid - 1;
        if (odd * odd * den <= 4 * num)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

struct RootTables {
    uint32_t sqrtMant[4096];
    uint32_t sqrtExp[256];
    uint32_t rsqrtMant[4096];
    uint32_t rsqrtExp[256];
};

constexpr int s_FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
constexpr int s_CeilHalf(int v) { return v >= 0 ? (v + 1) / 2 : -((-v) / 2); }

constexpr RootTables s_BuildTables()
{
    RootTables t{};
    for (int i = 0; i < 4096; i++) {
        uint64_t m = 2048 + (i & 2047);      // f = m / 2048
        bool odd = (i & 2048) != 0;          // odd unbiased exponent: root of 2 f
        // Scaled by 2^23 the results lie in [2^23, 2^24]; the low 23 bits are the mantissa
        // (2^24, the value 2.0, leaves 0).
        uint64_t s = odd ? s_RoundSqrtRatio((unsigned __int128)m << 36, 1)
                         : s_RoundSqrtRatio((unsigned __int128)m << 35, 1);
        uint64_t r = odd ? s_RoundSqrtRatio((unsigned __int128)1 << 58, m)   // sqrt(2 / f)
                         : s_RoundSqrtRatio((unsigned __int128)1 << 59, m);  // 2 / sqrt(f)
        t.sqrtMant[i] = (uint32_t)(s & 0x7FFFFF);
        t.rsqrtMant[i] = (uint32_t)(r & 0x7FFFFF);
    }
    for (int e = 0; e < 256; e++) {
        t.sqrtExp[e] = (uint32_t)(s_FloorHalf(e - 127) + 127) << 23;
        t.rsqrtExp[e] = e == 255 ? 255u << 23 : (uint32_t)(127 - s_CeilHalf(e - 126)) << 23;
    }
    return t;
}

constexpr RootTables s_Tables = s_BuildTables();

inline uint32_t s_Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

inline float s_Float(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}

} // namespace

float ygFastSqrt(float x)
{
    uint32_t b = s_Bits(x);
    uint32_t e = (b >> 23) & 0xFF;      // the sign bit stays out of the table index
    uint32_t i = ((b & 0xFFFFFF) ^ 0x800000) >> 12;
    return s_Float(s_Tables.sqrtExp[e] | s_Tables.sqrtMant[i]);
}

float Y3D_FastInvSqrt(float x)
{
    uint32_t b = s_Bits(x);
    uint32_t e = (b >> 23) & 0xFF;
    uint32_t i = ((b & 0xFFFFFF) ^ 0x800000) >> 12;
    uint32_t m = s_Tables.rsqrtMant[i];
    uint32_t ex = s_Tables.rsqrtExp[e];
    // Mantissa 0 stands for the value 2.0: one exponent higher. Exponent byte 255 (infinity,
    // NaN) has no higher exponent and stays 255 rather than carrying into the sign bit.
    if (m == 0 && ex != 0x7F800000u)
        return s_Float(ex + 0x800000);
    return s_Float(ex | m);
}

void Y3D_Vec3Normalize(float *v)
{
    float s = v[2] * v[2] + (v[1] * v[1] + v[0] * v[0]);
    float k = Y3D_FastInvSqrt(s);
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

void Y3D_MatrixMultiply(const float *a, const float *b, float *out)
{
    float t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                           a[4 * r + 3] * b[12 + c];
    std::memcpy(out, t, sizeof t);
}

void Y3D_MatrixTranslate(float *m, float x, float y, float z)
{
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    Y3D_MatrixMultiply(m, t, m);
}

void Y3D_MatrixRotateZ(float *m, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Y3D_MatrixMultiply(m, r, m);
}

void Y3D_MatrixTransformPoint2D(float x, float y, const float *m, float *xOut, float *yOut)
{
    *xOut = x * m[0] + y * m[4] + m[12];
    *yOut = x * m[1] + y * m[5] + m[13];
}
