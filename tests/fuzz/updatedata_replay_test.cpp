// Replay of the update-data fuzz target in the normal build: well-formed update streams and
// attribute files, the inputs kept from past findings, and a fixed series of mutations. Under the
// sanitizers a read past a buffer fails it, and the target itself aborts on a write outside the
// updates folder or a saved attribute file that does not load back whole.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/updatedata_fuzz.h"

TEST(UpdateDataFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzUpdateDataSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzUpdateDataOne));
    fzReplay(fzFound("updatedata"), 0, fuzzUpdateDataOne);
    EXPECT_GT(fzReplay(seeds, 1000, fuzzUpdateDataOne), 100);
}
