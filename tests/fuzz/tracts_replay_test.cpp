// Replay of the tract-file fuzz target in the normal build: tracts of 8-bit, 16-bit and mixed tiles,
// the inputs kept from past findings, and a fixed series of mutations. Under the sanitizers a read
// past the file or a tract lost on a refused file fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracts_fuzz.h"

TEST(TractsFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzTractsSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzTractsOne));
    fzReplay(fzFound("tracts"), 0, fuzzTractsOne);
    // Most mutants keep the file's length and so are read; cut ones are refused.
    EXPECT_GT(fzReplay(seeds, 400, fuzzTractsOne), 40);
}
