// Table roots (exact at table points, the documented oddities at 0 and at the exponent bump)
// and the row-vector transforms.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/y3dfastmath.h"

static float FromBits(uint32_t b)
{
    float f;
    // Copying the bytes reinterprets the pattern without the aliasing violation a pointer cast
    // would cause.
    std::memcpy(&f, &b, 4);
    return f;
}

static uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(FastRoots, NamedValues)
{
    EXPECT_EQ(ygFastSqrt(1.0f), 1.0f);
    EXPECT_EQ(ygFastSqrt(4.0f), 2.0f);
    EXPECT_EQ(ygFastSqrt(2.0f), 1.4142135f);
    // These bounds match reading exponent byte 0 as a normal 2^-127: its root is 2^-63.5, which is
    // sqrt(2) * 2^-64, and the inverse is sqrt(2) * 2^63.
    EXPECT_EQ(ygFastSqrt(0.0f), std::ldexp((float)M_SQRT2, -64));  // about 7.7e-20, not 0
    EXPECT_EQ(Y3D_FastInvSqrt(4.0f), 0.5f);                          // through the exponent bump
    EXPECT_EQ(Y3D_FastInvSqrt(1.0f), 1.0f);
    EXPECT_EQ(Y3D_FastInvSqrt(2.0f), 0.70710677f);
    EXPECT_EQ(Y3D_FastInvSqrt(0.0f), std::ldexp((float)M_SQRT2, 63));  // about 1.3e19
    // Only the top 11 mantissa bits take part.
    EXPECT_EQ(ygFastSqrt(2.0f + 1.0f / 4096), ygFastSqrt(2.0f));
    // Exponent byte 255 (infinity, NaN) keeps exponent byte 255.
    EXPECT_EQ((Bits(Y3D_FastInvSqrt(INFINITY)) >> 23) & 0xFF, 255u);
    // Only the exponent bits are compared, because a NaN result would be unequal even to itself.
    EXPECT_EQ((Bits(Y3D_FastInvSqrt(NAN)) >> 23) & 0xFF, 255u);
}

// At every input whose mantissa fits the 11 table bits the result is the correctly rounded root.
TEST(FastRoots, ExactAtEveryTablePoint)
{
    // Both exponent parities and both ends of the normal range, 1 and 254, are covered; bytes 0
    // and 255 have no exact root to match.
    const int exps[] = {1, 2, 63, 100, 126, 127, 128, 129, 200, 253, 254};
    int bad = 0;
    for (int e : exps) {
        for (uint32_t m = 0; m < 2048; m++) {
            // The shift puts m in the top 11 of the 23 mantissa bits, so e = 127 with m = 1 gives
            // 1 + 1/2048.
            float x = FromBits(((uint32_t)e << 23) | (m << 12));
            float s = (float)std::sqrt((double)x);
            float r = (float)(1.0L / std::sqrt((long double)x));
            if (ygFastSqrt(x) != s || Y3D_FastInvSqrt(x) != r) {
                // Every mismatch is counted, but only the first four are printed.
                if (++bad < 5)
                    ADD_FAILURE() << "x=" << x << " sqrt " << ygFastSqrt(x) << " want " << s
                                  << " rsqrt " << Y3D_FastInvSqrt(x) << " want " << r;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(FastRoots, RelativeErrorBetweenTablePoints)
{
    // Dropping the low 12 mantissa bits lowers x by under 1/2048, which moves a root by about half
    // that, so the bound leaves some room.
    for (float x = 1e-6f; x < 1e7f; x *= 1.0137f) {
        EXPECT_NEAR(ygFastSqrt(x) / std::sqrt((double)x), 1.0, 1.0 / 2048) << x;
        EXPECT_NEAR(Y3D_FastInvSqrt(x) * std::sqrt((double)x), 1.0, 1.0 / 2048) << x;
    }
}

TEST(FastRoots, Vec3Normalize)
{
    float v[3] = {3, 0, 4};
    Y3D_Vec3Normalize(v);
    EXPECT_NEAR(v[0], 0.6f, 1e-3);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], 0.8f, 1e-3);
    // An infinite reciprocal length would turn these zeros into NaN and fail the comparisons.
    float z[3] = {0, 0, 0};
    Y3D_Vec3Normalize(z);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_EQ(z[1], 0.0f);
    EXPECT_EQ(z[2], 0.0f);
}

TEST(RowTransforms, MultiplyMayWriteIntoAnInput)
{
    float a[16], b[16], third[16];
    for (int i = 0; i < 16; i++) {
        // Entries are multiples of 1/2 here and 1/4 below, so products and sums are exact in
        // float.
        a[i] = (float)(i * 3 % 7) - 2.5f;
        b[i] = (float)(i * 5 % 11) * 0.25f;
    }
    Y3D_MatrixMultiply(a, b, third);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float want = 0;
            for (int k = 0; k < 4; k++)
                want += a[4 * r + k] * b[4 * k + c];
            EXPECT_FLOAT_EQ(third[4 * r + c], want);
        }
    // Copies take the overwriting, so a and b stay intact for the second call.
    float a2[16], b2[16];
    std::memcpy(a2, a, sizeof a);
    std::memcpy(b2, b, sizeof b);
    Y3D_MatrixMultiply(a2, b, a2);
    Y3D_MatrixMultiply(a, b2, b2);
    EXPECT_EQ(std::memcmp(a2, third, sizeof third), 0);
    EXPECT_EQ(std::memcmp(b2, third, sizeof third), 0);
}

TEST(RowTransforms, TranslateRotateAndTransformPoint2D)
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Y3D_MatrixRotateZ(m, (float)M_PI_2);  // p·R turns (1, 0) to (0, 1)
    // In the opposite order the offset would be rotated too, and (10, 20) would end up as (-20,
    // 10).
    Y3D_MatrixTranslate(m, 10, 20, 30);   // then the translation applies
    EXPECT_EQ(m[12], 10.0f);
    EXPECT_EQ(m[13], 20.0f);
    EXPECT_EQ(m[14], 30.0f);
    float x, y;
    Y3D_MatrixTransformPoint2D(1, 0, m, &x, &y);
    EXPECT_NEAR(x, 10.0f, 1e-6);
    EXPECT_NEAR(y, 21.0f, 1e-6);
    // (0, 2) turns to (-2, 0), then moves to (8, 20).
    Y3D_MatrixTransformPoint2D(0, 2, m, &x, &y);
    EXPECT_NEAR(x, 8.0f, 1e-6);
    EXPECT_NEAR(y, 20.0f, 1e-6);
}
