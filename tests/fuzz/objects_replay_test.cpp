// Replay of the object-file fuzz target in the normal build: object files with every header field
// and material flag, material data alone, on the main thread and the site-update thread, and a
// fixed series of mutations of them (flipped bits, cut ends, length and count fields overwritten
// with edge values, spliced runs). Under ASan and LSan a read past a buffer or an object lost on a
// refused file fails the test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/objects_fuzz.h"

// The project's generator: the classic C-library sequence.
static uint32_t s_seed = 1;
static uint32_t s_Rand(void)
{
    s_seed = s_seed * 214013u + 2531011u;
    return (s_seed >> 16) & 0x7fff;
}

TEST(ObjectsFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzObjectsSeeds();
    // Every seed reads but the files that name themselves as their event.
    const std::string selfEvent("\x01\x00" "f", 3);
    for (const auto &s : seeds)
        EXPECT_EQ(fuzzObjectsOne((const uint8_t *)s.data(), s.size()), s.find(selfEvent) == std::string::npos)
            << (int)s[0];
    // The inputs kept from past findings (a packed image frame claiming 2.5 GB from 27 bytes).
    fzReplay(fzFound("objects"), 0, fuzzObjectsOne);
    static const uint8_t edges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 4, 8, 16};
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
            case 2:   // a length, count or type field near the start
                in[1 + s_Rand() % std::min<size_t>(in.size() - 1, 12)] = (char)edges[s_Rand() % sizeof edges];
                break;
            case 3: {
                const std::string &other = seeds[s_Rand() % seeds.size()];
                in.insert(at, other.substr(1 + s_Rand() % (other.size() - 1)));
                break;
            }
            default:
                in[0] = (char)(s_Rand() & 3);
                break;
            }
        }
        fuzzObjectsOne((const uint8_t *)in.data(), in.size());
    }
}
