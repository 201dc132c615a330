// Replay of the sky colour set fuzz target in the normal build: set files with good, short, long
// and odd lines, the inputs kept from past findings, and a fixed series of mutations of them.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/skysets_fuzz.h"

TEST(SkySetsFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzSkySetsSeeds();
    const std::vector<std::string> taken(seeds.begin(), seeds.end() - 1);   // the last one reads nothing
    EXPECT_TRUE(fzSeedsTaken(taken, fuzzSkySetsOne));
    EXPECT_EQ(fuzzSkySetsOne((const uint8_t *)seeds.back().data(), seeds.back().size()), 0);
    fzReplay(fzFound("skysets"), 0, fuzzSkySetsOne);
    EXPECT_GT(fzReplay(seeds, 800, fuzzSkySetsOne), 100);
}
