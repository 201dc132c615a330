// Replay of the texture and picture fuzz target in the normal build: files of every kind the
// readers take, the inputs kept from past findings (each refused), and a fixed series of mutations
// of the files.
// Under ASan and LSan a read past a buffer or a picture lost on a refused file fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/images_fuzz.h"

TEST(ImagesFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzImagesSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzImagesOne));
    // Each finding declared far more than it held: refused, not made up at the cost of its size.
    std::vector<std::string> found = fzFound("images");
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(fzReplay(found, 0, fuzzImagesOne), 0);
    EXPECT_GT(fzReplay(seeds, 3000, fuzzImagesOne), 300);   // many mutants still read, past the headers
}
