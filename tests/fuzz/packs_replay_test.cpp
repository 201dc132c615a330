// Replay of the pack fuzz target in the normal build: a master index over two packs with nested
// folders and an empty member, a single pack, the inputs kept from past findings, and a fixed
// series of mutations. Under the sanitizers a read past the index or a pack, or an index or pack
// kept after a refusal, fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/packs_fuzz.h"

TEST(PacksFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzPacksSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzPacksOne));
    fzReplay(fzFound("packs"), 0, fuzzPacksOne);
    EXPECT_GT(fzReplay(seeds, 800, fuzzPacksOne), 80);
}
