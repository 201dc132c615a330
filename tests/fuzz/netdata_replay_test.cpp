// Replay of the site-update and settings fuzz target in the normal build: a configuration file, a
// service list with good and refused lines, blob packets out of order, menus in one and two
// packets with names that hold line ends and bars, short records, the inputs kept from past
// findings, and a fixed series of mutations. Under the sanitizers a read past a record or an entry
// fails the test; a menu line with a stray field stops it.
#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/netdata_fuzz.h"

TEST(NetdataFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzNetdataSeeds();
    // Three fields set and three services found; one field and one service.
    EXPECT_EQ(fuzzNetdataOne((const uint8_t *)seeds[0].data(), seeds[0].size()), 6);
    EXPECT_EQ(fuzzNetdataOne((const uint8_t *)seeds[1].data(), seeds[1].size()), 2);
    fzReplay(fzFound("netdata"), 0, fuzzNetdataOne);
    EXPECT_GT(fzReplay(seeds, 400, fuzzNetdataOne), 400);
}
