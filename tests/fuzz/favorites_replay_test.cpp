// Replay of the bookmark and landmark file fuzz target in the normal build: bookmark and landmark
// files, zero-byte separators, deep and over-long lines, the inputs kept from past findings, and a
// fixed series of mutations of them.
#include <gtest/gtest.h>

#include "tests/fuzz/favorites_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

TEST(FavoritesFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzFavoritesSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzFavoritesOne));
    fzReplay(fzFound("favorites"), 0, fuzzFavoritesOne);
    EXPECT_GT(fzReplay(seeds, 1500, fuzzFavoritesOne), 100);
}
