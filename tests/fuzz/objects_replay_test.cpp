// Replay of the object-file fuzz target in the normal build: object files with every header field
// and material flag, material data alone, on the main thread and the site-update thread, and a
// fixed series of mutations of them (flipped bits, cut ends, length and count fields overwritten
// with edge values, spliced runs). Under ASan and LSan a read past a buffer or an object lost on a
// refused file fails the test.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/objects_fuzz.h"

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
    // Lengths, counts and type fields set to edge values; the mode byte in front changed now and
    // then, and the fields near the start more often.
    static const uint32_t edges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 4, 8, 16};
    fzMutation_t how = {};
    how.fixed = 1;
    how.edges = edges;
    how.edgeCount = sizeof edges / sizeof *edges;
    how.byteEdges = 1;
    how.own = [](std::string *in, size_t) {
        if (fzRand() % 2)
            (*in)[0] = (char)(fzRand() & 3);
        else
            (*in)[1 + fzRand() % std::min<size_t>(in->size() - 1, 12)] =
                (char)edges[fzRand() % (sizeof edges / sizeof *edges)];
    };
    fzMutants(seeds, 1500, fuzzObjectsOne, &how);
}
