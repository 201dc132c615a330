// Replay of the world-file fuzz target in the normal build: generated worlds with every section,
// each with and without light-map files, and a fixed series of mutations of them (flipped bits,
// cut ends, counts and indices overwritten with edge values, spliced runs). Under ASan and LSan a
// read past an array or a record lost on a refused file fails the test.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/worlds_fuzz.h"

TEST(WorldsFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzWorldsSeeds();
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzWorldsOne((const uint8_t *)s.data(), s.size()), 1);
    // Counts and indices on the file's 4-byte grid set to edge values; the mode byte in front
    // picked again now and then.
    static const uint32_t edges[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 1024, 1025};
    fzMutation_t how = {};
    how.fixed = 1;
    how.edges = edges;
    how.edgeCount = sizeof edges / sizeof *edges;
    how.own = [](std::string *in, size_t) { (*in)[0] = (char)fzRand(); };
    int read = fzMutants(seeds, 1500, fuzzWorldsOne, &how);
    EXPECT_GT(read, 100);   // many mutants still give worlds that are drawn and queried
}
