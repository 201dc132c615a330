// Replay of the terrain fuzz target in the normal build: a rules file as the system writes it,
// with and without its texture set and an elevation file, the inputs kept from past findings, and
// a fixed series of mutations. Under the sanitizers a read past a set, an overflow in the rule
// arithmetic or a rule lost on a refused file fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/terrain_fuzz.h"

TEST(TerrainFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzTerrainSeeds();
    ASSERT_GT(seeds[0].size(), 256u * 24);
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzTerrainOne));
    fzReplay(fzFound("terrain"), 0, fuzzTerrainOne);
    EXPECT_GT(fzReplay(seeds, 200, fuzzTerrainOne), 20);
}
