// Vector and matrix maths: the sine table and its count, constructors, in-place products and the
// two inverses with their singular cases.
#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/ygmath.h"

static void ExpectMatrixNear(const float *a, const float *b, float tol)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(SineTable, EntriesAndReferenceCount)
{
    // Engines that earlier tests started may still hold references: the count is taken from here.
    const int held = ygSineTableRefCount();
    ygSineTableInit();
    EXPECT_EQ(ygSineTableRefCount(), held + 1);
    EXPECT_EQ(ygSineTable[0], 0.0f);
    EXPECT_EQ(ygSineTable[900], 1.0f);                   // sin 90, and the cosine of 0
    EXPECT_EQ(ygSineTable[4499], (float)std::sin((double)(4499.0f * 0.0017453292f)));
    EXPECT_NEAR(ygSineTable[300], 0.5f, 1e-7);           // sin 30
    EXPECT_NEAR(ygSineTable[600 + 900], 0.5f, 1e-6);     // cos 60
    EXPECT_NEAR(ygSineTable[3599], -0.0017453f, 1e-6);
    // A second reference does not refill; dropping to 0 does not clear. The marked entry is put
    // back: the table is the whole process's.
    const float kept = ygSineTable[5];
    ygSineTable[5] = 42.0f;
    ygSineTableInit();
    EXPECT_EQ(ygSineTable[5], 42.0f);
    ygSineTable[5] = kept;
    for (int i = 0; i < held + 2; i++)
        ygSineTableRelease();
    EXPECT_EQ(ygSineTableRefCount(), 0);
    EXPECT_EQ(ygSineTable[900], 1.0f);
    for (int i = 0; i < held; i++)   // the earlier holders' references again
        ygSineTableInit();
}

TEST(VectorMaths, LengthsAndNormalisation)
{
    const float v2[2] = {3, 4}, v3[3] = {2, 3, 6}, v4[4] = {1, 1, 1, 1};
    EXPECT_EQ(ygVec2Length(v2), 5.0f);
    EXPECT_EQ(ygVec3Length(v3), 7.0f);
    EXPECT_EQ(ygVec4Length(v4), 2.0f);
    float n2[2] = {3, 4};
    ygVec2Normalize(n2);
    EXPECT_NEAR(n2[0], 0.6f, 1e-3);
    EXPECT_NEAR(n2[1], 0.8f, 1e-3);
    float n4[4] = {1, 1, 1, 1};
    ygVec4Normalize(n4);
    for (float c : n4)
        EXPECT_EQ(c, 0.5f);
}

TEST(MatrixMaths, RotationsTurnTheRightWay)
{
    Y3DMATRIX r;
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float out[3];
    struct Case {
        void (*build)(float *, float);
        const float *from, *to;
    } cases[] = {
        {ygMatrixRotationZ, x, y},
        {ygMatrixRotationX, y, z},
        {ygMatrixRotationY, z, x},
    };
    for (const Case &c : cases) {
        c.build(r, 900);
        ygMatrixRotateVector(r, c.from, out);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], c.to[i], 1e-6);
        EXPECT_EQ(r[15], 1.0f);
    }
}

TEST(MatrixMaths, RotateAxis)
{
    Y3DMATRIX r, z;
    ygMatrixRotateAxis(r, 0, 0, 0, 450);
    EXPECT_EQ(std::memcmp(r, Y3D_IdentityMatrix, sizeof r), 0);  // zero axis: identity
    ygMatrixRotateAxis(r, 0, 0, 1, 375);
    ygMatrixRotationZ(z, 375);
    ExpectMatrixNear(r, z, 1e-6f);
    // Unnormalised axis (1, 1, 1), a third of a turn: x -> y -> z.
    ygMatrixRotateAxis(r, 2, 2, 2, 1200);
    const float x[3] = {1, 0, 0};
    float out[3];
    ygMatrixRotateVector(r, x, out);
    EXPECT_NEAR(out[0], 0, 1e-3);
    EXPECT_NEAR(out[1], 1, 1e-3);
    EXPECT_NEAR(out[2], 0, 1e-3);
    EXPECT_EQ(r[3], 0.0f);
    EXPECT_EQ(r[7], 0.0f);
    EXPECT_EQ(r[11], 0.0f);
}

TEST(MatrixMaths, ReflectionMirrorsAPoint)
{
    Y3DMATRIX m;
    ygMatrixReflection(m, 0, 0, 1, -5);  // the plane z = 5
    const float p[3] = {1, 2, 8};
    float out[4];
    ygMatrixTransformPoint(m, p, out);
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 2);
    EXPECT_FLOAT_EQ(out[2], 2);
    EXPECT_FLOAT_EQ(out[3], 1);
}

TEST(MatrixMaths, InPlaceProductsApplyTheirFactorFirst)
{
    Y3DMATRIX m, t;
    std::memcpy(m, Y3D_IdentityMatrix, sizeof m);
    ygMatrixTranslate(m, 1, 2, 3);
    ygMatrixTranslation(t, 1, 2, 3);
    EXPECT_EQ(std::memcmp(m, t, sizeof m), 0);

    // R·T: the translation column is R·(x, y, z).
    ygMatrixRotationZ(m, 900);
    ygMatrixTranslate(m, 1, 2, 3);
    EXPECT_NEAR(m[3], -2, 1e-6);
    EXPECT_NEAR(m[7], 1, 1e-6);
    EXPECT_NEAR(m[11], 3, 1e-6);

    // S then R about x, applied to a point: scale first, rotate afterwards would differ.
    std::memcpy(m, Y3D_IdentityMatrix, sizeof m);
    ygMatrixRotateX(m, 900);
    ygMatrixScale(m, 1, 2, 3);
    const float p[3] = {1, 1, 1};
    float out[4];
    ygMatrixTransformPoint(m, p, out);  // R·S·p = R·(1, 2, 3) = (1, -3, 2)
    EXPECT_NEAR(out[0], 1, 1e-6);
    EXPECT_NEAR(out[1], -3, 1e-6);
    EXPECT_NEAR(out[2], 2, 1e-6);
    EXPECT_EQ(out[3], 1.0f);

    std::memcpy(m, Y3D_IdentityMatrix, sizeof m);
    ygMatrixRotateY(m, 900);
    ygMatrixRotateZ(m, 900);
    const float x[3] = {1, 0, 0};
    ygMatrixRotateVector(m, x, out);  // Ry·Rz·x = Ry·y = y
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[1], 1, 1e-6);
    EXPECT_NEAR(out[2], 0, 1e-6);
}

TEST(MatrixMaths, TransposeAndTwoFloatTransform)
{
    Y3DMATRIX m, t;
    for (int i = 0; i < 16; i++)
        m[i] = (float)i;
    ygMatrixTranspose(m, t);
    EXPECT_EQ(t[1], 4.0f);
    EXPECT_EQ(t[4], 1.0f);
    EXPECT_EQ(t[11], 14.0f);
    const float v[2] = {1, 2};
    float out[2];
    ygMatrixTransformVector2(m, v, out);
    EXPECT_EQ(out[0], 0 * 1 + 1 * 2.0f);
    EXPECT_EQ(out[1], 4 * 1 + 5 * 2.0f);
}

TEST(MatrixMaths, InverseOfAnAffineColumnMatrix)
{
    Y3DMATRIX m, s, inv, prod;
    ygMatrixRotateAxis(m, 1, 2, 3, 700);
    ygMatrixScale(m, 2, 0.5f, 4);
    ygMatrixTranslation(s, 5, -6, 7);
    ygMatrixMultiply(s, m, prod);
    EXPECT_EQ(ygMatrixInverse(prod, inv), 1);
    ygMatrixMultiply(prod, inv, m);
    ExpectMatrixNear(m, Y3D_IdentityMatrix, 1e-5f);

    // Singular 3x3: still 1, with every cofactor multiplied by ten million.
    const Y3DMATRIX sing = {1, 2, 3, 10, 2, 4, 6, 20, 1, 1, 1, 30, 0, 0, 0, 1};
    EXPECT_EQ(ygMatrixInverse(sing, inv), 1);
    EXPECT_EQ(inv[0], (4.0f * 1 - 1 * 6) * 1e7f);  // m5 m10 - m9 m6
    EXPECT_EQ(inv[1], (1.0f * 3 - 1 * 2) * 1e7f);  // m9 m2 - m10 m1
    EXPECT_EQ(inv[10], (4.0f * 1 - 2 * 2) * 1e7f);  // m5 m0 - m4 m1
    EXPECT_EQ(inv[15], 1.0f);
}

TEST(MatrixMaths, CheckedInverseOfARowMatrix)
{
    // Row-vector layout: translation in 12, 13, 14; elements 3, 7, 11 are not read.
    Y3DMATRIX col, row, inv, prod;
    ygMatrixRotateAxis(col, -1, 2, 0.5f, 1234);
    ygMatrixScale(col, 3, 3, 0.25f);
    ygMatrixTranspose(col, row);
    row[12] = 8;
    row[13] = -9;
    row[14] = 10;
    row[3] = 99;  // garbage that must be ignored
    EXPECT_EQ(ygMatrixInverseChecked(row, inv), 1);
    EXPECT_EQ(inv[3], 0.0f);
    EXPECT_EQ(inv[15], 1.0f);
    row[3] = 0;
    ygMatrixMultiply(row, inv, prod);
    ExpectMatrixNear(prod, Y3D_IdentityMatrix, 1e-5f);

    // Singular matrices, including the all-zero one, leave the output as it was.
    const Y3DMATRIX sing = {1, 2, 3, 0, 2, 4, 6, 0, 1, 1, 1, 0, 5, 5, 5, 1};
    const Y3DMATRIX zero = {};
    for (const float *m : {sing, zero}) {
        float out[16];
        for (float &f : out)
            f = 7.0f;
        EXPECT_EQ(ygMatrixInverseChecked(m, out), 0);
        for (float f : out)
            EXPECT_EQ(f, 7.0f);
    }
}

// Values from damaged records (NaN, far out of range) give 0 or the limits, never undefined casts.
TEST(Truncation, TowardZeroWithNotANumberAndRangeHeld)
{
    const struct {
        double v;
        int want;
    } cases[] = {{2.9, 2},          {-2.9, -2},         {0.0, 0},           {std::nan(""), 0},
                 {1e300, INT_MAX},  {-1e300, INT_MIN},  {2147483647.5, INT_MAX}, {-2147483648.0, INT_MIN},
                 {2147483646.9, 2147483646}};
    for (const auto &c : cases)
        EXPECT_EQ(ygTruncInt(c.v), c.want) << c.v;
}
