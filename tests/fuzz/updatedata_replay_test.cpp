// Replay of the update-data fuzz target in the normal build: well-formed update streams and
// attribute files, and a fixed series of mutations of them (flipped bits, cut ends, lengths and
// codes overwritten with edge values, spliced runs). Under ASan a read past a buffer, and in the
// target itself a write outside the updates folder or a save that does not load back, fail it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/updatedata_fuzz.h"

// The project's generator: the classic C-library sequence.
static uint32_t s_seed = 1;
static uint32_t s_Rand(void)
{
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

TEST(UpdateDataFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzUpdateDataSeeds();
    EXPECT_EQ(fuzzUpdateDataOne((const uint8_t *)seeds[0].data(), seeds[0].size()), 1);
    EXPECT_EQ(fuzzUpdateDataOne((const uint8_t *)seeds[1].data(), seeds[1].size()), 1);
    static const uint8_t edges[] = {0, 1, 2, 4, 10, 12, 13, 0x2e, 0x5c, 0x7F, 0x80, 0xFF};
    for (int round = 0; round < 1500; round++) {
        std::string in = seeds[s_Rand() % seeds.size()];
        int edits = 1 + s_Rand() % 3;
        for (int e = 0; e < edits && in.size() > 1; e++) {
            size_t at = 1 + s_Rand() % (in.size() - 1);
            switch (s_Rand() % 4) {
            case 0:
                in[at] = (char)(in[at] ^ (1u << (s_Rand() % 8)));
                break;
            case 1:
                in.resize(at);
                break;
            case 2:   // a code, length or name byte
                in[at] = (char)edges[s_Rand() % sizeof edges];
                break;
            default: {
                const std::string &other = seeds[s_Rand() % seeds.size()];
                in.insert(at, other.substr(1 + s_Rand() % (other.size() - 1)));
                break;
            }
            }
        }
        fuzzUpdateDataOne((const uint8_t *)in.data(), in.size());
    }
}
