// Replay of the object-type fuzz target in the normal build: well-formed solids, instances,
// particle systems, sound sources and WAV files, and a fixed series of mutations of them (flipped
// bits, cut ends, counts, lengths and indices overwritten with edge values, spliced runs). Under
// ASan and LSan a read past a buffer or an object lost on a refused file fails the test.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/objtypes_fuzz.h"

TEST(ObjTypesFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzObjTypesSeeds();
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzObjTypesOne((const uint8_t *)s.data(), s.size()), 1) << (int)s[0];
    // Counts, lengths and indices set to edge values; the type byte in front changed now and then.
    static const uint32_t edges[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0xFE, 8, 16};
    fzMutation_t how = {};
    how.fixed = 1;
    how.edges = edges;
    how.edgeCount = sizeof edges / sizeof *edges;
    how.byteEdges = 1;
    how.own = [](std::string *in, size_t) { (*in)[0] = (char)(fzRand() % 5); };
    fzMutants(seeds, 1200, fuzzObjTypesOne, &how);
}
