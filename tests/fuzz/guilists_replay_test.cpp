// Replay of the GUI image-list fuzz target in the normal build: list files with good, bad, blank,
// comment, quoted, over-long and odd lines, and a fixed series of mutations of them (flipped bits,
// cut ends, inserted separators and digits, spliced lines). Under ASan any read past a buffer
// fails the test; the target itself aborts on a registered name it should have refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/guilists_fuzz.h"

// The project's generator: the classic C-library sequence.
static uint32_t s_seed = 1;
static uint32_t s_Rand(void)
{
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

TEST(GuiListsFuzzReplay, SeedsAndMutationsRunClean)
{
    const std::vector<std::string> seeds = fuzzGuiListsSeeds();
    const int expected[] = {1, 2, 1, 1, 1, 3, 1, 1};   // lines found again by their first word
    for (size_t i = 0; i < seeds.size(); i++)
        EXPECT_EQ(fuzzGuiListsOne((const uint8_t *)seeds[i].data(), seeds[i].size()), expected[i]) << i;
    static const char inserts[] = {' ', '\n', '"', '#', '.', '\\', '0', '9', '-', '\0'};
    for (int round = 0; round < 1500; round++) {
        std::string in = seeds[s_Rand() % seeds.size()];
        const int edits = 1 + s_Rand() % 3;
        for (int e = 0; e < edits && !in.empty(); e++) {
            const size_t at = s_Rand() % in.size();
            switch (s_Rand() % 4) {
            case 0: in[at] = (char)(in[at] ^ (1u << (s_Rand() % 8))); break;
            case 1: in.resize(at); break;
            case 2: in.insert(at, 1, inserts[s_Rand() % sizeof inserts]); break;
            default: {
                const std::string &other = seeds[s_Rand() % seeds.size()];
                in.insert(at, other.substr(s_Rand() % other.size()));
                break;
            }
            }
        }
        fuzzGuiListsOne((const uint8_t *)in.data(), in.size());
    }
}
