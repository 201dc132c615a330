// Replay of the world-file fuzz target in the normal build: generated worlds with every section,
// each with and without light-map files, and a fixed series of mutations of them (flipped bits,
// cut ends, counts and indices overwritten with edge values, spliced runs). Under ASan and LSan a
// read past an array or a record lost on a refused file fails the test.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/worlds_fuzz.h"

// The project's generator: the classic C-library sequence.
static uint32_t s_seed = 1;
static uint32_t s_Rand(void)
{
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

TEST(WorldsFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzWorldsSeeds();
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzWorldsOne((const uint8_t *)s.data(), s.size()), 1);
    static const uint32_t edges[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 1024, 1025};
    int read = 0;
    for (int round = 0; round < 1500; round++) {
        std::string in = seeds[s_Rand() % seeds.size()];
        int edits = 1 + s_Rand() % 3;
        for (int e = 0; e < edits && in.size() > 1; e++) {
            size_t at = 1 + s_Rand() % (in.size() - 1);
            switch (s_Rand() % 5) {
            case 0:
                in[at] = (char)(in[at] ^ (1u << (s_Rand() % 8)));
                break;
            case 1:
                in.resize(at);
                break;
            case 2:
            case 3: {   // a 32-bit field, on the file's 4-byte grid, set to an edge value
                size_t field = 1 + ((at - 1) & ~(size_t)3);
                uint32_t v = edges[s_Rand() % (sizeof edges / sizeof *edges)];
                for (int b = 0; b < 4 && field + b < in.size(); b++)
                    in[field + b] = (char)(v >> (8 * b));
                break;
            }
            default:
                in.insert(at, in.substr(at, 1 + s_Rand() % 64));
                break;
            }
        }
        in[0] = (char)s_Rand();
        read += fuzzWorldsOne((const uint8_t *)in.data(), in.size());
    }
    EXPECT_GT(read, 100);   // many mutants still give worlds that are drawn and queried
}
