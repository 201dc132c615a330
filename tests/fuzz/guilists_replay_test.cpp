// Replay of the GUI image-list fuzz target in the normal build: list files with good, bad, blank,
// comment, quoted, over-long and odd lines, and a fixed series of mutations of them (flipped bits,
// cut ends, inserted separators and digits, spliced lines). Under ASan any read past a buffer
// fails the test; the target itself aborts on a registered name it should have refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/guilists_fuzz.h"

TEST(GuiListsFuzzReplay, SeedsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzGuiListsSeeds();
    const int expected[] = {1, 2, 1, 1, 1, 3, 1, 1};   // lines found again by their first word
    for (size_t i = 0; i < seeds.size(); i++)
        EXPECT_EQ(fuzzGuiListsOne((const uint8_t *)seeds[i].data(), seeds[i].size()), expected[i]) << i;
    // Separators, quotes, comment marks and digits inserted (the empty piece is a NUL byte).
    static const char *const inserts[] = {" ", "\n", "\"", "#", ".", "\\", "0", "9", "-", ""};
    fzMutation_t how = {};
    how.pieces = inserts;
    how.pieceCount = sizeof inserts / sizeof *inserts;
    fzMutants(seeds, 1500, fuzzGuiListsOne, &how);
}
