// Table square roots and reciprocal square roots of 32-bit floats, and the four small 4x4
// transforms of the row-vector kind (translation in elements 12, 13, 14) used by the 2D view
// transform and the splines.
#pragma once

// Square root of a non-negative float from the top 11 mantissa bits: exact at f x 2^n, within
// about 2^-12 elsewhere. ygFastSqrt(0) is about 7.7e-20, not 0: compare results with small
// thresholds. A negative input is taken as its magnitude.
float ygFastSqrt(float x);
// 1 / square root of a non-negative float, with the same accuracy; about 1.3e19 for 0.
float Y3D_FastInvSqrt(float x);
// Scales the three floats of v in place to unit length (a zero vector stays zero).
void Y3D_Vec3Normalize(float *v);

// out = a·b; out may be a or b.
void Y3D_MatrixMultiply(const float *a, const float *b, float *out);
// m = m·T, T the identity with (x, y, z, 1) as its last row.
void Y3D_MatrixTranslate(float *m, float x, float y, float z);
// m = m·R, R the rotation about z by angle radians (rows (cos, sin), (-sin, cos)).
void Y3D_MatrixRotateZ(float *m, float angle);
// The 2D point (x, y) through m: xOut = x m0 + y m4 + m12, yOut = x m1 + y m5 + m13.
void Y3D_MatrixTransformPoint2D(float x, float y, const float *m, float *xOut, float *yOut);
