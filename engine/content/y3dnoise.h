// Lattice gradient noise in one, two and three dimensions, spectral octave weights and the hybrid
// multifractal sum of 3-D noise, for natural-looking fields such as the terrain's elevation.
// One global set of tables and weights; main thread only.
#pragma once
#include <cstdint>

#define Y3D_NOISE_OCTAVES 32   // weights kept; larger octave counts are clamped to this

// Rebuilds the tables from the seed when it differs from the last one (0 at start, so seed 0
// first builds nothing and all noise stays 0). The same seed always gives the same tables.
void Y3D_NoiseInit(uint32_t seed);
// Noise roughly in -1..1, 0 at every lattice point.
double Y3D_Noise1(double x);
double Y3D_Noise2(const double point[2]);
double Y3D_Noise3(const double point[3]);
// weight[i] = (lacunarity^i)^-H for the 32 octaves; the lacunarity is kept for the multifractal.
void Y3D_NoiseSetSpectrum(double H, double lacunarity);
// Hybrid multifractal of 3-D noise over the octaves (1..32 used), result / 2 - 1.
double Y3D_NoiseMultifractal(const float point[3], int octaves, double offset);
