// Replay of the object-type fuzz target in the normal build: well-formed solids, instances,
// particle systems, sound sources and WAV files, and a fixed series of mutations of them (flipped
// bits, cut ends, counts, lengths and indices overwritten with edge values, spliced runs). Under
// ASan and LSan a read past a buffer or an object lost on a refused file fails the test.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/objtypes_fuzz.h"

// The project's generator: the classic C-library sequence.
static uint32_t s_seed = 1;
static uint32_t s_Rand(void)
{
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

TEST(ObjTypesFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzObjTypesSeeds();
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzObjTypesOne((const uint8_t *)s.data(), s.size()), 1) << (int)s[0];
    static const uint8_t edges[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0xFE, 8, 16};
    for (int round = 0; round < 1200; round++) {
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
            case 2:   // a count, length or index field
                in[at] = (char)edges[s_Rand() % sizeof edges];
                break;
            case 3: {
                const std::string &other = seeds[s_Rand() % seeds.size()];
                in.insert(at, other.substr(1 + s_Rand() % (other.size() - 1)));
                break;
            }
            default:
                in[0] = (char)(s_Rand() % 5);
                break;
            }
        }
        fuzzObjTypesOne((const uint8_t *)in.data(), in.size());
    }
}
