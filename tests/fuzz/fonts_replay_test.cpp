// Replay of the bitmap-font fuzz target in the normal build: metrics files with and without
// kerning pairs beside their glyph textures, the inputs kept from past findings, and a fixed series
// of mutations. Under the sanitizers a read past the file or a font lost on a refused file fails
// the test.
#include <gtest/gtest.h>

#include "tests/fuzz/fonts_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

TEST(FontsFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzFontsSeeds();
    EXPECT_TRUE(fzSeedsTaken(seeds, fuzzFontsOne));
    fzReplay(fzFound("fonts"), 0, fuzzFontsOne);
    EXPECT_GT(fzReplay(seeds, 800, fuzzFontsOne), 80);
}
