// Replay of the actor-instance file fuzz target in the normal build: well-formed trees and a fixed
// series of mutations of them (flipped bits, cut ends, counts, lengths and types overwritten with
// edge values, spliced runs). Under ASan and LSan a read past a buffer or an actor lost on a
// refused file fails the test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/actors_fuzz.h"

TEST(ActorsFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzActorsSeeds();
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzActorsOne((const uint8_t *)s.data(), s.size()), 1);
    // Counts, lengths and type fields set to edge values.
    static const uint32_t edges[] = {0, 1, 2, 3, 4, 5, 0x7F, 0x80, 0xFF, 0xFE, 32, 128};
    fzMutation_t how = {};
    how.edges = edges;
    how.edgeCount = sizeof edges / sizeof *edges;
    how.byteEdges = 1;
    int read = fzMutants(seeds, 1500, fuzzActorsOne, &how);
    // Some mutations only touch values, so some trees still read; most are refused.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 1500);
}
