// Replay of the site file fuzz target in the normal build: an empty site, a site with an object,
// another version, the inputs kept from past findings, and a fixed series of mutations of them.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/sitefiles_fuzz.h"

TEST(SiteFilesFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzSiteFilesSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzSiteFilesOne));
    fzReplay(fzFound("sitefiles"), 0, fuzzSiteFilesOne);
    EXPECT_GT(fzReplay(seeds, 800, fuzzSiteFilesOne), 0);
}
