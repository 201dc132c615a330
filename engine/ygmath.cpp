// Vector and matrix maths over plain float arrays; nothing here allocates.
#include "engine/ygmath.h"

#include <climits>
#include <cmath>
#include <cstring>

// Tenths of a degree to radians, as the single-precision constant every angle goes through.
static const float s_TenthToRad = 0.0017453292f;

// Four rows of four, so element (row, column) is at 4 * row + column. The builders below start
// from a copy of this and fill in only what differs, with translations at 3, 7 and 11.
const Y3DMATRIX Y3D_IdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ygSineTable[YG_SINE_TABLE_SIZE];
static int s_SineRefs;

// Only the call that raises the count from 0 fills the table. Entry i is the sine of i tenths of a
// degree, so entry 300 is about 0.5.
void ygSineTableInit(void)
{
    if (++s_SineRefs != 1)
        return;
    for (int i = 0; i < YG_SINE_TABLE_SIZE; i++) {
        float rad = (float)i * s_TenthToRad;
        ygSineTable[i] = (float)std::sin((double)rad);
    }
}

// Only lowers the count; the values stay in the table, and the next init from 0 computes them
// again.
void ygSineTableRelease(void)
{
    s_SineRefs--;
}

int ygSineTableRefCount(void)
{
    return s_SineRefs;
}

float ygVec2Length(const float *v)
{
    return ygFastSqrt(v[0] * v[0] + v[1] * v[1]);
}

float ygVec3Length(const float *v)
{
    return ygFastSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float ygVec4Length(const float *v)
{
    return ygFastSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
}

// Scales by the reciprocal root from Y3D_FastInvSqrt, so the new length is as close to 1 as that
// function is exact.
void ygVec2Normalize(float *v)
{
    float k = Y3D_FastInvSqrt(v[0] * v[0] + v[1] * v[1]);
    v[0] *= k;
    v[1] *= k;
}

void ygVec4Normalize(float *v)
{
    float k = Y3D_FastInvSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    for (int i = 0; i < 4; i++)
        v[i] *= k;
}

static void s_CosSin(float angle, float *c, float *s)
{
    // The product is rounded to float before the double-precision calls, so the results carry that
    // rounding.
    float rad = angle * s_TenthToRad;
    *c = (float)std::cos((double)rad);
    *s = (float)std::sin((double)rad);
}

void ygMatrixTranslation(float *out, float x, float y, float z)
{
    std::memcpy(out, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    out[3] = x;
    out[7] = y;
    out[11] = z;
}

// A rotation by 900 (90 degrees) turns +Y into +Z.
void ygMatrixRotationX(float *out, float angle)
{
    float c, s;
    s_CosSin(angle, &c, &s);
    std::memcpy(out, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    out[5] = c;
    out[6] = -s;
    out[9] = s;
    out[10] = c;
}

// The signs are mirrored against the X and Z versions: 900 turns +Z into +X.
void ygMatrixRotationY(float *out, float angle)
{
    float c, s;
    s_CosSin(angle, &c, &s);
    std::memcpy(out, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    out[0] = c;
    out[2] = s;
    out[8] = -s;
    out[10] = c;
}

// A rotation by 900 turns +X into +Y.
void ygMatrixRotationZ(float *out, float angle)
{
    float c, s;
    s_CosSin(angle, &c, &s);
    std::memcpy(out, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    out[0] = c;
    out[1] = -s;
    out[4] = s;
    out[5] = c;
}

// The axis may have any length, as it is scaled to 1 first; a zero axis leaves the identity. The
// axis (0, 0, 2) with 900 gives about the same matrix as ygMatrixRotationZ with 900.
void ygMatrixRotateAxis(float *out, float x, float y, float z, float angle)
{
    std::memcpy(out, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    // The table root of 0 is not 0, so the zero axis is recognised by its squared length.
    float sq = x * x + y * y + z * z;
    if (sq == 0.0f)
        return;
    float inv = 1.0f / ygFastSqrt(sq);
    x *= inv;
    y *= inv;
    z *= inv;
    float c, s;
    s_CosSin(angle, &c, &s);
    float t = 1.0f - c;
    out[0] = t * x * x + c;
    out[1] = t * x * y - s * z;
    out[2] = t * x * z + s * y;
    out[4] = t * x * y + s * z;
    out[5] = t * y * y + c;
    out[6] = t * y * z - s * x;
    out[8] = t * x * z - s * y;
    out[9] = t * y * z + s * x;
    out[10] = t * z * z + c;
}

// Mirrors points across the plane ax + by + cz + d = 0. The normal (a, b, c) must have length 1,
// or the result also scales. For (0, 1, 0) and d = -3, a point at y = 5 goes to -5 + 6 = 1.
void ygMatrixReflection(float *out, float a, float b, float c, float d)
{
    const float n[3] = {a, b, c};
    for (int r = 0; r < 3; r++) {
        for (int k = 0; k < 3; k++)
            out[4 * r + k] = (r == k ? 1.0f : 0.0f) - 2.0f * n[r] * n[k];
        out[4 * r + 3] = -2.0f * n[r] * d;
    }
    out[12] = 0;
    out[13] = 0;
    out[14] = 0;
    out[15] = 1;
}

// With column vectors the product applies b first, then a. out must not overlap a or b, because
// elements are written while the inputs are still being read.
void ygMatrixMultiply(const float *a, const float *b, float *out)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                             a[4 * i + 3] * b[12 + j];
}

// m = m·f through a copy of m, so the in-place products need no shared scratch.
static void s_MultiplyInPlace(float *m, const float *f)
{
    Y3DMATRIX copy;
    std::memcpy(copy, m, sizeof copy);
    ygMatrixMultiply(copy, f, m);
}

// Multiplies on the right, so points are moved before the transform already in m acts on them. The
// scale and rotate calls below follow the same order.
void ygMatrixTranslate(float *m, float x, float y, float z)
{
    Y3DMATRIX t;
    ygMatrixTranslation(t, x, y, z);
    s_MultiplyInPlace(m, t);
}

void ygMatrixScale(float *m, float x, float y, float z)
{
    Y3DMATRIX s;
    std::memcpy(s, Y3D_IdentityMatrix, sizeof s);
    s[0] = x;
    s[5] = y;
    s[10] = z;
    s_MultiplyInPlace(m, s);
}

void ygMatrixRotateX(float *m, float angle)
{
    Y3DMATRIX r;
    ygMatrixRotationX(r, angle);
    s_MultiplyInPlace(m, r);
}

void ygMatrixRotateY(float *m, float angle)
{
    Y3DMATRIX r;
    ygMatrixRotationY(r, angle);
    s_MultiplyInPlace(m, r);
}

void ygMatrixRotateZ(float *m, float angle)
{
    Y3DMATRIX r;
    ygMatrixRotationZ(r, angle);
    s_MultiplyInPlace(m, r);
}

// in and out must be different arrays, or values would be overwritten before they are read.
void ygMatrixTranspose(const float *in, float *out)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = in[4 * j + i];
}

// Inverts a matrix whose last row is 0, 0, 0, 1, with its translation at 3, 7 and 11. It returns 1
// in every case; in may equal out, since the result is built in a local copy.
int ygMatrixInverse(const float *in, float *out)
{
    const float *m = in;
    Y3DMATRIX o;
    o[0] = m[5] * m[10] - m[9] * m[6];
    o[1] = m[9] * m[2] - m[10] * m[1];
    o[2] = m[6] * m[1] - m[5] * m[2];
    o[4] = m[8] * m[6] - m[10] * m[4];
    o[5] = m[0] * m[10] - m[8] * m[2];
    o[6] = m[4] * m[2] - m[0] * m[6];
    o[8] = m[9] * m[4] - m[5] * m[8];
    o[9] = m[8] * m[1] - m[9] * m[0];
    o[10] = m[5] * m[0] - m[4] * m[1];
    float det = m[0] * o[0] + m[1] * o[4] + m[2] * o[8];
    // A determinant of exactly 0 has no reciprocal, so a large factor takes its place and the
    // output stays free of a division by zero.
    float k = det == 0.0f ? 1e7f : 1.0f / det;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            o[4 * r + c] *= k;
        // The new translation is the old one turned by the inverted 3x3 part and negated, so that
        // row has to be scaled first.
        o[4 * r + 3] = -(o[4 * r] * m[3] + o[4 * r + 1] * m[7] + o[4 * r + 2] * m[11]);
    }
    o[12] = 0;
    o[13] = 0;
    o[14] = 0;
    o[15] = 1;
    std::memcpy(out, o, sizeof o);
    return 1;
}

// Expects the other layout: translation at 12, 13 and 14 and a last column of 0, 0, 0, 1. A
// singular matrix gives 0 and leaves out untouched.
int ygMatrixInverseChecked(const float *in, float *out)
{
    const float *m = in;
    // The six terms of the 3x3 determinant, summed by sign so that cancellation can be judged.
    const double terms[6] = {
        (double)m[0] * m[5] * m[10],  (double)m[4] * m[9] * m[2],   (double)m[8] * m[1] * m[6],
        -(double)m[8] * m[5] * m[2], -(double)m[4] * m[1] * m[10], -(double)m[0] * m[9] * m[6],
    };
    double pos = 0.0, neg = 0.0;
    for (double t : terms) {
        if (t >= 0.0)
            pos += t;
        else
            neg += t;
    }
    double det = pos + neg;
    // The sum of the terms' absolute values, as neg is 0 or less. Terms of 4 and -4 give det 0 and
    // spread 8, a ratio of 0, which counts as singular whatever the matrix's scale.
    double spread = pos - neg;
    // A matrix whose terms are all 0 is singular too (the ratio would be 0 / 0).
    if (spread == 0.0 || std::fabs(det / spread) < 1e-15)
        return 0;
    Y3DMATRIX o;
    o[0] = (float)(((double)m[5] * m[10] - (double)m[9] * m[6]) / det);
    o[4] = (float)(-((double)m[4] * m[10] - (double)m[8] * m[6]) / det);
    o[8] = (float)(((double)m[4] * m[9] - (double)m[8] * m[5]) / det);
    o[1] = (float)(-((double)m[1] * m[10] - (double)m[9] * m[2]) / det);
    o[5] = (float)(((double)m[0] * m[10] - (double)m[8] * m[2]) / det);
    o[9] = (float)(-((double)m[0] * m[9] - (double)m[8] * m[1]) / det);
    o[2] = (float)(((double)m[1] * m[6] - (double)m[5] * m[2]) / det);
    o[6] = (float)(-((double)m[0] * m[6] - (double)m[4] * m[2]) / det);
    o[10] = (float)(((double)m[0] * m[5] - (double)m[4] * m[1]) / det);
    for (int j = 0; j < 3; j++)
        o[12 + j] = -(m[12] * o[j] + m[13] * o[4 + j] + m[14] * o[8 + j]);
    o[3] = 0;
    o[7] = 0;
    o[11] = 0;
    o[15] = 1;
    std::memcpy(out, o, sizeof o);
    return 1;
}

// Uses the 3x3 part alone, so translation has no effect on a direction. The inputs are copied
// first, so out may be v.
void ygMatrixRotateVector(const float *m, const float *v, float *out)
{
    float x = v[0], y = v[1], z = v[2];
    out[0] = m[0] * x + m[1] * y + m[2] * z;
    out[1] = m[4] * x + m[5] * y + m[6] * z;
    out[2] = m[8] * x + m[9] * y + m[10] * z;
}

void ygMatrixTransformVector2(const float *m, const float *v, float *out)
{
    float x = v[0], y = v[1];
    out[0] = m[0] * x + m[1] * y;
    out[1] = m[4] * x + m[5] * y;
}

// Writes four values, the last being w, and does not divide by it; out needs room for four floats.
void ygMatrixTransformPoint(const float *m, const float *p, float *out)
{
    float x = p[0], y = p[1], z = p[2];
    for (int r = 0; r < 4; r++)
        out[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3];
}

int ygTruncInt(double v)
{
    // Only NaN differs from itself, and it becomes 0. The two limits that follow matter because
    // converting an out-of-range double to int is undefined in C++.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    // In range the fraction is dropped towards zero: 2.7 gives 2 and -2.7 gives -2.
    return (int)v;
}
