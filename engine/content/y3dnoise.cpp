// Lattice gradient noise and the hybrid multifractal built on it.
#include "engine/content/y3dnoise.h"

#include <cmath>

#include "runtime/yrand.h"

// Builds gradient tables from a seed and blends them into smooth noise at a point. A coordinate is
// split into a lattice cell and a fraction, the cell picks gradients through the permutation
// table, and the corner products are interpolated with a smooth curve. The multifractal sums the
// 3-D noise over octaves, using the stored weights and lacunarity. Tables and weights are shared
// file state, so the seed and the spectrum must be set before the sums mean anything.
#define B 256
#define TABLE (B + B + 2)

static int s_perm[TABLE];
static double s_g1[TABLE];
static double s_g2[TABLE][2];
static double s_g3[TABLE][3];
static uint32_t s_lastSeed;
static double s_weights[Y3D_NOISE_OCTAVES];
static double s_lacunarity;

// A remainder of 384 gives (384 - 256) / 256 = 0.5, so the results step by 1/256.
static double s_draw(uint32_t *state)
{
    return (double)(yrRandNext(state) % (B + B) - B) / B;
}

void Y3D_NoiseInit(uint32_t seed)
{
    if (seed == s_lastSeed)
        return;
    s_lastSeed = seed;
    // The tables come from a sequence of their own started at the seed, so one seed gives one
    // field in every run, whatever else has drawn from the process-wide sequence.
    uint32_t state = seed;
    for (int i = 0; i < B; i++) {
        s_perm[i] = i;
        s_g1[i] = s_draw(&state);
        for (;;) {
            double x = s_draw(&state), y = s_draw(&state);
            double len = std::sqrt(x * x + y * y);
            // Points outside the unit circle are drawn again, otherwise directions would bunch
            // toward the square's corners; length 0 would divide by zero. Changing how many draws
            // are taken here changes the field a seed gives.
            if (len > 0 && len <= 1) {
                s_g2[i][0] = x / len;
                s_g2[i][1] = y / len;
                break;
            }
        }
        for (;;) {
            double x = s_draw(&state), y = s_draw(&state), z = s_draw(&state);
            double len = std::sqrt(x * x + y * y + z * z);
            if (len > 0 && len <= 1) {
                s_g3[i][0] = x / len;
                s_g3[i][1] = y / len;
                s_g3[i][2] = z / len;
                break;
            }
        }
    }
    // Swaps keep s_perm a permutation of 0..255, so no gradient is lost or used twice.
    for (int i = B - 1; i > 0; i--) {
        int j = yrRandNext(&state) % B;
        int k = s_perm[i];
        s_perm[i] = s_perm[j];
        s_perm[j] = k;
    }
    // The repeated head lets lookups add two indices without a mask: 255 + 255 = 510 is still
    // inside the 514 entries.
    for (int i = 0; i < B + 2; i++) {
        s_perm[B + i] = s_perm[i];
        s_g1[B + i] = s_g1[i];
        s_g2[B + i][0] = s_g2[i][0];
        s_g2[B + i][1] = s_g2[i][1];
        for (int k = 0; k < 3; k++)
            s_g3[B + i][k] = s_g3[i][k];
    }
}

typedef struct {
    int b0, b1;
    double r0, r1;
} s_lattice_t;

static s_lattice_t s_setup(double v)
{
    s_lattice_t l;
    // The shift makes truncation act as floor for inputs above -4096. For v = -0.25, t is 4095.75,
    // giving b0 = 255, b1 = 0, r0 = 0.75 and r1 = -0.25.
    double t = v + 4096.0;
    if (!std::isfinite(t))
        t = 0;
    double it = std::trunc(t);
    // fmod keeps the low bits of the integer part without an out-of-range conversion.
    l.b0 = (int)std::fmod(it, 256.0) & (B - 1);
    l.b1 = (l.b0 + 1) & (B - 1);
    l.r0 = t - it;
    l.r1 = l.r0 - 1.0;
    return l;
}

// The slope is 0 at both 0 and 1, so neighbouring cells join without a crease.
static double s_curve(double r) { return r * r * (3.0 - 2.0 * r); }
static double s_lerp(double s, double a, double b) { return a + s * (b - a); }

double Y3D_Noise1(double x)
{
    s_lattice_t l = s_setup(x);
    double u = l.r0 * s_g1[s_perm[l.b0]];
    double v = l.r1 * s_g1[s_perm[l.b1]];
    return s_lerp(s_curve(l.r0), u, v);
}

static double s_dot2(int q, double rx, double ry) { return rx * s_g2[q][0] + ry * s_g2[q][1]; }

double Y3D_Noise2(const double point[2])
{
    s_lattice_t x = s_setup(point[0]), y = s_setup(point[1]);
    int i = s_perm[x.b0], j = s_perm[x.b1];
    // The x corner's permuted value is added to the y index and permuted again, so a corner shared
    // by two cells gets the same gradient from both.
    int b00 = s_perm[i + y.b0], b10 = s_perm[j + y.b0];
    int b01 = s_perm[i + y.b1], b11 = s_perm[j + y.b1];
    double sx = s_curve(x.r0), sy = s_curve(y.r0);
    double a = s_lerp(sx, s_dot2(b00, x.r0, y.r0), s_dot2(b10, x.r1, y.r0));
    double b = s_lerp(sx, s_dot2(b01, x.r0, y.r1), s_dot2(b11, x.r1, y.r1));
    return s_lerp(sy, a, b);
}

static double s_dot3(int q, double rx, double ry, double rz)
{
    return rx * s_g3[q][0] + ry * s_g3[q][1] + rz * s_g3[q][2];
}

double Y3D_Noise3(const double point[3])
{
    s_lattice_t x = s_setup(point[0]), y = s_setup(point[1]), z = s_setup(point[2]);
    int i = s_perm[x.b0], j = s_perm[x.b1];
    int b00 = s_perm[i + y.b0], b10 = s_perm[j + y.b0];
    int b01 = s_perm[i + y.b1], b11 = s_perm[j + y.b1];
    double sx = s_curve(x.r0), sy = s_curve(y.r0), sz = s_curve(z.r0);
    // The z index is added without another permutation, reading s_g3 up to index 510 and so
    // relying on its repeated tail. c is the blend on the lower z side of the cell, d on the
    // upper.
    double c = s_lerp(sy, s_lerp(sx, s_dot3(b00 + z.b0, x.r0, y.r0, z.r0), s_dot3(b10 + z.b0, x.r1, y.r0, z.r0)),
                      s_lerp(sx, s_dot3(b01 + z.b0, x.r0, y.r1, z.r0), s_dot3(b11 + z.b0, x.r1, y.r1, z.r0)));
    double d = s_lerp(sy, s_lerp(sx, s_dot3(b00 + z.b1, x.r0, y.r0, z.r1), s_dot3(b10 + z.b1, x.r1, y.r0, z.r1)),
                      s_lerp(sx, s_dot3(b01 + z.b1, x.r0, y.r1, z.r1), s_dot3(b11 + z.b1, x.r1, y.r1, z.r1)));
    return s_lerp(sz, c, d);
}

void Y3D_NoiseSetSpectrum(double H, double lacunarity)
{
    double f = 1.0;
    for (int i = 0; i < Y3D_NOISE_OCTAVES; i++) {
        // With H = 1 and lacunarity 2 the weights run 1, 0.5, 0.25.
        s_weights[i] = std::pow(f, -H);
        f *= lacunarity;
    }
    s_lacunarity = lacunarity;
}

double Y3D_NoiseMultifractal(const float point[3], int octaves, double offset)
{
    if (octaves > Y3D_NOISE_OCTAVES)
        octaves = Y3D_NOISE_OCTAVES;
    double p[3] = {point[0], point[1], point[2]};
    double result = (Y3D_Noise3(p) + offset) * s_weights[0];
    double w = result;
    // An octave is scaled by the running product of those before it, so low areas gain little
    // detail, and the cap at 1 stops high ones from growing without limit. With offset 1, weights
    // 1 and 0.5 and zero noise, two octaves give 1 + 0.5 = 1.5, returned as -0.25. An octave count
    // below 1 still yields the first.
    for (int i = 1; i < octaves; i++) {
        if (w > 1.0)
            w = 1.0;
        for (int k = 0; k < 3; k++)
            p[k] *= s_lacunarity;
        double signal = (Y3D_Noise3(p) + offset) * s_weights[i];
        w *= signal;
        result += w;
    }
    return result / 2.0 - 1.0;
}
