// Replay of the model fuzz target in the normal build: a model with a node hierarchy, sprites, key
// frames of both kinds, a light map and ".y3o" geometry, the inputs kept from past findings, and a
// fixed series of mutations. Under ASan and LSan a read past an array or a node lost on a refused
// file fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/models_fuzz.h"

static int s_AllRead(const uint8_t *data, size_t size)
{
    return fuzzModelsOne(data, size) == 4;
}

TEST(ModelsFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzModelsSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, s_AllRead));
    fzReplay(fzFound("models"), 0, fuzzModelsOne);
    EXPECT_GT(fzReplay(seeds, 1500, fuzzModelsOne), 1500);   // most mutants leave some files readable
}
