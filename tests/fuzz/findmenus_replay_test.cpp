// Replay of the find menus' file fuzz target in the normal build: the default world's files, an
// over-long line, the inputs kept from past findings, and a fixed series of mutations of them.
#include <gtest/gtest.h>

#include "tests/fuzz/findmenus_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

TEST(FindMenusFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzFindMenusSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzFindMenusOne));
    fzReplay(fzFound("findmenus"), 0, fuzzFindMenusOne);
    EXPECT_GT(fzReplay(seeds, 1500, fuzzFindMenusOne), 100);
}
