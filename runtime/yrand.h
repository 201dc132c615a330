// The project's one pseudo-random generator: the classic C-library linear congruential sequence,
// so terrain and content come out the same on every machine and in every run.
#pragma once
#include <cstdint>

#define YR_RAND_MAX 0x7fff

// Next value 0..32767 of the process-wide sequence (seeded 1 at start). Main thread only.
int yrRand(void);
// Restarts the process-wide sequence from the seed.
void yrSrand(uint32_t seed);
// Next value 0..32767 of a caller-held sequence; start the state at the seed.
int yrRandNext(uint32_t *state);
