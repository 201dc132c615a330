// Gradient noise and multifractal: zero before any build and at lattice points, seeded tables
// that repeat for one seed, octave weights and the multifractal sum.
#include "engine/content/y3dnoise.h"

#include <cmath>

#include <gtest/gtest.h>

#include "runtime/yrand.h"

static double s_sample(double x, double y, double z)
{
    double p[3] = {x, y, z};
    return Y3D_Noise3(p);
}

TEST(Y3dNoise, ZeroBeforeBuildAndSeedZeroFirstBuildsNothing)
{
    Y3D_NoiseInit(0);
    double p2[2] = {0.3, 0.7};
    EXPECT_EQ(Y3D_Noise1(0.5), 0.0);
    EXPECT_EQ(Y3D_Noise2(p2), 0.0);
    EXPECT_EQ(s_sample(0.3, 0.6, 0.9), 0.0);
}

TEST(Y3dNoise, ZeroAtLatticePointsInEveryDimension)
{
    Y3D_NoiseInit(1234);
    const double coords[] = {0, 1, -1, 17, 255, 256, -4096, -5000, -70000, 123456};
    for (double a : coords) {
        double p2[2] = {a, -a};
        EXPECT_EQ(Y3D_Noise1(a), 0.0) << a;
        EXPECT_EQ(Y3D_Noise2(p2), 0.0) << a;
        EXPECT_EQ(s_sample(a, 3, -a), 0.0) << a;
    }
    // Off the lattice the field is not flat and stays in range.
    int nonZero = 0;
    for (int i = 0; i < 200; i++) {
        double x = i * 0.37 - 40, p2[2] = {x, x * 0.5};
        double values[3] = {Y3D_Noise1(x), Y3D_Noise2(p2), s_sample(x, x * 0.3, -x)};
        for (double v : values) {
            ASSERT_LE(std::fabs(v), 1.5);
            nonZero += v != 0.0;
        }
    }
    EXPECT_GT(nonZero, 500);
}

TEST(Y3dNoise, SameSeedSameTablesWhateverTheGlobalSequence)
{
    Y3D_NoiseInit(77);
    double a = s_sample(1.25, 2.5, 3.75), b = Y3D_Noise1(9.3);
    yrSrand(1);
    EXPECT_EQ(yrRand(), 41);   // building used none of the process-wide sequence
    Y3D_NoiseInit(77);         // same seed: nothing rebuilt
    EXPECT_EQ(s_sample(1.25, 2.5, 3.75), a);
    Y3D_NoiseInit(78);
    EXPECT_NE(s_sample(1.25, 2.5, 3.75), a);
    for (int i = 0; i < 100; i++)
        yrRand();
    Y3D_NoiseInit(77);         // rebuilt later, after other draws: the same field
    EXPECT_EQ(s_sample(1.25, 2.5, 3.75), a);
    EXPECT_EQ(Y3D_Noise1(9.3), b);
}

TEST(Y3dNoise, SameFieldInEveryProcess)
{
    // Pinned from a first run: another process, machine or build must give the same bytes.
    Y3D_NoiseInit(20);
    double sum = 0;
    for (int i = 0; i < 64; i++)
        sum += s_sample(i * 0.61, i * 0.23, i * 0.11) * (i + 1);
    EXPECT_NEAR(sum, 49.961042775694594, 1e-12);
}

TEST(Y3dNoise, SpectrumWeightsAndMultifractal)
{
    Y3D_NoiseInit(5);
    Y3D_NoiseSetSpectrum(0.25, 2.0);
    float pf[3] = {0.3f, 1.7f, 2.2f};
    double p[3] = {pf[0], pf[1], pf[2]};
    double n0 = Y3D_Noise3(p);
    // One octave (and fewer): ((noise + offset) * 1) / 2 - 1.
    EXPECT_DOUBLE_EQ(Y3D_NoiseMultifractal(pf, 1, 0.7), (n0 + 0.7) / 2 - 1);
    EXPECT_DOUBLE_EQ(Y3D_NoiseMultifractal(pf, 0, 0.7), (n0 + 0.7) / 2 - 1);
    // Two octaves: the second term is weighted 2^-0.25 and by the clamped first term.
    double p2[3] = {p[0] * 2, p[1] * 2, p[2] * 2};
    double first = n0 + 0.7, w = std::fmin(first, 1.0);
    double second = w * (Y3D_Noise3(p2) + 0.7) * std::pow(2.0, -0.25);
    EXPECT_DOUBLE_EQ(Y3D_NoiseMultifractal(pf, 2, 0.7), (first + second) / 2 - 1);
    // Octave k is weighted 2^-0.25k: with offset 1 and noise 0 at lattice points the sum is
    // 1 + 2^-0.25 + 2^-0.25*2^-0.5 + ... (the running weight is the product of the terms).
    float lattice[3] = {3, 4, 5};
    double expected = 1, running = 1;
    for (int k = 1; k < 32; k++) {
        running = std::fmin(running, 1.0) * std::pow(2.0, -0.25 * k);
        expected += running;
    }
    EXPECT_DOUBLE_EQ(Y3D_NoiseMultifractal(lattice, 32, 1.0), expected / 2 - 1);
    // Beyond 32 octaves the count is clamped.
    EXPECT_DOUBLE_EQ(Y3D_NoiseMultifractal(lattice, 1000, 1.0), expected / 2 - 1);
    EXPECT_DOUBLE_EQ(Y3D_NoiseMultifractal(pf, 40, 0.7), Y3D_NoiseMultifractal(pf, 32, 0.7));
}
