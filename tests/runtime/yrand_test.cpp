// Project random generator: the classic sequence, seeding, caller-held states.
#include "runtime/yrand.h"

#include <gtest/gtest.h>

TEST(YrRand, ClassicSequenceFromSeedOne)
{
    // The first values of the C-library sequence seeded 1, and the process starts there.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int v : expected)
        EXPECT_EQ(yrRand(), v);
}

TEST(YrRand, ReseedRestartsAndStatesAreIndependent)
{
    yrSrand(1);
    EXPECT_EQ(yrRand(), 41);
    yrSrand(12345);
    int a = yrRand(), b = yrRand();
    uint32_t state = 12345;
    EXPECT_EQ(yrRandNext(&state), a);
    yrSrand(12345);   // a caller-held state does not touch the process-wide one
    EXPECT_EQ(yrRand(), a);
    EXPECT_EQ(yrRand(), b);
    uint32_t big = 0xffffffffu;
    for (int i = 0; i < 1000; i++) {
        int v = yrRandNext(&big);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, YR_RAND_MAX);
    }
}
