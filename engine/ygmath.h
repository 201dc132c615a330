// Vector and matrix maths of the engine and the client: lengths and normalisation through the
// table roots, 4x4 matrices for column vectors (translation in elements 3, 7, 11), both affine
// inverses, and the shared sine table for whole-number angles. Angles are tenths of a degree.
#pragma once
#include "engine/y3dfastmath.h"

// Sixteen floats row by row, element k at row k / 4, column k % 4; a point p maps to M·p.
typedef float Y3DMATRIX[16];

typedef struct Y3DVECTOR {
    float x, y, z;
} Y3DVECTOR;

#define YG_SINE_TABLE_SIZE 4500

extern const Y3DMATRIX Y3D_IdentityMatrix;
// Entry i is the sine of i tenths of a degree (0 .. 449.9 degrees); the cosine of a whole angle a
// in 0..3599 is entry a + 900. Valid from the first ygSineTableInit.
extern float ygSineTable[YG_SINE_TABLE_SIZE];

// Adds a reference and fills the table when the count becomes 1 (it is never cleared).
void ygSineTableInit(void);
// Drops a reference.
void ygSineTableRelease(void);
// For tests: the current reference count.
int ygSineTableRefCount(void);

float ygVec2Length(const float *v);
float ygVec3Length(const float *v);
float ygVec4Length(const float *v);
void ygVec2Normalize(float *v);
void ygVec4Normalize(float *v);

// Constructors overwrite all sixteen elements.
void ygMatrixTranslation(float *out, float x, float y, float z);
void ygMatrixRotationX(float *out, float angle);
void ygMatrixRotationY(float *out, float angle);
void ygMatrixRotationZ(float *out, float angle);
// Right-handed rotation about (x, y, z); a zero axis gives the identity.
void ygMatrixRotateAxis(float *out, float x, float y, float z, float angle);
// Mirror in the plane a x + b y + c z + d = 0, (a, b, c) of unit length.
void ygMatrixReflection(float *out, float a, float b, float c, float d);

// out = a·b; out must not be a or b.
void ygMatrixMultiply(const float *a, const float *b, float *out);
// In place: m = m·T, m·S, m·R.
void ygMatrixTranslate(float *m, float x, float y, float z);
void ygMatrixScale(float *m, float x, float y, float z);
void ygMatrixRotateX(float *m, float angle);
void ygMatrixRotateY(float *m, float angle);
void ygMatrixRotateZ(float *m, float angle);
// out must not be in.
void ygMatrixTranspose(const float *in, float *out);
// Inverse of an affine column-vector matrix; a 3x3 determinant of exactly 0 scales the adjugate
// by 1e7 instead of dividing. Always returns 1.
int ygMatrixInverse(const float *in, float *out);
// Inverse of an affine row-vector matrix (translation in elements 12, 13, 14). Returns 0 and
// leaves out untouched for a singular matrix, else 1.
int ygMatrixInverseChecked(const float *in, float *out);
// out = upper-left 3x3 of m times v.
void ygMatrixRotateVector(const float *m, const float *v, float *out);
// out.x = m0 v.x + m1 v.y, out.y = m4 v.x + m5 v.y.
void ygMatrixTransformVector2(const float *m, const float *v, float *out);
// out (4 floats) = m·(p.x, p.y, p.z, 1).
void ygMatrixTransformPoint(const float *m, const float *p, float *out);
// Truncation toward zero for values read from files or derived from them: NaN gives 0 and values
// outside the int range give its limits, so damaged input cannot make the conversion undefined.
int ygTruncInt(double v);
