// Replay of the URL history file fuzz target in the normal build: good files, the inputs kept from
// past findings, and a fixed series of mutations of them.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/urlhist_fuzz.h"

TEST(UrlHistFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzUrlHistSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzUrlHistOne));
    fzReplay(fzFound("urlhist"), 0, fuzzUrlHistOne);
    EXPECT_GT(fzReplay(seeds, 800, fuzzUrlHistOne), 100);
}
