// Replay of the actor-instance file fuzz target in the normal build: well-formed trees and a fixed
// series of mutations of them (flipped bits, cut ends, counts, lengths and types overwritten with
// edge values, spliced runs). Under ASan and LSan a read past a buffer or an actor lost on a
// refused file fails the test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/actors_fuzz.h"

// The project's generator: the classic C-library sequence.
static uint32_t s_seed = 1;
static uint32_t s_Rand(void)
{
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

TEST(ActorsFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzActorsSeeds();
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzActorsOne((const uint8_t *)s.data(), s.size()), 1);
    static const uint8_t edges[] = {0, 1, 2, 3, 4, 5, 0x7F, 0x80, 0xFF, 0xFE, 32, 128};
    int read = 0;
    for (int round = 0; round < 1500; round++) {
        std::string in = seeds[s_Rand() % seeds.size()];
        int edits = 1 + s_Rand() % 3;
        for (int e = 0; e < edits && in.size() > 1; e++) {
            size_t at = s_Rand() % in.size();
            switch (s_Rand() % 4) {
            case 0:
                in[at] = (char)(in[at] ^ (1u << (s_Rand() % 8)));
                break;
            case 1:
                in.resize(at);
                break;
            case 2:   // a count, length or type field
                in[at & ~(size_t)3] = (char)edges[s_Rand() % sizeof edges];
                break;
            default: {
                const std::string &other = seeds[s_Rand() % seeds.size()];
                in.insert(at, other.substr(s_Rand() % other.size()));
                break;
            }
            }
        }
        read += fuzzActorsOne((const uint8_t *)in.data(), in.size());
    }
    // Some mutations only touch values, so some trees still read; most are refused.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 1500);
}
