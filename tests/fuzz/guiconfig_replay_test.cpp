// Replay of the GUI configuration fuzz target in the normal build: configuration files with every
// keyword, good and bad words, quotes, comments and odd lines, the inputs kept from past
// findings, and a fixed series of mutations of them. Under ASan and LSan a read past a buffer or a
// widget, image group or font left behind fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/guiconfig_fuzz.h"

TEST(GuiConfigFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzGuiConfigSeeds();
    const std::vector<std::string> taken(seeds.begin(), seeds.end() - 1);   // the last one makes nothing
    EXPECT_TRUE(fzSeedsTaken(taken, fuzzGuiConfigOne));
    EXPECT_EQ(fuzzGuiConfigOne((const uint8_t *)seeds.back().data(), seeds.back().size()), 0);
    fzReplay(fzFound("guiconfig"), 0, fuzzGuiConfigOne);
    EXPECT_GT(fzReplay(seeds, 800, fuzzGuiConfigOne), 200);
}
