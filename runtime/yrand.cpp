// The project's pseudo-random generator: x = x * 214013 + 2531011, result (x >> 16) & 0x7fff.
#include "runtime/yrand.h"

static uint32_t s_state = 1;

int yrRandNext(uint32_t *state)
{
    *state = *state * 214013u + 2531011u;
    return (int)((*state >> 16) & 0x7fffu);
}

int yrRand(void)
{
    return yrRandNext(&s_state);
}

void yrSrand(uint32_t seed)
{
    s_state = seed;
}
