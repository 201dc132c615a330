// Replay of the member-directory fuzz target in the normal build: archives with line, binary and
// empty members, the inputs kept from past findings, and a fixed series of mutations of them.
// Under ASan and LSan a read past a buffer or a directory lost on a refused archive fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ydir_fuzz.h"

TEST(YdirFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzYdirSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzYdirOne));
    fzReplay(fzFound("ydir"), 0, fuzzYdirOne);
    EXPECT_GT(fzReplay(seeds, 1500, fuzzYdirOne), 100);
}
